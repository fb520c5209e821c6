/*
 * Chooses how a frame is taken for a recording, and switches window recordings on and off. The
 * recorder pointer is the whole state: while it is set, toggle() finishes that recording and drops
 * it; while it is empty, toggle() starts a new one.
 */
#include "host/recording.h"

#include <cstdio>

namespace host {

z100::FrameSource screen_as_shot(z100::Aspect aspect) {
    if (aspect == z100::Aspect::four_by_three)
        return [](const z100::Machine& machine) { return z100::four_by_three(machine.frame()); };
    return [](const z100::Machine& machine) { return machine.frame(); };
}

WindowRecording::WindowRecording(z100::Machine& machine, z100::Aspect aspect, std::string program)
    : machine_(machine), aspect_(aspect), program_(std::move(program)) {}

WindowRecording::~WindowRecording() {
    if (recorder_) toggle();
}

void WindowRecording::toggle() {
    const char* program = program_.c_str();
    std::string error;
    if (recorder_) {
        if (recorder_->finish(error)) {
            std::fprintf(stderr, "%s: saved the recording as %s\n", program,
                         recorder_->path().c_str());
        } else {
            std::fprintf(stderr, "%s: cannot save the recording: %s\n", program, error.c_str());
        }
        // Dropped even when finishing failed, so the next toggle starts afresh.
        recorder_.reset();
        return;
    }
    auto recorder = std::make_unique<z100::Recorder>(machine_, screen_as_shot(aspect_));
    std::string path;
    if (!recorder->start_numbered(".", path, error)) {
        std::fprintf(stderr, "%s: cannot record the screen: %s\n", program, error.c_str());
        return;
    }
    // Kept only after a successful start: recording() tests this pointer, so a failed start leaves
    // it false.
    recorder_ = std::move(recorder);
    std::fprintf(stderr, "%s: recording the screen to %s (F10 stops)\n", program, path.c_str());
}

}  // namespace host

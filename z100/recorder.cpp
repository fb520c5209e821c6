#include "z100/recorder.h"

#include <utility>

namespace z100 {

Recorder::Recorder(Machine& machine, FrameSource source)
    : machine_(machine), source_(std::move(source)) {
    if (!source_) source_ = [](const Machine& m) { return m.frame(); };
}

Recorder::~Recorder() {
    if (following_) {
        machine_.remove_observer(this);
        machine_.set_paced(was_paced_);
    }
}

bool Recorder::begin() {
    taken_ = due_ = false;
    was_paced_ = machine_.clock().paced();
    machine_.set_paced(true);
    machine_.add_observer(this);
    following_ = true;
    // Begun on a screen already drawn: it is the first frame.
    if (screen_set_up() && machine_.plane_stores() > 0) take();
    return true;
}

bool Recorder::start(const std::string& path, std::string& error) {
    return recording_.open(path, error) && begin();
}

bool Recorder::start_numbered(const std::string& directory, std::string& path, std::string& error) {
    return recording_.open_numbered(directory, path, error) && begin();
}

void Recorder::take() {
    due_ = false;
    taken_ = true;
    taken_at_ = machine_.run_time();
    writes_at_take_ = machine_.screen_writes();
    recording_.add(source_(machine_), taken_at_);
}

bool Recorder::frame_due() const {
    if (!screen_set_up() || machine_.screen_writes() == writes_at_take_) return false;
    // The first frame waits for the first drawing: until then the program may
    // be in the middle of setting up the screen.
    if (!taken_) return machine_.plane_stores() > 0;
    return machine_.run_time() - taken_at_ >= FRAME_INTERVAL;
}

void Recorder::machine_ran() {
    if (!due_) {
        if (frame_due()) {
            due_ = true;
            due_since_ = machine_.run_time();
        }
    } else if (machine_.run_time() - due_since_ >= FRAME_INTERVAL) {
        take();  // a program that draws without writing ports is caught as it is
    }
}

void Recorder::port_written() {
    if (due_ || frame_due()) take();
}

void Recorder::key_wanted() {
    if (!screen_set_up()) return;
    if (!taken_ || machine_.screen_writes() != writes_at_take_) take();
}

bool Recorder::finish(std::string& error) {
    if (!following_) {
        error = "not recording";
        return false;
    }
    if (screen_set_up() && (!taken_ || machine_.screen_writes() != writes_at_take_)) take();
    machine_.remove_observer(this);
    following_ = false;
    bool done = recording_.finish(machine_.run_time(), error);
    machine_.set_paced(was_paced_);
    return done;
}

}  // namespace z100

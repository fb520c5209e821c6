// The recordings of the screen the launcher makes: --record's, and the ones
// F10 starts and stops in the window. They live on the program's side (never
// in the window module), where the signal handlers complete them.
#pragma once

#include <memory>
#include <string>

#include "z100/layout.h"
#include "z100/machine.h"
#include "z100/recorder.h"
#include "z100/window.h"

namespace host {

// Frames as the screenshots of this layout show the screen.
z100::FrameSource screen_as_shot(z100::Aspect aspect);

// F10: recording to the next free z100-recording-NNN.gif in the current
// folder, said on stderr as PROGRAM: ...; a recording still going when the
// switch goes is completed then.
class WindowRecording final : public z100::RecordingSwitch {
  public:
    WindowRecording(z100::Machine& machine, z100::Aspect aspect, std::string program);
    ~WindowRecording() override;
    WindowRecording(const WindowRecording&) = delete;
    WindowRecording& operator=(const WindowRecording&) = delete;

    void toggle() override;
    bool recording() const { return recorder_ != nullptr; }

  private:
    z100::Machine& machine_;
    z100::Aspect aspect_;
    std::string program_;
    std::unique_ptr<z100::Recorder> recorder_;
};

}  // namespace host

// A recording of what the monitor shows while the machine runs, as an
// animated GIF (see GifRecording). It follows the machine as an observer and
// takes a frame whenever the screen has changed and at least FRAME_INTERVAL of
// the machine's time has passed since the last one (at the program's next port
// write, between two of its drawing steps), and always the screen as it is
// when the program reads a key and at the end. Frames are timed by the
// machine's clock, so a recording plays back at the pace the machine ran at.
// Recording starts once the program has set up the screen.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "z100/gif_recording.h"
#include "z100/machine.h"

namespace z100 {

constexpr Nanoseconds FRAME_INTERVAL = std::chrono::milliseconds(40);  // 25 frames a second

// What a frame of the recording shows: the monitor's picture as the machine
// makes it, or a form of it (such as one stretched to 4:3).
using FrameSource = std::function<Frame(const Machine&)>;

class Recorder final : public Observer {
  public:
    explicit Recorder(Machine& machine, FrameSource source = nullptr);
    ~Recorder() override;  // stops following; an unfinished recording is abandoned
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Starts recording to `path` and follows the machine; a machine that is
    // not paced is paced while it records. False with a reason when the file
    // cannot be created.
    bool start(const std::string& path, std::string& error);
    // The same to the next free z100-recording-NNN.gif in `directory`.
    bool start_numbered(const std::string& directory, std::string& path, std::string& error);
    bool recording() const { return recording_.is_open(); }
    const std::string& path() const { return recording_.path(); }

    // Takes the screen as it is now, completes the file and stops following
    // the machine. False with a reason when a write failed or nothing was
    // recorded (the program never set up the screen): then no file is left.
    bool finish(std::string& error);

    uint32_t frames_written() const { return recording_.frames_written(); }
    uint64_t bytes_written() const { return recording_.bytes_written(); }

    void machine_ran() override;
    void key_wanted() override;
    void port_written() override;

  private:
    bool begin();
    bool screen_set_up() const { return !machine_.video_as_at_power_on(); }
    // The screen has changed since the last frame, long enough ago.
    bool frame_due() const;
    void take();

    Machine& machine_;
    FrameSource source_;
    GifRecording recording_;
    bool following_ = false;
    bool was_paced_ = false;
    bool taken_ = false;  // a frame has been taken
    Nanoseconds taken_at_{0};
    uint64_t writes_at_take_ = 0;  // the machine's screen writes when it was taken
    bool due_ = false;             // a frame is to be taken at the next port write
    Nanoseconds due_since_{0};
};

}  // namespace z100

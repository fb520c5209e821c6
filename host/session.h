// One PLAX run on a fresh machine, with the launcher's options.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/options.h"
#include "host/pacing.h"
#include "host/picture_folder.h"
#include "host/recording.h"
#include "host/scratch_cleanup.h"
#include "host/signals.h"
#include "platform/platform.h"
#include "z100/keyboard.h"
#include "z100/machine.h"
#include "z100/recorder.h"
#include "z100/trace.h"
#include "z100/window.h"

namespace host {

class NoDisplayNotice;

// What a run has set up around the machine: the window, the keys, the trace
// and the file system PLAX sees. The members are declared in the order they
// are set up, so that destroying the session takes them down in the reverse
// order: PLAX's file system unbound, the notice and the trace detached, the
// keyboard detached, the window closed, and last the terminal given back,
// before any message of the launcher's.
class Session {
  public:
    // `location`: where the picture lies (none: the first argument reaches
    // PLAX as typed, and is read from the working directory).
    // `trace` outlives the session, and is closed after it.
    Session(z100::Machine& machine, z100::TraceFile& trace, const LaunchOptions& options,
            const std::optional<PictureLocation>& location);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Opens the window, the trace file and the recording, and sets the pace;
    // 0, or the launcher's exit code after a message.
    int open();
    // PLAX's run; its exit code.
    int run();
    // Completes --record's file; false after a message when it could not be
    // written (a run that never set up the screen records nothing, and says so).
    bool finish_recording();
    // --window-dump, while the window is still open; false after a message.
    bool write_window_dump();
    // Whether the standard output lost something (a full disk), with errno.
    bool output_lost() const { return output_lost_; }
    int output_error() const { return output_error_; }

  private:
    class KeyboardAttachment {
      public:
        explicit KeyboardAttachment(z100::Machine& machine) : machine_(machine) {}
        ~KeyboardAttachment() { machine_.keyboard().attach(nullptr); }
        KeyboardAttachment(const KeyboardAttachment&) = delete;
        KeyboardAttachment& operator=(const KeyboardAttachment&) = delete;
        void attach(z100::KeySource* source) { machine_.keyboard().attach(source); }

      private:
        z100::Machine& machine_;
    };
    class TraceAttachment {
      public:
        explicit TraceAttachment(z100::Machine& machine) : machine_(machine) {}
        ~TraceAttachment() { machine_.set_trace(nullptr); }
        TraceAttachment(const TraceAttachment&) = delete;
        TraceAttachment& operator=(const TraceAttachment&) = delete;
        void attach(z100::TraceFile* trace) { machine_.set_trace(trace); }

      private:
        z100::Machine& machine_;
    };
    // PLAX's file system for the run: the picture's folder mounted, the spill
    // file tracked for the signal handler; the host's own bound again after.
    class FileBinding {
      public:
        FileBinding(const std::string& folder, const std::string& program);
        ~FileBinding() { plax::bind_file_system(&host_); }
        FileBinding(const FileBinding&) = delete;
        FileBinding& operator=(const FileBinding&) = delete;

      private:
        plax::FileSystem& host_;
        PictureFolder folder_;
        ScratchTracking tracking_;
    };

    z100::Machine& machine_;
    z100::TraceFile& trace_;
    const LaunchOptions& options_;
    std::vector<std::string> plax_arguments_;  // the plain name in place of the path
    std::string folder_;

    // A signal completes every recording (--record's, the window's F10) on
    // its last whole frame.
    LeftoverAction recordings_completed_;
    std::unique_ptr<PaceSetter> pace_;
    WindowRecording window_recording_;       // F10, for as long as the window is open
    std::unique_ptr<z100::KeySource> keys_;  // a script or the terminal
    std::unique_ptr<z100::Window> window_;   // may take its keys from keys_
    KeyboardAttachment keyboard_;
    std::unique_ptr<NoDisplayNotice> notice_;
    TraceAttachment trace_attachment_;
    std::unique_ptr<FileBinding> files_;
    std::unique_ptr<z100::Recorder> recorder_;  // --record

    bool output_lost_ = false;
    int output_error_ = 0;
};

// Runs PLAX on a new machine set up by `options`, then writes what was asked
// for. Returns PLAX's exit code, or EXIT_CANT_WRITE when PLAX ended normally
// but an output file or the standard output could not be written. Messages go
// to stderr.
int launch(const LaunchOptions& options);

}  // namespace host

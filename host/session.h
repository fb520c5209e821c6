// The launcher's run of one or more pictures on one machine, with its
// options: each picture one whole PLAX run from power-on, the window, the
// terminal and the keys living on between them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/batch.h"
#include "host/options.h"
#include "host/paging.h"
#include "host/picture_list.h"
#include "host/recording.h"
#include "host/run_outputs.h"
#include "host/run_setup.h"
#include "host/signals.h"
#include "z100/keyboard.h"
#include "z100/machine.h"
#include "z100/trace.h"
#include "z100/window.h"

namespace host {

class NoDisplayNotice;

// What lives around the machine for every picture: the window, the keys of
// the terminal, the notice of a run without a display, and the paging. The
// members are declared in the order they are set up, so that destroying the
// session takes them down in the reverse order: the notice detached, the
// keys detached, the window closed, and last the terminal given back, before
// any message of the launcher's.
class Session {
  public:
    // `pictures`: empty for words that name no picture, run once as typed.
    Session(z100::Machine& machine, const LaunchOptions& options, std::vector<Picture> pictures,
            std::vector<std::string> switches);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Opens the window, refuses outputs that cannot be written as asked;
    // 0, or the launcher's exit code after a message.
    int open();
    // Every picture's run in turn, as paged; the exit code of the whole: a
    // single run's own, else 0 when every run ended normally, or the largest.
    int run();

  private:
    // One picture's run and its outputs; PLAX's exit code, or EXIT_CANT_WRITE
    // when it ended normally but an output could not be written.
    int run_one(const RunPicture& picture, const std::string& stem, const std::string& title,
                const std::string& spill_folder = "");
    // The pictures as a batch, each in a process of its own.
    int run_batch_of_all();
    // One picture: turned into a GIF first when it is of another kind (code
    // EXIT_BAD_PICTURE, PLAX not started, when it cannot be), then run.
    int show(const Picture& picture, const std::string& title, const std::string& spill = "");
    bool finish_recording(z100::Recorder* recorder, const std::string& path);
    bool write_window_dump();
    std::string title_for(size_t index) const;

    z100::Machine& machine_;
    const LaunchOptions& options_;
    std::vector<std::string> switches_;
    OutputStems stem_maker_;

    // A signal completes every recording (--record's, the window's F10) on
    // its last whole frame.
    LeftoverAction recordings_completed_;
    Pager pager_;
    PagedKeys paged_keys_;
    WindowRecording window_recording_;           // F10, for as long as the window is open
    std::unique_ptr<z100::KeySource> terminal_;  // the host's terminal, when the keys come from it
    std::unique_ptr<z100::Window> window_;
    std::unique_ptr<NoDisplayNotice> notice_;
    bool as_typed_;
    bool batch_ = false;
    bool no_terminal_ = false;  // standard input holds a picture and there is no other terminal
    int jobs_ = 1;
};

// Runs PLAX on a new machine set up by `options`, once for each picture the
// command line names, then writes what was asked for. Returns the exit code
// (see Session::run). Messages go to stderr.
int launch(const LaunchOptions& options);

}  // namespace host

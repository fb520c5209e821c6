/*
 * Carries one run from its parsed options to an exit code. launch() looks for the picture, builds
 * the machine and the trace, then makes a Session in a block of its own: open() sets up window,
 * keys, trace and pace, run() executes the program with its file system bound, and the recording
 * and window dump are completed while the session still lives. Once the session is gone, the trace
 * is closed and the screenshot and planes are taken from the machine. A nonzero code from open()
 * ends the launch at once; a later failure to write changes the exit code only if it was zero.
 */
#include "host/session.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/display_probe.h"
#include "host/machine_hardware.h"
#include "host/signals.h"
#include "z100/snapshot.h"
#include "z100/tty_keys.h"

namespace host {

namespace {

// A word as a shell would need it written.
std::string shell_word(const std::string& word) {
    // An empty word needs quotes too, or it would vanish from the command.
    bool plain = !word.empty();
    for (char c : word) {
        bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    std::strchr("_-./=:,+%@", c) != nullptr;
        plain = plain && safe;
    }
    if (plain) return word;
    std::string quoted = "'";
    // Nothing can be escaped inside single quotes, so a quote in the word closes the string, adds
    // an escaped quote and opens it again: it's becomes 'it'\''s'.
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string window_title(const std::vector<std::string>& plax_arguments) {
    std::string title = "PLAX on Z-100";
    if (plax_arguments.empty()) return title;
    const std::string& name = plax_arguments[0];
    // For a name without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is
    // kept; pics/cat gives cat.gif.
    return title + " \xE2\x80\x94 " + name.substr(name.rfind('/') + 1) + ".gif";
}

}  // namespace

// Tells the user of a run without a display, once and only when the program
// sets up the screen, that it is not shown, why, and how to save it as a PNG.
class NoDisplayNotice final : public z100::Observer {
  public:
    NoDisplayNotice(z100::Machine& machine, const LaunchOptions& options, std::string failure,
                    bool waits_for_keys)
        : machine_(machine),
          options_(options),
          failure_(std::move(failure)),
          waits_for_keys_(waits_for_keys) {
        machine_.add_observer(this);
    }
    ~NoDisplayNotice() override { machine_.remove_observer(this); }
    NoDisplayNotice(const NoDisplayNotice&) = delete;
    NoDisplayNotice& operator=(const NoDisplayNotice&) = delete;

    void machine_ran() override {
        // While the video is as at power-on there is no screen to miss, so a run that ends in a
        // usage error gets no notice.
        if (said_ || machine_.video_as_at_power_on()) return;
        said_ = true;
        std::string command =
            shell_word(options_.z100_command) + " --keys= --screenshot screen.png --";
        // These are the arguments as the user gave them, not the session's copy, whose first one
        // may have lost its folder and extension; the suggested command therefore names the same
        // picture.
        for (const std::string& word : options_.plax_arguments) command += " " + shell_word(word);
        std::fprintf(
            stderr,
            "%s: no display found: %s, so the screen is not shown%s; to save it as a "
            "PNG without waiting, instead: %s\n",
            options_.program.c_str(), failure_.c_str(),
            waits_for_keys_ ? "; the run now waits for keys typed here (Escape ends it)" : "",
            command.c_str());
    }

  private:
    z100::Machine& machine_;
    // Held by reference, so the options must outlive the notice.
    const LaunchOptions& options_;
    std::string failure_;
    bool waits_for_keys_;
    bool said_ = false;
};

// Calls pass from tracking_ to folder_ to host_. The file system in force is taken before the body
// binds tracking_ in its place; taken afterwards, it would lead the chain back to itself.
Session::FileBinding::FileBinding(const std::string& folder, const std::string& program)
    : host_(plax::file_system()), folder_(host_, folder, program), tracking_(folder_) {
    plax::bind_file_system(&tracking_);
}

Session::Session(z100::Machine& machine, z100::TraceFile& trace, const LaunchOptions& options,
                 const std::optional<PictureLocation>& location)
    : machine_(machine),
      trace_(trace),
      options_(options),
      plax_arguments_(options.plax_arguments),
      recordings_completed_([](void*) { z100::complete_recordings_now(); }, nullptr),
      window_recording_(machine, options.aspect, options.program),
      keyboard_(machine),
      trace_attachment_(machine) {
    if (location) {
        // Changed in the session's copy alone. A location is found only from a first argument, so
        // element 0 exists; pics/cat.gif becomes the name cat with the folder pics/.
        plax_arguments_[0] = location->plax_name;
        folder_ = location->folder;
    }
}

Session::~Session() = default;

// Returns 0 when the run may start, else the exit code to end with.
int Session::open() {
    machine_.keyboard().queue(options_.typeahead);

    // The screen: a window where there is a display (or where one is
    // demanded), else none.
    bool try_window = options_.display == Display::window ||
                      (options_.display == Display::automatic && z100::display_named());
    // Stands as the reason in the notice when no window is even tried.
    std::string why = "no display is named";
    if (try_window) {
        window_ =
            z100::Window::open(machine_,
                               z100::WindowOptions{window_title(plax_arguments_), options_.zoom,
                                                   options_.aspect, &window_recording_},
                               why);
        // Only a demanded window is fatal; in automatic mode the run goes on without one.
        if (!window_ && options_.display == Display::window) {
            std::fprintf(stderr, "%s: --window: cannot open a window: %s\n",
                         options_.program.c_str(), why_no_display(why).c_str());
            return EXIT_NO_WINDOW;
        }
    }

    // Keys: a script, else the window's keyboard, else the host's terminal,
    // else Escape for every wait.
    if (options_.keys) keys_ = std::make_unique<z100::ScriptedKeys>(*options_.keys);
    // With a window, a script is handed to it and the keyboard reads from the window; keys_ is
    // null there when no script was given. Without one the keyboard reads keys_ directly, which is
    // null when there is neither a script nor a terminal.
    if (window_) {
        window_->take_keys_from(keys_.get());
        keyboard_.attach(window_.get());
    } else {
        if (!keys_ && z100::TerminalKeys::available())
            keys_ = std::make_unique<z100::TerminalKeys>();
        keyboard_.attach(keys_.get());
    }

    // Nothing to tell where the screen is saved anyway.
    if (!window_ && options_.plax && options_.display == Display::automatic &&
        options_.screenshot.empty() && options_.record.empty()) {
        // A script never waits for typing, so the notice speaks of waiting only when the terminal
        // supplies the keys.
        bool waits = !options_.keys && z100::TerminalKeys::available();
        notice_ = std::make_unique<NoDisplayNotice>(machine_, options_, why_no_display(why), waits);
    }

    if (!options_.trace.empty()) {
        if (!trace_.open(options_.trace)) {
            std::fprintf(stderr, "%s: cannot write the trace %s: %s\n", options_.program.c_str(),
                         options_.trace.c_str(), std::strerror(errno));
            return EXIT_CANT_WRITE;
        }
        trace_attachment_.attach(&trace_);
    }

    // The rate of plane stores is set for a recording begun in the window too.
    if (options_.pace > 0 || !options_.record.empty() || window_) {
        pace_ = std::make_unique<PaceSetter>(machine_,
                                             options_.pace > 0 ? options_.pace : RECORDING_PACE);
    }
    // Setting a rate and pacing the machine are separate: a window opened without --pace has its
    // rate ready, but pacing is not turned on here.
    if (options_.pace > 0) machine_.set_paced(true);
    if (!options_.record.empty()) {
        recorder_ = std::make_unique<z100::Recorder>(machine_, screen_as_shot(options_.aspect));
        std::string why;
        if (!recorder_->start(options_.record, why)) {
            std::fprintf(stderr, "%s: cannot write the recording %s: %s\n",
                         options_.program.c_str(), options_.record.c_str(), why.c_str());
            return EXIT_CANT_WRITE;
        }
        if (options_.pace == 0)
            std::fprintf(stderr, "%s: recording at a pace of %g seconds (--pace sets another)\n",
                         options_.program.c_str(), RECORDING_PACE);
    }
    return 0;
}

// True when there was nothing to record, and also when the screen was never set up: that is
// reported but must not turn the run's exit code into a write failure.
bool Session::finish_recording() {
    if (!recorder_) return true;
    std::string why;
    bool done = recorder_->finish(why);
    bool set_up = !machine_.video_as_at_power_on();
    recorder_.reset();
    if (done) return true;
    if (!set_up) {
        // A report, a usage error, a file that cannot be opened: nothing was shown.
        std::fprintf(stderr, "%s: no recording written: the screen was never set up\n",
                     options_.program.c_str());
        return true;
    }
    std::fprintf(stderr, "%s: cannot write the recording %s: %s\n", options_.program.c_str(),
                 options_.record.c_str(), why.c_str());
    return false;
}

int Session::run() {
    // Whatever ends the process now, PLAX's spill file does not outlive it.
    files_ = std::make_unique<FileBinding>(folder_, options_.program);
    int code = run_on_machine(machine_, plax_arguments_, stdout);
    // Output that did not reach its file (a full disk) is lost: said later.
    errno = 0;
    // The flush catches output still buffered; ferror catches an earlier write that failed even if
    // this flush succeeds. In that second case errno may still be 0, and launch() then gives no
    // reason.
    output_lost_ = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
    output_error_ = errno;
    // Ends the binding: tracking_ forgets the scratch path as it goes, so a later signal does not
    // remove a file by that name.
    files_.reset();
    if (notice_) notice_->machine_ran();  // a run too short to have been told
    return code;
}

bool Session::write_window_dump() {
    if (options_.window_dump.empty()) return true;
    std::string error;
    if (!window_) {
        std::fprintf(stderr, "%s: --window-dump: there is no window\n", options_.program.c_str());
        return false;
    }
    if (!window_->write_contents(options_.window_dump, error)) {
        std::fprintf(stderr, "%s: cannot write the window's contents %s: %s\n",
                     options_.program.c_str(), options_.window_dump.c_str(), error.c_str());
        return false;
    }
    return true;
}

int launch(const LaunchOptions& options) {
    install_signal_handlers();
    std::optional<PictureLocation> location;
    if (!options.plax_arguments.empty()) {
        const std::string& argument = options.plax_arguments[0];
        location = find_picture(argument);
        if (!location) std::fputs(no_picture_note(options.program, argument).c_str(), stderr);
    }

    // Declared outside the block because the session refers to both, and both are still needed
    // after it.
    z100::Machine machine(options.machine);
    z100::TraceFile trace;
    int code = 0;
    bool written = true;
    bool output_lost = false;
    int output_error = 0;
    {
        Session session(machine, trace, options, location);
        // Returning here still destroys the session, then the trace and the machine, but skips the
        // screenshot and planes.
        if (int failed = session.open()) return failed;
        code = session.run();
        written = session.finish_recording();
        // The dump stands first in the condition so that a failed recording does not keep it from
        // being written.
        written = session.write_window_dump() && written;
        output_lost = session.output_lost();
        output_error = session.output_error();
    }  // the terminal is itself again before any message

    const char* program = options.program.c_str();
    if (output_lost) {
        std::fprintf(stderr, "%s: cannot write the standard output%s%s\n", program,
                     output_error != 0 ? ": " : "",
                     output_error != 0 ? std::strerror(output_error) : "");
        // A failure is remembered and the remaining outputs are still tried, so one bad path does
        // not cost the user the others.
        written = false;
    }
    std::string error;
    if (!options.trace.empty() && !trace.close()) {
        std::fprintf(stderr, "%s: cannot write the trace %s\n", program, options.trace.c_str());
        written = false;
    }
    if (!options.screenshot.empty() &&
        !z100::write_screenshot(options.screenshot, machine, error, options.aspect)) {
        std::fprintf(stderr, "%s: cannot write the screenshot %s: %s\n", program,
                     options.screenshot.c_str(), error.c_str());
        written = false;
    }
    if (!options.planes.empty() && !z100::write_planes(options.planes, machine.planes(), error)) {
        std::fprintf(stderr, "%s: cannot write the planes %s: %s\n", program,
                     options.planes.c_str(), error.c_str());
        written = false;
    }
    // PLAX's own failure says more than ours; a normal end that lost a file or
    // its output is not a success.
    if (code == 0 && !written) return EXIT_CANT_WRITE;
    return code;
}

}  // namespace host

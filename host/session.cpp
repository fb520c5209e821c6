/*
 * Takes the launcher's options from the command line to an exit code: launch() gathers the
 * pictures, makes the machine and a Session, and calls open() and then run(). open() settles what
 * the later steps rely on: the output names, whether this is a batch, and where keys and screen
 * come from. run() then goes one of three ways, words as typed, a batch, or the pager's loop, and
 * all three end in run_one(), which sets up the machine, runs PLAX and writes the outputs. The
 * machine keeps its last screen after a run, so screenshot and planes are taken from it before the
 * next power-on.
 */
#include "host/session.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "host/display_probe.h"
#include "host/machine_hardware.h"
#include "host/picture_conversion.h"
#include "host/run_outputs.h"
#include "host/signals.h"
#include "z100/recorder.h"
#include "z100/snapshot.h"
#include "z100/tty_keys.h"

namespace host {

namespace {

// A word as a shell would need it written.
std::string shell_word(const std::string& word) {
    // An empty word is not plain: it comes out as '' so that the shell still sees an argument.
    bool plain = !word.empty();
    for (char c : word) {
        bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    std::strchr("_-./=:,+%@", c) != nullptr;
        plain = plain && safe;
    }
    if (plain) return word;
    std::string quoted = "'";
    // A single quote cannot stand inside single quotes, so each one closes the quoting, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

constexpr char TITLE[] = "PLAX on Z-100";
constexpr char DASH[] = " \xE2\x80\x94 ";

// Attaches the trace to the machine for one run.
class TraceAttachment {
  public:
    // A null trace is allowed and leaves the machine without one.
    TraceAttachment(z100::Machine& machine, z100::TraceFile* trace) : machine_(machine) {
        machine_.set_trace(trace);
    }
    // Detached here because the machine holds only a pointer, and the trace file is closed once
    // this object is gone.
    ~TraceAttachment() { machine_.set_trace(nullptr); }
    TraceAttachment(const TraceAttachment&) = delete;
    TraceAttachment& operator=(const TraceAttachment&) = delete;

  private:
    z100::Machine& machine_;
};

}  // namespace

// Tells the user of a run without a display, once and only when the program
// sets up the screen, that it is not shown, why, and how to save it as a PNG
// (of several pictures, a PNG each in a folder).
class NoDisplayNotice final : public z100::Observer {
  public:
    NoDisplayNotice(z100::Machine& machine, const LaunchOptions& options, std::string failure,
                    bool waits_for_keys, bool several)
        : machine_(machine),
          options_(options),
          failure_(std::move(failure)),
          waits_for_keys_(waits_for_keys),
          several_(several) {
        machine_.add_observer(this);
    }
    ~NoDisplayNotice() override { machine_.remove_observer(this); }
    NoDisplayNotice(const NoDisplayNotice&) = delete;
    NoDisplayNotice& operator=(const NoDisplayNotice&) = delete;

    // Called by the machine as it runs, and once more by run_one() after the run. It stays silent
    // until the video state differs from power-on, so a run that shows nothing on the screen gets
    // no notice.
    void machine_ran() override {
        if (said_ || machine_.video_as_at_power_on()) return;
        said_ = true;
        // The command is meant to be pasted into a shell, so every word of the user's is quoted as
        // needed. For one picture typed as my cat.gif it ends in: --keys= --screenshot screen.png
        // -- 'my cat.gif'
        std::string command = shell_word(options_.z100_command) + " --keys= --screenshot " +
                              (several_ ? "screens/" : "screen.png") + " --";
        for (const std::string& word : options_.plax_arguments) command += " " + shell_word(word);
        std::fprintf(
            stderr,
            "%s: no display found: %s, so the screen is not shown%s; to save it as a "
            "PNG%s without waiting, instead: %s\n",
            options_.program.c_str(), failure_.c_str(),
            waits_for_keys_ ? "; the run now waits for keys typed here (Escape ends it)" : "",
            several_ ? " a picture" : "", command.c_str());
    }

  private:
    z100::Machine& machine_;
    const LaunchOptions& options_;
    std::string failure_;
    bool waits_for_keys_;
    bool several_;
    bool said_ = false;
};

// The options are kept by reference and must outlive the session. as_typed_ is declared after
// pager_ because it is worked out from the pager's count, and it stays as set here for the whole
// session.
Session::Session(z100::Machine& machine, const LaunchOptions& options,
                 std::vector<Picture> pictures, std::vector<std::string> switches)
    : machine_(machine),
      options_(options),
      switches_(std::move(switches)),
      recordings_completed_([](void*) { z100::complete_recordings_now(); }, nullptr),
      pager_(machine, std::move(pictures), options.loop, options.program, options.all_kinds),
      paged_keys_(machine, pager_, options.slideshow),
      window_recording_(machine, options.aspect, options.program),
      as_typed_(pager_.count() == 0) {}

// The keyboard is detached before the members go, since it may still point at paged_keys_, which
// in turn reads from the window or the terminal.
Session::~Session() {
    machine_.keyboard().attach(nullptr);
}

std::string Session::title_for(size_t index) const {
    if (as_typed_) {
        if (switches_.empty()) return TITLE;
        const std::string& name = switches_[0];
        // Only the last part of the path is shown: pics/cat gives cat.gif. Without a slash rfind
        // returns npos, and npos + 1 wraps to 0, so the whole word is kept.
        return TITLE + std::string(DASH) + name.substr(name.rfind('/') + 1) + ".gif";
    }
    // The index counts from 0 and the title from 1: index 1 of three pictures adds (2 of 3). A
    // single picture gets no count.
    std::string title = TITLE + std::string(DASH) + shown_name(pager_.picture(index));
    if (pager_.count() > 1)
        title += " (" + std::to_string(index + 1) + " of " + std::to_string(pager_.count()) + ")";
    return title;
}

int Session::open() {
    std::vector<Picture> pictures;
    for (size_t i = 0; i < pager_.count(); ++i) {
        Picture& picture = pager_.picture(i);
        // The stem is stored in the pager's own picture, where the runs read it later, and the
        // copy made next carries it to the output checks.
        picture.output_stem = stem_maker_.stem_for(picture);
        pictures.push_back(picture);
    }
    std::string error;
    // Checked before a window opens or a terminal is taken, so a refusal has nothing to undo.
    if (int refused = prepare_outputs(options_, pictures, error)) {
        std::fprintf(stderr, "%s: %s\n", options_.program.c_str(), error.c_str());
        return refused;
    }
    if (outputs_into_folders(options_)) {
        for (const Picture& picture : pictures)
            std::fputs(renamed_note(options_.program, picture).c_str(), stderr);
    }

    // The screen: a window where there is a display (or where one is
    // demanded), else none.
    bool try_window = options_.display == Display::window ||
                      (options_.display == Display::automatic && z100::display_named());

    // A batch: asked for, or pictures whose keys are scripted and that no
    // window shows. It runs headless, each picture in a process of its own.
    batch_ = !as_typed_ && (options_.jobs > 0 || !options_.gallery.empty() ||
                            (options_.keys && pager_.count() > 1 && !try_window));
    // A batch returns from this block, so window_, terminal_ and notice_ stay null for all its
    // runs.
    if (batch_) {
        if (options_.display == Display::window) {
            std::fprintf(stderr,
                         "%s: --window: a batch (--jobs, --gallery) runs its pictures side by "
                         "side, headless\n",
                         options_.program.c_str());
            return EXIT_BAD_OPTION;
        }
        // sysconf gives -1 when the count is not known, and the clamp turns that into one job; the
        // upper end is 1024.
        long processors = sysconf(_SC_NPROCESSORS_ONLN);
        // A number given by the user wins. Otherwise scripted keys allow one job per processor,
        // and without a script the pictures run one at a time.
        jobs_ = options_.jobs > 0 ? options_.jobs
                : options_.keys   ? static_cast<int>(std::clamp(processors, 1L, 1024L))
                                  : 1;
        return 0;
    }
    // Stands as the reason in the notice when no window is tried; a failed open can replace it.
    std::string why = "no display is named";
    if (try_window) {
        window_ = z100::Window::open(
            machine_,
            z100::WindowOptions{title_for(0), options_.zoom, options_.aspect, &window_recording_},
            why);
        // Only a window that was demanded is an error when it fails. In automatic mode the session
        // goes on without one.
        if (!window_ && options_.display == Display::window) {
            std::fprintf(stderr, "%s: --window: cannot open a window: %s\n",
                         options_.program.c_str(), why_no_display(why).c_str());
            return EXIT_NO_WINDOW;
        }
    }

    // Keys: a script, else the window's keyboard, else the host's terminal
    // (the controlling one when standard input holds a picture), else Escape
    // for every wait.
    bool input_taken = false;
    // One picture that came as bytes is enough to rule out standard input for keys.
    for (size_t i = 0; i < pager_.count(); ++i)
        input_taken = input_taken || pager_.picture(i).bytes;
    // The controlling terminal is asked for only when input is taken, and before available() is
    // called below, so that the answer there is about the terminal that will be used.
    if (input_taken && !z100::TerminalKeys::use_controlling_terminal()) no_terminal_ = true;
    if (!window_ && !options_.keys && !no_terminal_ && z100::TerminalKeys::available())
        terminal_ = std::make_unique<z100::TerminalKeys>();

    // Nothing to tell where the screen is saved anyway; a recording still
    // waits for keys on a terminal, and says so.
    bool waits = !options_.keys && !no_terminal_ && z100::TerminalKeys::available();
    // A recording with scripted keys gets no notice, as it neither waits nor loses the screen. The
    // same recording without a script, on a terminal, does get one, because the user has to type.
    if (!window_ && options_.plax && options_.display == Display::automatic &&
        options_.screenshot.empty() && (options_.record.empty() || waits)) {
        notice_ = std::make_unique<NoDisplayNotice>(machine_, options_, why_no_display(why), waits,
                                                    pager_.count() > 1);
    }
    return 0;
}

// True means that nothing asked for was lost, which includes having no recorder at all. Only a
// false result turns a normal end into EXIT_CANT_WRITE.
bool Session::finish_recording(z100::Recorder* recorder, const std::string& path) {
    if (recorder == nullptr) return true;
    std::string why;
    bool done = recorder->finish(why);
    if (done) return true;
    // Must be asked while the machine still has this run's video state, before the next setup
    // powers it on again.
    if (machine_.video_as_at_power_on()) {
        // A report, a usage error, a file that cannot be opened: nothing was shown.
        std::fprintf(stderr, "%s: no recording written: the screen was never set up\n",
                     options_.program.c_str());
        return true;
    }
    std::fprintf(stderr, "%s: cannot write the recording %s: %s\n", options_.program.c_str(),
                 path.c_str(), why.c_str());
    return false;
}

// An empty path from output_file() means that output was not asked for. Failures before PLAX
// starts return at once; later ones only clear `written`, so the remaining outputs are still
// tried.
int Session::run_one(const RunPicture& picture, const std::string& stem, const std::string& title,
                     const std::string& spill_folder) {
    const char* program = options_.program.c_str();
    if (window_) window_->set_title(title);
    z100::TraceFile trace;
    const std::string trace_path = output_file(options_, Output::trace, stem);
    if (!trace_path.empty() && !trace.open(trace_path)) {
        std::fprintf(stderr, "%s: cannot write the trace %s: %s\n", program, trace_path.c_str(),
                     std::strerror(errno));
        return EXIT_CANT_WRITE;
    }
    const std::string record_path = output_file(options_, Output::record, stem);
    int code = 0;
    bool written = true;
    {
        // Made before the setup and so destroyed after it: the trace is attached from power-on
        // until the setup has been taken down.
        TraceAttachment attached(machine_, trace_path.empty() ? nullptr : &trace);
        // With a window the script is handed to the window, and the keys are read through it.
        // Without one a script takes the place of the terminal, and the inner source is null when
        // there is neither. The keyboard gets paged_keys_ in both cases, so paging sees the keys
        // first.
        KeyRoute route = [this](z100::KeySource* script) -> z100::KeySource* {
            if (window_) {
                window_->take_keys_from(script);
                paged_keys_.set_inner(window_.get(), false);
            } else {
                paged_keys_.set_inner(script ? script : terminal_.get(), script == nullptr);
            }
            return &paged_keys_;
        };
        RunSetup setup(machine_, options_, picture, route, !record_path.empty() || window_,
                       spill_folder);
        // Declared after the setup, so it starts on a machine already powered on and is destroyed
        // before the setup is undone.
        std::unique_ptr<z100::Recorder> recorder;
        if (!record_path.empty()) {
            recorder = std::make_unique<z100::Recorder>(machine_, screen_as_shot(options_.aspect));
            std::string why;
            // Returning here skips the run, and the destructors still unbind the file system, the
            // keyboard and the trace.
            if (!recorder->start(record_path, why)) {
                std::fprintf(stderr, "%s: cannot write the recording %s: %s\n", program,
                             record_path.c_str(), why.c_str());
                return EXIT_CANT_WRITE;
            }
            if (options_.pace == 0)
                std::fprintf(stderr,
                             "%s: recording at a pace of %g seconds (--pace sets another)\n",
                             program, RECORDING_PACE);
        }
        code = setup.run(stdout);
        // Output that did not reach its file (a full disk) is lost.
        errno = 0;
        // The flush brings out a write error that buffering has hidden so far. ferror also catches
        // one from earlier in the run; errno may then still be 0, and the message gives no reason.
        bool output_lost = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
        int output_error = errno;
        // The window's F10 recording follows one machine's time: it ends with the run.
        if (window_recording_.recording()) window_recording_.toggle();
        written = finish_recording(recorder.get(), record_path);
        if (notice_) notice_->machine_ran();  // a run too short to have been told
        if (output_lost) {
            std::fprintf(stderr, "%s: cannot write the standard output%s%s\n", program,
                         output_error != 0 ? ": " : "",
                         output_error != 0 ? std::strerror(output_error) : "");
            written = false;
            // The error flag would otherwise stay set on stdout and be blamed on the next
            // picture's run.
            std::clearerr(stdout);
        }
    }
    // Closed outside the block above, when the machine no longer has a pointer to it. The close is
    // checked because the last buffered part may fail only now.
    if (!trace_path.empty() && !trace.close()) {
        std::fprintf(stderr, "%s: cannot write the trace %s\n", program, trace_path.c_str());
        written = false;
    }
    std::string error;
    const std::string shot = output_file(options_, Output::screenshot, stem);
    if (!shot.empty() && !z100::write_screenshot(shot, machine_, error, options_.aspect)) {
        std::fprintf(stderr, "%s: cannot write the screenshot %s: %s\n", program, shot.c_str(),
                     error.c_str());
        written = false;
    }
    const std::string planes = output_file(options_, Output::planes, stem);
    if (!planes.empty() && !z100::write_planes(planes, machine_.planes(), error)) {
        std::fprintf(stderr, "%s: cannot write the planes %s: %s\n", program, planes.c_str(),
                     error.c_str());
        written = false;
    }
    // PLAX's own failure says more than ours; a normal end that lost a file or
    // its output is not a success.
    if (code == 0 && !written) return EXIT_CANT_WRITE;
    return code;
}

int Session::run() {
    int code = 0;
    if (as_typed_) {
        RunPicture picture = run_as_typed(switches_, options_.program);
        // Outputs are named after the last part of the first word, so pics/cat gives cat, or plax
        // when there are no words.
        std::string stem =
            switches_.empty() ? "plax" : switches_[0].substr(switches_[0].rfind('/') + 1);
        code = run_one(picture, stem, title_for(0));
    } else if (batch_) {
        code = run_batch_of_all();
    } else {
        size_t runs = 0;
        while (!pager_.finished()) {
            size_t index = pager_.current();
            Picture& picture = pager_.picture(index);
            // A dropped picture's outputs are named when it is first shown.
            if (picture.output_stem.empty()) {
                picture.output_stem = stem_maker_.stem_for(picture);
                if (outputs_into_folders(options_))
                    std::fputs(renamed_note(options_.program, picture).c_str(), stderr);
            }
            int ended = show(picture, title_for(index));
            // One picture's code is the run's own; of several, the largest.
            code = runs++ == 0 ? ended : std::max(code, ended);
            // A closed window ends the whole paging, not just the run it was closed in.
            if (window_ && window_->closed()) pager_.stop();
            pager_.run_ended();
        }
    }
    // The dump is tried whatever the code is, as it stands first in the condition, but its failure
    // shows in the exit code only when the runs gave 0.
    if (!write_window_dump() && code == 0) code = EXIT_CANT_WRITE;
    return code;
}

// A picture that needs no conversion leaves `gif` null, and run_picture() then picks the picture's
// bytes or its file.
int Session::show(const Picture& picture, const std::string& title, const std::string& spill) {
    std::shared_ptr<const std::vector<uint8_t>> gif;
    if (to_convert(picture.location.kind)) {
        gif = converted_gif(picture, options_);
        if (!gif) return EXIT_BAD_PICTURE;
    }
    // The RunPicture made here lives until run_one() returns, which matters because RunSetup keeps
    // only a reference to it.
    return run_one(run_picture(picture, switches_, gif), picture.output_stem, title, spill);
}

int Session::run_batch_of_all() {
    // Filled in the pager's order, because the index handed to the callback below is used to look
    // up the picture in the pager.
    std::vector<BatchRun> runs;
    for (size_t i = 0; i < pager_.count(); ++i) {
        const Picture& picture = pager_.picture(i);
        BatchRun run;
        run.name = shown_name(picture);
        run.stem = picture.output_stem;
        run.path = picture.path;
        runs.push_back(run);
    }
    int signal_number =
        run_batch(runs, jobs_, options_.program, [this](size_t index, const std::string& spill) {
            return show(pager_.picture(index), title_for(index), spill);
        });
    std::fputs(summary_line(options_.program, runs).c_str(), stderr);
    int code = 0;
    // Starts from 0, so codes of 0, 3 and 1 give 3.
    for (const BatchRun& run : runs) code = std::max(code, run.code);
    if (!options_.gallery.empty()) {
        std::string error;
        // Written after failed runs too, from whatever `runs` holds by then.
        if (!write_gallery(options_.gallery, runs, error)) {
            std::fprintf(stderr, "%s: cannot write the gallery %s: %s\n", options_.program.c_str(),
                         join_path(options_.gallery, "index.html").c_str(), error.c_str());
            code = std::max(code, EXIT_CANT_WRITE);
        }
    }
    if (signal_number != 0) {
        // Ended by the signal, as a single run is, now that the batch has said
        // what became of it.
        std::fflush(stdout);
        // The default action is put back first, so the raise ends the process instead of entering
        // the launcher's own handler. If the signal is blocked at this point, the raise leaves it
        // pending and the unblocking delivers it. The flush above is needed because a death by
        // signal does not write out stdio's buffers.
        std::signal(signal_number, SIG_DFL);
        sigset_t just;
        sigemptyset(&just);
        sigaddset(&just, signal_number);
        std::raise(signal_number);
        sigprocmask(SIG_UNBLOCK, &just, nullptr);
    }
    return code;
}

// True when no dump was asked for. A batch never has a window, so asking for a dump there fails
// with the first message.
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

// Works on a copy of the options because a gallery changes them. That copy and the machine are
// declared outside the session's block, since the session refers to both until its destructor has
// run.
int launch(const LaunchOptions& given) {
    install_signal_handlers();
    // A gallery is a page of screenshots in its folder, as the window shows them.
    LaunchOptions options = given;
    if (!options.gallery.empty()) {
        // The slash is added before the comparison, so --gallery out goes together with
        // --screenshot out/ and is refused with one that names another place.
        if (!options.gallery.ends_with('/')) options.gallery += '/';
        if (!options.screenshot.empty() && options.screenshot != options.gallery) {
            std::fprintf(stderr, "%s: --gallery writes its own screenshots: no --screenshot\n",
                         options.program.c_str());
            return EXIT_BAD_OPTION;
        }
        options.screenshot = options.gallery;
        options.aspect = z100::Aspect::four_by_three;
    }
    CommandPictures gathered =
        gather_pictures(options.plax_arguments, options.program, options.all_kinds);
    z100::Machine machine(options.machine);
    int code = 0;
    {
        Session session(machine, options, std::move(gathered.pictures),
                        std::move(gathered.switches));
        // A refusal leaves through the session's destructor too, so whatever open() had already
        // set up is taken down.
        if (int failed = session.open()) return failed;
        code = session.run();
    }  // the terminal is itself again before any later message
    return code;
}

}  // namespace host

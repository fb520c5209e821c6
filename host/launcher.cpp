#include "host/launcher.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "host/machine_hardware.h"
#include "host/pacing.h"
#include "host/scratch_cleanup.h"
#include "z100/recorder.h"
#include "z100/snapshot.h"
#include "z100/tty_keys.h"
#include "z100/window.h"

namespace host {

namespace {

const char PROGRAM[] = "z100";

bool parse_heap(const std::string& text, uint32_t& bytes) {
    if (text.empty() || text.size() > 10) return false;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > UINT32_MAX) return false;
    bytes = static_cast<uint32_t>(value);
    return true;
}

bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Applies one option with its value; false with a message when the value is bad.
bool apply(const std::string& name, const std::string& value, LaunchOptions& options,
           std::string& error) {
    std::string why;
    if (name == "--keys") {
        std::vector<uint8_t> keys;
        if (!z100::parse_key_text(value, keys, why)) {
            error = "--keys: " + why;
            return false;
        }
        options.keys = keys;
    } else if (name == "--typeahead") {
        if (!z100::parse_key_text(value, options.typeahead, why)) {
            error = "--typeahead: " + why;
            return false;
        }
    } else if (name == "--config") {
        if (value.size() != 2 || value[0] < '0' || value[0] > '9' || !is_letter(value[1])) {
            error = "--config: expected a display digit and a class letter such as 0B, not '" +
                    value + "'";
            return false;
        }
        options.machine.display_digit = static_cast<uint8_t>(value[0]);
        options.machine.class_letter = static_cast<uint8_t>(value[1]);
    } else if (name == "--heap") {
        if (!parse_heap(value, options.machine.memory_bytes)) {
            error = "--heap: expected a number of bytes from 0 to 4294967295, not '" + value + "'";
            return false;
        }
    } else if (name == "--scale") {
        if (value.size() > 2 || value.empty() || value[0] < '1' || value[0] > '9' ||
            (value.size() == 2 && value != "10")) {
            error = "--scale: expected a whole zoom from 1 to " + std::to_string(MOST_ZOOM) +
                    ", not '" + value + "'";
            return false;
        }
        options.zoom = std::stoi(value);
    } else if (name == "--screenshot" || name == "--planes" || name == "--trace" ||
               name == "--window-dump") {
        if (value.empty()) {
            error = name + ": expected a file name";
            return false;
        }
        (name == "--screenshot" ? options.screenshot
         : name == "--planes"   ? options.planes
         : name == "--trace"    ? options.trace
                                : options.window_dump) = value;
    } else if (name == "--pace") {
        if (!parse_pace(value, options.pace)) {
            error = "--pace: expected a number of seconds from 0.1 to 3600, not '" + value + "'";
            return false;
        }
    } else if (name == "--record") {
        if (value.empty()) {
            error = name + ": expected a file name";
            return false;
        }
        options.record = value;
    } else if (name == "--monitor") {
        if (value == "colour" || value == "color") {
            options.machine.monitor = z100::Monitor::colour;
        } else if (value == "mono") {
            options.machine.monitor = z100::Monitor::mono;
        } else {
            error = "--monitor: expected colour or mono, not '" + value + "'";
            return false;
        }
    }
    return true;
}

bool takes_value(const std::string& name) {
    for (const char* known :
         {"--keys", "--typeahead", "--config", "--heap", "--screenshot", "--monitor", "--planes",
          "--trace", "--scale", "--window-dump", "--pace", "--record"}) {
        if (name == known) return true;
    }
    return false;
}

}  // namespace

bool parse_options(const std::vector<std::string>& arguments, LaunchOptions& options,
                   std::string& error) {
    size_t i = 0;
    for (; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--") {
            ++i;
            break;
        }
        // The first word that is not an option is PLAX's file name.
        if (argument.size() < 2 || argument[0] != '-') break;

        std::string name = argument;
        std::optional<std::string> value;
        size_t equals = argument.find('=');
        if (argument.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
        }
        if (takes_value(name)) {
            if (!value) {
                if (i + 1 == arguments.size()) {
                    error = name + ": needs a value (see --help)";
                    return false;
                }
                value = arguments[++i];
            }
            if (!apply(name, *value, options, error)) return false;
            continue;
        }
        if (value) {
            error = name + ": takes no value";
            return false;
        }
        if (name == "--help" || name == "-h") {
            options.help = true;
        } else if (name == "--headless") {
            options.display = Display::headless;  // the last of the two wins
        } else if (name == "--window") {
            options.display = Display::window;
        } else {
            error = "unknown option " + name + " (see --help)";
            return false;
        }
    }
    options.plax_arguments.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i),
                                  arguments.end());
    return true;
}

std::string help_text() {
    return "usage: z100 [OPTIONS] [--] FNAME [SWITCH...]\n"
           "Runs PLAX on an emulated Zenith Z-100 with FNAME and the switches as its\n"
           "command line; its output and exit code are PLAX's.\n"
           "\n"
           "  --keys TEXT         keys typed one at a time, each when PLAX waits for a key\n"
           "                      and none is waiting; then Escape (default: the terminal,\n"
           "                      or Escape when there is none)\n"
           "  --typeahead TEXT    keys already waiting when PLAX starts\n"
           "                      (in both: \\r Enter, \\e Escape, \\xHH, \\\\)\n"
           "  --config DL         display digit and class letter the console reports (0B)\n"
           "  --heap BYTES        size of the far heap (655360)\n"
           "  --screenshot FILE   write what the monitor shows at the end as a PNG\n"
           "  --monitor colour|mono  colour monitor, or monochrome monitor on colour\n"
           "                      hardware (colour)\n"
           "  --planes FILE       write the three planes at the end: green, red, blue,\n"
           "                      65536 bytes each\n"
           "  --trace FILE        write one line per console or port operation\n"
           "  --pace SECONDS      stretch the picture's build-up (and each redraw) to take\n"
           "                      about this long, 0.1 to 3600\n"
           "  --record FILE.gif   record what the monitor shows as an animated GIF, at the\n"
           "                      pace of --pace (3 seconds without it)\n"
           "  --window            show the screen in a window, or fail if none can open\n"
           "                      (default: a window when a display is reachable)\n"
           "  --headless          no window, even where a display is reachable\n"
           "  --scale N           the window's zoom, a whole number from 1 to 10\n"
           "                      (default: the largest the desktop holds)\n"
           "  --help              this text\n"
           "\n"
           "In the window, keys type on the Z-100's keyboard, F12 saves the screen as\n"
           "z100-screen-NNN.png in the current folder, F10 starts and stops recording it\n"
           "as z100-recording-NNN.gif there, and closing it acts as Escape.\n";
}

namespace {

// A word as a shell would need it written.
std::string shell_word(const std::string& word) {
    bool plain = !word.empty();
    for (char c : word) {
        bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    std::strchr("_-./=:,+%@", c) != nullptr;
        plain = plain && safe;
    }
    if (plain) return word;
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string window_title(const std::vector<std::string>& plax_arguments) {
    std::string title = "PLAX on Z-100";
    if (plax_arguments.empty()) return title;
    const std::string& name = plax_arguments[0];
    return title + " \xE2\x80\x94 " + name.substr(name.rfind('/') + 1) + ".gif";
}

// Tells the user of a run without a display, once and only when the program
// sets up the screen, that it is not shown and how to save it as a PNG.
class NoDisplayNotice final : public z100::Observer {
  public:
    NoDisplayNotice(z100::Machine& machine, const LaunchOptions& options)
        : machine_(machine), options_(options) {
        machine_.add_observer(this);
    }
    ~NoDisplayNotice() override { machine_.remove_observer(this); }
    NoDisplayNotice(const NoDisplayNotice&) = delete;
    NoDisplayNotice& operator=(const NoDisplayNotice&) = delete;

    void machine_ran() override {
        if (said_ || machine_.video_as_at_power_on()) return;
        said_ = true;
        std::string command = shell_word(options_.z100_command) + " --screenshot screen.png --";
        for (const std::string& word : options_.plax_arguments) command += " " + shell_word(word);
        std::fprintf(stderr,
                     "plax: no display found, so the screen is not shown; to save it as a PNG "
                     "instead: %s\n",
                     command.c_str());
    }

  private:
    z100::Machine& machine_;
    const LaunchOptions& options_;
    bool said_ = false;
};

}  // namespace

int launch(const LaunchOptions& options) {
    z100::Machine machine(options.machine);
    machine.keyboard().queue(options.typeahead);

    // The screen: a window where there is a display (or where one is
    // demanded), else none.
    std::unique_ptr<z100::Window> window;
    bool try_window = options.display == Display::window ||
                      (options.display == Display::automatic && z100::display_named());
    if (try_window) {
        std::string why;
        window = z100::Window::open(
            machine, z100::WindowOptions{window_title(options.plax_arguments), options.zoom}, why);
        if (!window && options.display == Display::window) {
            std::fprintf(stderr, "%s: --window: cannot open a window: %s\n", PROGRAM, why.c_str());
            return EXIT_NO_WINDOW;
        }
    }
    std::unique_ptr<NoDisplayNotice> notice;
    if (!window && options.plax && options.display == Display::automatic &&
        options.screenshot.empty()) {
        notice = std::make_unique<NoDisplayNotice>(machine, options);
    }

    // Keys: a script, else the window's keyboard, else the host's terminal,
    // else Escape for every wait.
    std::unique_ptr<z100::KeySource> keys;
    if (options.keys) keys = std::make_unique<z100::ScriptedKeys>(*options.keys);
    if (window) {
        window->take_keys_from(keys.get());
        machine.keyboard().attach(window.get());
    } else {
        if (!keys && z100::TerminalKeys::available()) keys = std::make_unique<z100::TerminalKeys>();
        machine.keyboard().attach(keys.get());
    }

    z100::TraceFile trace;
    if (!options.trace.empty()) {
        if (!trace.open(options.trace)) {
            std::fprintf(stderr, "%s: cannot write the trace %s: %s\n", PROGRAM,
                         options.trace.c_str(), std::strerror(errno));
            return EXIT_CANT_WRITE;
        }
        machine.set_trace(&trace);
    }

    // Whatever ends the process now, PLAX's spill file does not outlive it,
    // and a recording is completed.
    plax::FileSystem& files = plax::file_system();
    ScratchTracking tracking(files);
    plax::bind_file_system(&tracking);
    remove_scratch_on_signals();

    // The rate of plane stores is set for a recording begun in the window too.
    std::unique_ptr<PaceSetter> pace;
    if (options.pace > 0 || !options.record.empty() || window) {
        pace =
            std::make_unique<PaceSetter>(machine, options.pace > 0 ? options.pace : RECORDING_PACE);
    }
    if (options.pace > 0) machine.set_paced(true);
    std::unique_ptr<z100::Recorder> recorder;
    if (!options.record.empty()) {
        recorder = std::make_unique<z100::Recorder>(machine);
        std::string why;
        if (!recorder->start(options.record, why)) {
            std::fprintf(stderr, "%s: cannot write the recording %s: %s\n", PROGRAM,
                         options.record.c_str(), why.c_str());
            plax::bind_file_system(&files);
            return EXIT_CANT_WRITE;
        }
        if (options.pace == 0)
            std::fprintf(stderr, "%s: recording at a pace of %g seconds (--pace sets another)\n",
                         PROGRAM, RECORDING_PACE);
    }

    int code = run_on_machine(machine, options.plax_arguments, stdout);
    bool recorded = true;
    if (recorder) {
        std::string why;
        if (!recorder->finish(why)) {
            if (recorder->frames_written() == 0 && machine.video_as_at_power_on()) {
                std::fprintf(stderr, "%s: no recording written: the screen was never set up\n",
                             PROGRAM);
            } else {
                std::fprintf(stderr, "%s: cannot write the recording %s: %s\n", PROGRAM,
                             options.record.c_str(), why.c_str());
                recorded = false;
            }
        }
        recorder.reset();
    }
    pace.reset();
    // Output that did not reach its file (a full disk) is lost: said below.
    errno = 0;
    bool output_lost = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
    int output_error = errno;
    plax::bind_file_system(&files);
    machine.set_trace(nullptr);
    if (notice) notice->machine_ran();  // a run too short to have been told
    notice.reset();

    bool written = recorded;
    std::string error;
    if (!options.window_dump.empty()) {
        if (!window) {
            std::fprintf(stderr, "%s: --window-dump: there is no window\n", PROGRAM);
            written = false;
        } else if (!window->write_contents(options.window_dump, error)) {
            std::fprintf(stderr, "%s: cannot write the window's contents %s: %s\n", PROGRAM,
                         options.window_dump.c_str(), error.c_str());
            written = false;
        }
    }
    machine.keyboard().attach(nullptr);
    window.reset();
    keys.reset();  // the terminal is itself again before any message

    if (output_lost) {
        std::fprintf(stderr, "%s: cannot write the standard output%s%s\n", PROGRAM,
                     output_error != 0 ? ": " : "",
                     output_error != 0 ? std::strerror(output_error) : "");
        written = false;
    }

    if (!options.trace.empty() && !trace.close()) {
        std::fprintf(stderr, "%s: cannot write the trace %s\n", PROGRAM, options.trace.c_str());
        written = false;
    }
    if (!options.screenshot.empty() &&
        !z100::write_screenshot(options.screenshot, machine.frame(), error)) {
        std::fprintf(stderr, "%s: cannot write the screenshot %s: %s\n", PROGRAM,
                     options.screenshot.c_str(), error.c_str());
        written = false;
    }
    if (!options.planes.empty() && !z100::write_planes(options.planes, machine.planes(), error)) {
        std::fprintf(stderr, "%s: cannot write the planes %s: %s\n", PROGRAM,
                     options.planes.c_str(), error.c_str());
        written = false;
    }
    // PLAX's own failure says more than ours; a normal end that lost a file or
    // its output is not a success.
    if (code == 0 && !written) return EXIT_CANT_WRITE;
    return code;
}

int z100_main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    LaunchOptions options;
    std::string error;
    if (!parse_options(arguments, options, error)) {
        std::fprintf(stderr, "%s: %s\n", PROGRAM, error.c_str());
        return EXIT_BAD_OPTION;
    }
    if (options.help) {
        std::fputs(help_text().c_str(), stdout);
        return 0;
    }
    return launch(options);
}

int plax_main(int argc, char** argv) {
    LaunchOptions options;
    options.plax_arguments.assign(argv + 1, argv + argc);
    options.plax = true;
    // The z100 program lies beside this one.
    std::string self = argc > 0 ? argv[0] : "plax";
    size_t slash = self.rfind('/');
    if (slash != std::string::npos) options.z100_command = self.substr(0, slash + 1) + "z100";
    return launch(options);
}

}  // namespace host

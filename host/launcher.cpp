#include "host/launcher.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "host/machine_hardware.h"
#include "z100/snapshot.h"
#include "z100/tty_keys.h"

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
    } else if (name == "--screenshot" || name == "--planes" || name == "--trace") {
        if (value.empty()) {
            error = name + ": expected a file name";
            return false;
        }
        (name == "--screenshot" ? options.screenshot
         : name == "--planes"   ? options.planes
                                : options.trace) = value;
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
    for (const char* known : {"--keys", "--typeahead", "--config", "--heap", "--screenshot",
                              "--monitor", "--planes", "--trace"}) {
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
            options.window = false;
        } else if (name == "--window") {
            // The place for the window: until it exists, say so rather than
            // pretend to show one.
            error = "--window: this build has no window yet; every run is headless";
            return false;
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
           "  --headless          no window (every run is headless for now)\n"
           "  --help              this text\n";
}

int launch(const LaunchOptions& options) {
    z100::Machine machine(options.machine);
    machine.keyboard().queue(options.typeahead);

    // Keys: a script, else the host's terminal, else Escape for every wait.
    std::unique_ptr<z100::KeySource> keys;
    if (options.keys) {
        keys = std::make_unique<z100::ScriptedKeys>(*options.keys);
    } else if (z100::TerminalKeys::available()) {
        keys = std::make_unique<z100::TerminalKeys>();
    }
    machine.keyboard().attach(keys.get());

    z100::TraceFile trace;
    if (!options.trace.empty()) {
        if (!trace.open(options.trace)) {
            std::fprintf(stderr, "%s: cannot write the trace %s: %s\n", PROGRAM,
                         options.trace.c_str(), std::strerror(errno));
            return EXIT_CANT_WRITE;
        }
        machine.set_trace(&trace);
    }

    int code = run_on_machine(machine, options.plax_arguments, stdout);
    std::fflush(stdout);
    machine.set_trace(nullptr);
    keys.reset();  // the terminal is itself again before any message

    bool written = true;
    std::string error;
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
    // PLAX's own failure says more than ours; a normal end that lost a file is
    // not a success.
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
    return launch(options);
}

}  // namespace host

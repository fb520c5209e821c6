// The launcher's command line: the options of the z100 program, read through
// one table, and the help and version texts of both programs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "z100/layout.h"
#include "z100/machine.h"

namespace host {

constexpr int EXIT_BAD_OPTION = 64;   // a bad option or value
constexpr int EXIT_BAD_PICTURE = 65;  // a picture of another kind that cannot be turned into a GIF
constexpr int EXIT_NO_WINDOW = 69;    // --window, and no window could be opened
// A screenshot, planes or trace file, or the standard output, could not be written.
constexpr int EXIT_CANT_WRITE = 73;

constexpr int MOST_ZOOM = 10;    // --scale 1 to 10
constexpr int MOST_JOBS = 1024;  // --jobs 1 to 1024

enum class Display {
    automatic,  // a window when a display is reachable, else headless
    window,     // --window: a window or nothing
    headless,   // --headless
};

struct LaunchOptions {
    std::optional<std::vector<uint8_t>> keys;  // scripted keys; none: the keyboard
    std::vector<uint8_t> typeahead;
    z100::MachineConfig machine;
    std::string screenshot;  // empty: none
    // How --screenshot and F12 lay the screen out: native pixels, or 640 x 480.
    z100::Aspect aspect = z100::Aspect::native;
    std::string planes;
    std::string trace;
    Display display = Display::automatic;
    int zoom = 0;                // --scale; 0: the largest whole zoom the desktop holds
    std::string window_dump;     // --window-dump: what the window shows at the end, as a PNG
    double pace = 0;             // --pace SECONDS; 0: the machine runs as fast as it can
    std::string record;          // --record FILE.gif; empty: none
    double slideshow = 0;        // --slideshow SECONDS; 0: each picture until a key ends it
    bool loop = false;           // --loop: the first picture again after the last
    int jobs = 0;                // --jobs N: runs at once in a batch; 0: as the batch sees fit
    std::string gallery;         // --gallery DIR/: a page of every screenshot; empty: none
    bool fit = true;             // --fit screen|none: pictures of other kinds shrunk to the screen
    bool all_kinds = false;      // --all-kinds: a folder stands for its pictures of every kind
    std::string keep_converted;  // --keep-converted FILE.gif|DIR/: the GIF a conversion made
    bool help = false;
    bool version = false;
    // The program's name in its messages.
    std::string program = "z100";
    // Run as the plax program: a run without a display says once how to see
    // the screen anyway, with this command for the z100 program.
    bool plax = false;
    std::string z100_command = "z100";
    std::vector<std::string> plax_arguments;  // PATH [SWITCH...], as the user gave them
};

// One option of the z100 program. Adding an option is adding a row to the
// table in options.cpp (and its field to LaunchOptions).
struct OptionRule {
    const char* name;        // "--keys"
    const char* value_name;  // in the help ("TEXT"); nullptr: the option takes no value
    const char* help;        // its lines in the help, '\n' between them; nullptr: not in it
    // Applies the option (with its value, empty when it takes none); false
    // with the reason when the value is bad.
    bool (*apply)(const std::string& value, LaunchOptions& options, std::string& why);
};

// The table, in the order the help lists it.
const std::vector<OptionRule>& option_rules();

// The command line after the program's name. False, with a one-line message
// that names the option, when an option or its value is bad.
bool parse_options(const std::vector<std::string>& arguments, LaunchOptions& options,
                   std::string& error);

// The plax program's command line: the options that may come before the
// picture (--pace, --record, --slideshow, --loop) are taken off the front, each only where no
// picture has its name; from the picture on, every word is PLAX's. False, with
// a one-line message, when such an option or its value is bad.
bool parse_plax_options(const std::vector<std::string>& arguments, LaunchOptions& options,
                        std::string& error);

// The project's version, with the commit it was built from where it was built
// from a git clone: "1.0.0 (commit 0123456789ab)", "-dirty" after local changes.
std::string version();
// "PROGRAM VERSION\n"
std::string version_text(const std::string& program);

std::string z100_help_text();
std::string plax_help_text();

}  // namespace host

// The z100 and plax programs: the launcher's options, and a PLAX run on a
// fresh machine with them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "z100/machine.h"

namespace host {

constexpr int EXIT_BAD_OPTION = 64;  // a bad option or value
// A screenshot, planes or trace file, or the standard output, could not be written.
constexpr int EXIT_CANT_WRITE = 73;
constexpr int EXIT_NO_WINDOW = 69;  // --window, and no window could be opened

constexpr int MOST_ZOOM = 10;  // --scale 1 to 10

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
    std::string planes;
    std::string trace;
    Display display = Display::automatic;
    int zoom = 0;             // --scale; 0: the largest whole zoom the desktop holds
    std::string window_dump;  // --window-dump: what the window shows at the end, as a PNG
    double pace = 0;          // --pace SECONDS; 0: the machine runs as fast as it can
    std::string record;       // --record FILE.gif; empty: none
    bool help = false;
    // Run as the plax program: a run without a display says once how to see
    // the screen anyway, with this command for the z100 program.
    bool plax = false;
    std::string z100_command = "z100";
    std::vector<std::string> plax_arguments;  // FNAME [SWITCH...]
};

// The command line after the program's name. False, with a one-line message
// that names the option, when an option or its value is bad.
bool parse_options(const std::vector<std::string>& arguments, LaunchOptions& options,
                   std::string& error);

std::string help_text();

// Runs PLAX on a new machine set up by `options`, then writes what was asked
// for. Returns PLAX's exit code, or EXIT_CANT_WRITE when PLAX ended normally
// but an output file or the standard output could not be written. Messages go
// to stderr.
int launch(const LaunchOptions& options);

int z100_main(int argc, char** argv);
int plax_main(int argc, char** argv);

}  // namespace host

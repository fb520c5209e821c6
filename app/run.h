// The program's entry: command line, run sequence, usage text, exit codes.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace plax {

// A name of up to 4095 characters plus ".gif" and the terminating zero.
constexpr int FILE_NAME_SIZE = 4100;
// The picture file's name: the first argument and ".gif".
extern const char (&file_name)[FILE_NAME_SIZE];

// The line every run of the viewer ends with, and the usage text's first.
inline constexpr char BANNER[] =
    "PLAX - Z100 GIF file decoder, Version 1.01, rebuilt for the emulated Z-100";

void print_usage();

// One whole PLAX run with this command line (argv[0] is the program's name);
// returns the exit code. Closes what the run opened on every path.
int run_plax(int argc, char** argv);

// One module's reset to the state it has at program start.
struct StateReset {
    const char* name;
    void (*reset)();
};
// Every module's reset, in one list, run in this order by
// reset_program_state: a module with state of its own adds its reset here
// (a test fails on a reset a PLAX header declares that the list lacks).
extern const StateReset state_resets[];
extern const size_t state_reset_count;

// Restores every module's program-start state (settings, records, tables,
// heap), so that runs in one process do not see each other.
void reset_program_state();

}  // namespace plax

// The program's entry: command line, run sequence, usage text, exit codes.
#pragma once

#include <cstdint>

namespace plax {

constexpr int EXIT_NORMAL = 0;
constexpr int EXIT_USAGE = 1;
constexpr int EXIT_BAD_FILE = 2;
constexpr int EXIT_OUT_OF_MEMORY = 3;  // no input buffer, or no row buffer at all
constexpr int EXIT_SPILL_FAILED = 4;   // a row could not be written to or read from raster.tmp

constexpr int FILE_NAME_SIZE = 64;
extern char file_name[FILE_NAME_SIZE];
extern int32_t decode_seconds;

void print_usage();

// One whole PLAX run with this command line (argv[0] is the program's name);
// returns the exit code. Closes what the run opened on every path.
int run_plax(int argc, char** argv);

// Restores every module's program-start state (settings, records, tables,
// heap), so that runs in one process do not see each other.
void reset_program_state();

}  // namespace plax

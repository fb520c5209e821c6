// The program's entry: command line, run sequence, usage text, exit codes.
#pragma once

#include <cstdint>

namespace plax {

// Exit codes and the messages that come with them:
//   0  normal end, in display mode and in report mode.
//   1  the usage text: no argument, a first argument beginning with a slash,
//      or a switch that is not one of /D /I /M /Q /? /1.
//   2  "bad file : NAME.gif " - the picture file cannot be opened (also a
//      directory, or a name longer than 4095 characters).
//   3  "not enough memory for the input buffer" or "not enough memory for a
//      picture row" - the heap cannot give the 8194-byte input buffer, or a row
//      buffer when every other row in memory is in use.
//   4  "cannot use the spill file raster.tmp" - a row had to be written to or
//      read back from raster.tmp and that failed (the file could not be
//      created, or a seek, write or read failed or came up short).
// Codes 3 and 4 end the run at once; raster.tmp is deleted on every path.
constexpr int EXIT_NORMAL = 0;
constexpr int EXIT_USAGE = 1;
constexpr int EXIT_BAD_FILE = 2;
constexpr int EXIT_OUT_OF_MEMORY = 3;
constexpr int EXIT_SPILL_FAILED = 4;

// A name of up to 4095 characters plus ".gif" and the terminating zero.
constexpr int FILE_NAME_SIZE = 4100;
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

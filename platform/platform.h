// The operations through which PLAX reaches the machine it runs on: the console,
// the I/O ports, the video planes, standard output, the far heap, files and the
// clock. PLAX code uses nothing else of the host; the host binds these to an
// emulated Z-100 (or tests bind them to a recorder).
#pragma once

#include <cstddef>
#include <cstdint>

namespace plax {

// ---- Console and hardware ------------------------------------------------

// What a machine must provide. The host binds one with bind_hardware().
class Hardware {
  public:
    virtual ~Hardware() = default;
    virtual void console_put_char(uint8_t ch) = 0;
    // Takes one waiting input character if there is one; true when there was.
    virtual bool console_poll_char(uint8_t* ch) = 0;
    // Waits for the next input character.
    virtual uint8_t console_get_char() = 0;
    virtual void port_out(uint8_t port, uint8_t value) = 0;
    virtual uint8_t port_in(uint8_t port) = 0;
    virtual void plane_write(uint16_t segment, uint16_t offset, uint8_t value) = 0;
    // Exactly plane_write(segment, offset + i, bytes[i]) for i from 0 to
    // count - 1 (the offset wrapping at 16 bits), in that order.
    virtual void plane_write_line(uint16_t segment, uint16_t offset, const uint8_t* bytes,
                                  uint16_t count) = 0;
    // Standard output: on the Z-100 it is the console, so the machine sees the
    // bytes (BEL, ESC z) as well as passing them on to the host's output.
    virtual void standard_output(const char* data, size_t length) = 0;
    virtual void flush_output() {}
};

// nullptr restores the built-in machine: output to the host's standard output,
// ports read 0 (E0h toggles), planes ignored, every key read is Escape.
void bind_hardware(Hardware* hardware);
Hardware& bound_hardware();

void console_put_char(uint8_t ch);
bool console_poll_char();  // takes a waiting character, if any; true when there was one
uint8_t console_get_char();
void port_out(uint8_t port, uint8_t value);
uint8_t port_in(uint8_t port);
void plane_write(uint16_t segment, uint16_t offset, uint8_t value);
// The bytes of one screen line's run in one plane, one call instead of one per
// byte: the same stores as count plane_writes from offset on.
void plane_write_line(uint16_t segment, uint16_t offset, const uint8_t* bytes, uint16_t count);

constexpr uint16_t GREEN_PLANE_SEGMENT = 0xE000;
constexpr uint16_t RED_PLANE_SEGMENT = 0xD000;
constexpr uint16_t BLUE_PLANE_SEGMENT = 0xC000;

// ---- Standard output -------------------------------------------------------

void out_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void out_puts(const char* text);  // the text and a newline, as puts does
void out_write(const char* data, size_t length);
void out_flush();

// ---- Ending the run ---------------------------------------------------------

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

// Ends the PLAX run with an exit code. It unwinds to run_plax() (app/run.h),
// which closes what the run opened and returns the code, so a run can be
// embedded in a test or fuzzer without ending the process.
struct ProgramExit {
    int code;
};
[[noreturn]] void exit_program(int code);

// ---- Far heap ---------------------------------------------------------------

constexpr uint32_t DEFAULT_HEAP_BYTES = 655360;

// Blocks are never freed during a run; reset_heap() releases them all and
// restores the program-start state (the budget is kept).
void* far_alloc(uint32_t bytes);  // nullptr once the budget would be exceeded
void set_heap_budget(uint32_t bytes);
uint32_t heap_budget();
uint32_t heap_used();
void reset_heap();

// ---- Files ------------------------------------------------------------------

// A file system the host can replace (tests inject faults through it).
class FileSystem {
  public:
    virtual ~FileSystem() = default;
    virtual int open_read(const char* name) = 0;  // handle, or -1
    // Creates or truncates a private scratch file for reading and writing:
    // never through a symbolic link, owner-only permissions, and never one
    // that another run has open as its own. Handle or -1.
    virtual int create_scratch(const char* name) = 0;
    virtual int32_t read(int handle, void* buffer, uint32_t length) = 0;  // bytes, or -1
    virtual int32_t write(int handle, const void* buffer, uint32_t length) = 0;
    virtual int32_t seek(int handle, int32_t offset) = 0;  // from the start; new offset or -1
    virtual int close(int handle) = 0;
    virtual int remove(const char* name) = 0;  // 0 on success
};

// nullptr restores the host's POSIX file system.
void bind_file_system(FileSystem* file_system);
FileSystem& file_system();
FileSystem& posix_file_system();

// ---- Clock ------------------------------------------------------------------

int32_t time_of_day_seconds();

}  // namespace plax

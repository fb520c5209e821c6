// One fuzz input as a whole PLAX run on an emulated Z-100 in memory. The
// input's first HEADER_BYTES bytes choose the run; the rest is the picture:
//
//   byte 0  switches: 01 /I, 02 /M, 04 /Q, 08 /?, 10 /1, 20 /Dn (n from
//           byte 1), 40 an odd switch (byte 1), 80 in lower case
//   byte 1  low nibble: the text after /D; high nibble: the odd switch
//   byte 2  bits 0-1 display digit, 2-3 class letter, 4-7 far heap size
//   byte 3  bits 0-2 room for the spill file, 3 it cannot be created, 4 the
//           name is given with its extension, 5-7 number of keys
//   byte 4-7  the keys, one per nibble, low nibble first
//
// Zero bytes mean the defaults: display mode on a colour Z-100 with 640 KB,
// no keys (Escape at once), every file operation working.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "z100/machine.h"

namespace plax_fuzz {

constexpr size_t HEADER_BYTES = 8;
constexpr uint32_t NO_LIMIT = UINT32_MAX;
extern const char PICTURE_NAME[];  // "fuzz", the file fuzz.gif

struct FuzzCase {
    std::vector<std::string> arguments;  // PLAX's command line after its name
    z100::MachineConfig machine;
    std::vector<uint8_t> keys;
    uint32_t spill_room = NO_LIMIT;  // bytes the spill file may reach
    bool spill_create_fails = false;
    bool odd_switch = false;  // the command line may show the usage text
    bool odd_name = false;    // the picture cannot be found under its name
    std::vector<uint8_t> picture;
};

FuzzCase parse_input(const uint8_t* data, size_t size);

// The header, field by field, for making inputs (seeds, regression cases).
struct Header {
    uint8_t switches = 0;
    uint8_t dither_text = 0;                      // 0..15
    uint8_t odd_switch = 0;                       // 0..15
    uint8_t display_digit = 0, class_letter = 0;  // 0..3
    uint8_t heap = 0;                             // 0..15
    uint8_t spill_room = 0;                       // 0..7
    bool spill_create_fails = false;
    bool odd_name = false;
    std::vector<uint8_t> keys{};  // up to 7 key numbers, 0..15
};
constexpr uint8_t SWITCH_NO_INTERLACE = 0x01, SWITCH_MONOCHROME = 0x02, SWITCH_QUICK = 0x04,
                  SWITCH_REPORT = 0x08, SWITCH_ONE_PLANE = 0x10, SWITCH_DITHER = 0x20,
                  SWITCH_ODD = 0x40, SWITCH_LOWER_CASE = 0x80;
// The key numbers of Enter and Escape, and of the digit 3 (dither size 8).
constexpr uint8_t KEY_NUMBER_ENTER = 9, KEY_NUMBER_ESCAPE = 11, KEY_NUMBER_3 = 2;

std::vector<uint8_t> make_input(const Header& header, const std::vector<uint8_t>& picture);

// What a run did, and everything that must hold after it.
struct Outcome {
    int exit_code = -1;
    std::string output;
    bool spill_file_left = false;
    size_t handles_left = 0;
    bool picture_changed = false;
    uint32_t heap_used = 0;
    bool report_mode = false;     // /? was taken
    bool video_untouched = true;  // the 6845 and video ports as at power-on
    uint32_t console_queries = 0;
    uint32_t console_resets = 0;
    uint32_t stray_writes = 0;   // stores outside the three planes
    uint16_t line_length = 640;  // the bytes of one stored row when the run ended
};

Outcome run_case(const FuzzCase& fuzz_case);

// An empty string when the outcome is what PLAX promises for this case;
// otherwise what went wrong.
std::string check_outcome(const FuzzCase& fuzz_case, const Outcome& outcome);

}  // namespace plax_fuzz

// Video mode setup: the console's hardware query, the 6845 and the video ports.
#pragma once

#include <cstdint>

namespace plax {

struct ScreenInfo {
    uint16_t colors = 0;
    uint16_t lines = 0;
    uint16_t capacity = 0;
    uint16_t unit_height = 0;
    uint16_t lines_high = 0;
};

extern const ScreenInfo& screen_info;

// A row at or below the screen's last line is not shown (none is on a screen
// whose mode was refused).
inline bool below_screen(uint16_t row) {
    return row >= screen_info.lines;
}

constexpr uint16_t MODE_COUNT = 6;
constexpr uint16_t MODE_225_LINES = 0;
constexpr uint16_t MODE_192_LINES = 1;
constexpr uint16_t MODE_240_LINES = 2;
constexpr uint16_t MODE_400_LINES = 3;
constexpr uint16_t MODE_450_LINES = 4;
constexpr uint16_t MODE_480_LINES = 5;

// The 6845 registers PLAX programs, by number. The display layer drives the
// chip through its ports and keeps its own names for them.
constexpr uint8_t CRTC_HORIZONTAL_TOTAL = 0;
constexpr uint8_t CRTC_HORIZONTAL_SYNC_POSITION = 2;
constexpr uint8_t CRTC_VERTICAL_TOTAL = 4;
constexpr uint8_t CRTC_VERTICAL_TOTAL_ADJUST = 5;
constexpr uint8_t CRTC_VERTICAL_DISPLAYED = 6;
constexpr uint8_t CRTC_VERTICAL_SYNC_POSITION = 7;
constexpr uint8_t CRTC_INTERLACE_MODE = 8;
constexpr uint8_t CRTC_MAX_SCAN_LINE_ADDRESS = 9;
constexpr uint8_t CRTC_START_ADDRESS_HIGH = 12;
constexpr uint8_t CRTC_START_ADDRESS_LOW = 13;

// The registers every mode sets, in the order they are written.
constexpr uint16_t MODE_CRTC_COUNT = 8;
constexpr uint8_t MODE_CRTC_REGISTERS[MODE_CRTC_COUNT] = {
    CRTC_HORIZONTAL_TOTAL,      CRTC_HORIZONTAL_SYNC_POSITION, CRTC_VERTICAL_TOTAL,
    CRTC_VERTICAL_TOTAL_ADJUST, CRTC_VERTICAL_SYNC_POSITION,   CRTC_VERTICAL_DISPLAYED,
    CRTC_INTERLACE_MODE,        CRTC_MAX_SCAN_LINE_ADDRESS,
};

// One line mode: its last line number (lines - 1), scan lines per character
// row, full capacity, unit height, and the values of MODE_CRTC_REGISTERS.
struct ModeRow {
    uint16_t last_line;
    uint16_t scan_lines;
    uint16_t capacity;
    uint16_t unit_height;
    uint8_t crtc[MODE_CRTC_COUNT];
};

// clang-format off
constexpr ModeRow MODE_TABLE[MODE_COUNT] = {
    //  last  S  cap unit    R0    R2    R4    R5    R7    R6    R8    R9
    {224,  9, 2,  9, {0x6F, 0x58, 0x1B, 0x06, 0x1A, 0x19, 0x00, 0x08}},  // 225 lines
    {191, 16, 4,  9, {0x6F, 0x58, 0x0F, 0x02, 0x0E, 0x0C, 0x00, 0x0F}},  // 192
    {239, 16, 3,  9, {0x71, 0x59, 0x0F, 0x02, 0x0F, 0x0F, 0x00, 0x0F}},  // 240
    {399, 16, 2, 18, {0x6F, 0x58, 0x1F, 0x04, 0x1D, 0x19, 0x03, 0x0E}},  // 400
    {449,  9, 1, 18, {0x6F, 0x58, 0x38, 0x03, 0x35, 0x32, 0x03, 0x07}},  // 450
    {479, 16, 1, 18, {0x6F, 0x58, 0x1F, 0x06, 0x1E, 0x1E, 0x03, 0x0E}},  // 480
};
// clang-format on

// The lines a mode shows.
constexpr uint16_t mode_lines(const ModeRow& row) {
    return static_cast<uint16_t>(row.last_line + 1);
}

// From the console's answer: the display digit and class letter, less '0'
// and 'A' (8-bit, wrapping). display_kind 1 is the monochrome display;
// video_class 0 allows modes 0-3 only, 1 keeps the full capacity.
extern const uint8_t& display_kind;
extern const uint8_t& video_class;

// Characters read while waiting for the console's answer before giving up on
// it; far more than any console sends unasked.
constexpr uint32_t REPLY_WAIT_LIMIT = 65536;

// Asks the console which display is fitted, then programs the mode or refuses
// it (info->lines 0).
void set_video_mode(uint16_t mode, ScreenInfo* info);
// set_video_mode for the run's own screen_info.
void set_screen_mode(uint16_t mode);
// For tests that draw without setting a mode: one field of screen_info.
void change_screen_info(uint16_t ScreenInfo::*field, uint16_t value);
// Every byte of s up to its NUL, through console_put_char.
void put_console_string(const char* s);
// Returns once bit 4 of port E0h, read as 0, reads 1.
void wait_status_edge();

void reset_video_mode_state();

}  // namespace plax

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

// One line mode: its last line number (lines - 1), scan lines per character
// row, full capacity and unit height.
struct ModeEntry {
    uint16_t last_line;
    uint16_t scan_lines;
    uint16_t capacity;
    uint16_t unit_height;
};

extern const ModeEntry mode_table[MODE_COUNT];

// The lines a mode shows.
constexpr uint16_t mode_lines(const ModeEntry& entry) {
    return static_cast<uint16_t>(entry.last_line + 1);
}

// The 6845 (register, value) pairs of one mode, written in table order.
struct CrtcTable {
    uint16_t count;
    uint8_t pairs[8][2];
};

extern const CrtcTable* const crtc_tables[MODE_COUNT];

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

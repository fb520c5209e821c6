// The line store: one buffer per picture row, spilled to raster.tmp when the
// heap runs out. Rows are lent with get_line and given back with return_line;
// the slots' flags are the store's own.
#pragma once

#include <cstdint>

namespace plax {

constexpr uint16_t SLOT_LOCKED = 1;    // lent: its buffer is not taken for another row
constexpr uint16_t SLOT_RESIDENT = 2;  // its buffer holds the row
constexpr uint16_t SLOT_SAVED = 4;     // its spill record holds the row as it is
constexpr uint16_t LINE_SLOT_COUNT = 481;
// Every row at or below the screen's last line shares this last slot: never
// shown, never redrawn.
constexpr uint16_t SCRATCH_ROW = LINE_SLOT_COUNT - 1;
static_assert(SCRATCH_ROW == 480, "one slot per line of the tallest screen, then the scratch row");

struct LineSlot {
    uint8_t* buffer = nullptr;
    uint16_t flags = 0;
};

struct LineStore {
    LineSlot slots[LINE_SLOT_COUNT];
    int spill_fd = -1;
};

extern const LineStore& line_store;
extern const char SPILL_FILE_NAME[];  // "raster.tmp"

// Bytes of every row buffer: 640 at program start; from an image on, by the
// logical screen's width (line_length_for).
extern const uint16_t& line_length;
constexpr uint16_t LINE_LENGTH_AT_START = 640;

// 320 for a screen at most 320 wide, 640 up to 640, else the width itself.
constexpr uint16_t line_length_for(uint16_t screen_width) {
    return screen_width <= 320 ? 320 : screen_width <= 640 ? 640 : screen_width;
}
void set_line_length(uint16_t screen_width);  // line_length_for(screen_width)

void open_line_store();
void close_line_store();  // safe to call when the store is not open

// Lends the row of store_index (SCRATCH_ROW past the last): its buffer holds
// the row, and stays its own until the row is given back.
const LineSlot* get_line(uint16_t store_index);

enum class RowChange : uint8_t { unchanged, changed };
// Gives a lent row back. A changed row's spill record is out of date, so it is
// written again before its buffer goes to another row; a row only shown keeps
// its record. Giving back a row that is not lent changes nothing more.
void return_line(const LineSlot* slot, RowChange change);

void reset_line_store_state();

}  // namespace plax

// Pixel output and row sequencing: decoded strings into picture rows.
#pragma once

#include <cstdint>

#include "display/video_mode.h"
#include "records/gif_records.h"

namespace plax {

struct LineSlot;

struct RowCursor {
    uint16_t row = 0;  // stops at 65535 rather than wrapping onto the screen's top
    uint16_t x = 0;    // stops at 65535 likewise; columns >= line_length are not stored
    uint16_t step = 1;
    uint16_t pass = 0;               // stops at 4, after the last pass
    const LineSlot* slot = nullptr;  // lent by the line store
    uint8_t* out = nullptr;          // slot's buffer + x, but never past the buffer's end
};

extern const RowCursor& row_cursor;

// The rest of an image that is not interlaced is dropped once its rows are
// below the screen: no later pass comes back up.
inline bool rows_dropped() {
    return !interlaced(image_descriptor) && below_screen(row_cursor.row);
}

void begin_image_rows();
// A string the decoder expanded, n pixels from last_first[n - 1] (its first)
// down to last_first[0] (its last), placed from the cursor on: into the row
// being filled up to its end, the rest row by row into the next ones.
void emit_reversed(const uint8_t* last_first, uint16_t n);
// Releases the slot the cursor keeps locked after an image's last pixel.
void end_image_rows();

void reset_rows_state();

}  // namespace plax

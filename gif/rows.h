// Pixel output and row sequencing: decoded strings into picture rows.
#pragma once

#include <cstdint>

namespace plax {

struct LineSlot;

struct RowCursor {
    uint16_t row = 0;
    uint16_t x = 0;
    uint16_t step = 1;
    uint16_t pass = 0;
    LineSlot* slot = nullptr;
    uint8_t* out = nullptr;
};

constexpr uint16_t SCRATCH_ROW = 480;

extern RowCursor row_cursor;
extern uint16_t line_length;  // 640 at program start

void begin_image_rows();
void emit_code(uint16_t code);
// Releases the slot the cursor keeps locked after an image's last pixel.
void end_image_rows();

void reset_rows_state();

}  // namespace plax

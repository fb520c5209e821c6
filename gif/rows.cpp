// Pixel output and row sequencing: each code's string goes straight into the
// buffer of the row being filled; a full row is shown at once, released in the
// line store, and the next row of the image's pass is fetched.
#include "gif/rows.h"

#include <algorithm>
#include <cstring>

#include "display/row_display.h"
#include "display/video_mode.h"
#include "gif/row_output.h"
#include "platform/platform.h"
#include "records/gif_records.h"
#include "records/settings.h"
#include "store/line_store.h"

namespace plax {

namespace {

RowCursor cursor;

// The four passes of an interlaced image: first row (from the image's top) and step.
constexpr uint8_t PASS_START[4] = {0, 4, 2, 1};
constexpr uint8_t PASS_STEP[4] = {8, 8, 4, 2};
constexpr uint16_t LAST_PASS = 4;

struct RowsState {
    // Pixels still to come in the row being filled: rows are counted by
    // pixels, not by x, so that an image reaching past column 65535 still ends
    // its rows. Width 0 takes one pixel per row, as x >= left + 0 would.
    uint16_t row_remaining;
    // Pixels were stored in the row since the cursor was placed in it: the row
    // goes back to the line store as changed even when an image ends inside it.
    bool row_changed;
    // What a row's end reads, fixed from begin_image_rows to the image's end
    // (the image, the screen and the settings do not change inside an image):
    // taken once, so that a row's end loads them from one place.
    uint16_t width;   // pixels a row: the image's width, 1 for width 0
    uint16_t length;  // line_length
    uint32_t bottom;  // the image's top + height
    bool doubled;     // each row shown on two screen lines
    bool one_buffer;  // quick mode: one buffer serves every row
};
RowsState rows_state;

uint16_t saturate16(uint32_t value) {
    return value > 0xFFFF ? 0xFFFF : uint16_t(value);
}

uint16_t store_index(uint16_t row) {
    return below_screen(row) ? SCRATCH_ROW : row;
}

uint16_t row_width() {
    return image_descriptor.width == 0 ? 1 : image_descriptor.width;
}

// out points at x in the buffer while x is inside it, else at the buffer's end.
void place_out() {
    rows_state.row_changed = false;
    cursor.out = cursor.slot->buffer + std::min(cursor.x, rows_state.length);
}

void complete_row() {
    RowCursor& c = cursor;
    const RowsState& r = rows_state;
    uint8_t* buffer = c.slot->buffer;
    if (r.doubled) {
        show_row(buffer, r.length, saturate16(2u * c.row));
        show_row(buffer, r.length, saturate16(2u * c.row + 1));
    } else {
        show_row(buffer, r.length, c.row);
    }
    c.x = image_descriptor.left;
    rows_state.row_remaining = r.width;
    // In quick mode the row is given back but its buffer serves the next one.
    return_line(c.slot, RowChange::changed);
    c.row = saturate16(uint32_t{c.row} + c.step);
    // The pass changes for images that are not interlaced too: it shows only
    // when the data hold more than width x height pixels.
    while (c.row >= r.bottom && c.pass < LAST_PASS) {
        c.pass = static_cast<uint16_t>(c.pass + 1);
        if (c.pass < LAST_PASS) {
            c.row = saturate16(uint32_t{image_descriptor.top} + PASS_START[c.pass]);
            c.step = PASS_STEP[c.pass];
        }
    }
    // In quick mode one buffer serves every row and no row is kept.
    if (!r.one_buffer) c.slot = get_line(store_index(c.row));
    place_out();
}

}  // namespace

const RowCursor& row_cursor = cursor;

void begin_image_rows() {
    RowCursor& c = cursor;
    const ImageDescriptor& image = image_descriptor;
    // The previous image's cursor keeps its next row locked; let it go.
    end_image_rows();
    set_line_length(screen_descriptor.width);
    c.row = image.top;
    c.x = image.left;
    c.step = interlaced(image) ? PASS_STEP[0] : 1;
    c.pass = 0;
    rows_state.width = row_width();
    rows_state.length = line_length;
    rows_state.bottom = uint32_t{image.top} + image.height;
    rows_state.doubled = rows_doubled(screen_descriptor.height, screen_info.lines);
    rows_state.one_buffer = settings.quick != 0;
    rows_state.row_remaining = rows_state.width;
    // Every row above the image, and its first row, become resident before
    // decoding. All rows at or below the screen's line count share one slot,
    // so fetching it once stands for all of them.
    const uint32_t last = std::min<uint32_t>(image.top, screen_info.lines);
    // The image's first row is fetched last, so it is still resident when it
    // is lent again for the cursor.
    for (uint32_t r = 0; r <= last; ++r)
        return_line(get_line(store_index(static_cast<uint16_t>(r))), RowChange::unchanged);
    c.slot = get_line(store_index(image.top));
    place_out();
    out_write("\n", 1);
}

void end_image_rows() {
    if (cursor.slot == nullptr) return;
    // A row still lent that the image ended inside has changed. In quick mode
    // the slot went back at the first completion, which marked it changed.
    const bool lent = (cursor.slot->flags & SLOT_LOCKED) != 0;
    return_line(cursor.slot,
                lent && rows_state.row_changed ? RowChange::changed : RowChange::unchanged);
}

namespace {

// Places a string of n pixels (last pixel first when reversed) from the
// cursor on (emit_reversed).
template <bool REVERSED>
void place_pixels(const uint8_t* pixels, uint16_t n) {
    RowCursor& c = cursor;
    while (n > 0) {
        uint16_t take = std::min(n, rows_state.row_remaining);
        // Columns at or beyond line_length are dropped.
        const uint16_t length = rows_state.length;
        uint16_t stored = c.x < length ? std::min<uint16_t>(take, length - c.x) : 0;
        uint8_t* out = c.out;
        if constexpr (REVERSED) {
            for (uint16_t i = 0; i < stored; ++i) out[i] = pixels[n - 1 - i];
        } else {
            std::memcpy(out, pixels, stored);
            pixels += take;
        }
        c.out = out + stored;
        rows_state.row_changed = rows_state.row_changed || stored > 0;
        c.x = saturate16(uint32_t{c.x} + take);
        n = static_cast<uint16_t>(n - take);
        rows_state.row_remaining = static_cast<uint16_t>(rows_state.row_remaining - take);
        if (rows_state.row_remaining == 0) complete_row();
    }
}

}  // namespace

void emit_reversed(const uint8_t* last_first, uint16_t n) {
    if (rows_dropped()) return;
    place_pixels<true>(last_first, n);
}

uint16_t run_room() {
    return rows_dropped() ? 0 : rows_state.row_remaining;
}

uint16_t emit_pixels(const uint8_t* pixels, uint16_t n) {
    if (!rows_dropped()) place_pixels<false>(pixels, n);
    return run_room();
}

void reset_rows_state() {
    cursor = RowCursor{};
    rows_state = RowsState{};
}

}  // namespace plax

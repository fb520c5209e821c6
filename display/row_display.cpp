// Row display: the only code that writes the video planes. Each output pixel
// takes its bit from the pattern byte of its colour, tile row and plane.
#include "display/row_display.h"

#include "display/patterns.h"
#include "display/video_mode.h"
#include "platform/platform.h"
#include "records/gif_records.h"

namespace plax {

namespace {

// The planes show_row draws.
int planes_drawn() {
    return plane_count < 0 ? 0 : plane_count > 3 ? 3 : plane_count;
}

}  // namespace

uint32_t build_up_plane_stores() {
    const uint16_t height = screen_descriptor.height;
    const uint16_t lines = screen_info.lines;
    // Nothing is drawn beyond the screen's last line.
    uint32_t drawn = rows_doubled(height, lines) ? 2u * height : (height < lines ? height : lines);
    return drawn * (SCREEN_LINE_PIXELS / 8) * static_cast<uint32_t>(planes_drawn());
}

namespace {

constexpr uint16_t PLANE_SEGMENTS[3] = {GREEN_PLANE_SEGMENT, RED_PLANE_SEGMENT, BLUE_PLANE_SEGMENT};
// A line's bytes in one plane: 640 pixels, eight a byte.
constexpr uint16_t SCREEN_LINE_BYTES = SCREEN_LINE_PIXELS / 8;
static_assert(SCREEN_LINE_BYTES * 8 == SCREEN_LINE_PIXELS && SCREEN_LINE_BYTES <= PLANE_LINE_BYTES);

}  // namespace

void show_row(const uint8_t* line, uint16_t width, uint16_t row) {
    if (below_screen(row)) return;
    port_out(VIDEO_CONTROL_PORT, VIDEO_CONTROL_DRAW);

    // A width of 32768 or more is a wide line, never a narrow one to double.
    const bool doubled = columns_doubled(width);
    uint32_t output_width = doubled ? 2u * width : width;
    if (output_width > SCREEN_LINE_PIXELS) output_width = SCREEN_LINE_PIXELS;

    const uint16_t line_offset = static_cast<uint16_t>(row * PLANE_LINE_BYTES);
    const unsigned tile_row = row & 7u;
    const int planes = planes_drawn();

    // Whole plane bytes are built eight output pixels at a time, each pixel's
    // bit masked out of its pattern byte; only a last partial byte goes pixel
    // by pixel. A plane's bytes of the line go to the platform in one call.
    const uint32_t whole_bytes = output_width / 8;
    const uint32_t line_bytes = (output_width + 7) / 8;
    if (line_bytes == 0) return;
    for (int p = 0; p < planes; ++p) {
        const uint8_t* pattern = plane_patterns[tile_row][p];
        uint8_t bytes[SCREEN_LINE_BYTES];
        const uint8_t* source = line;
        if (doubled) {
            // Source pixel k covers output pixels 2k and 2k + 1.
            for (uint32_t i = 0; i < whole_bytes; ++i, source += 4) {
                bytes[i] =
                    static_cast<uint8_t>((pattern[source[0]] & 0xC0) | (pattern[source[1]] & 0x30) |
                                         (pattern[source[2]] & 0x0C) | (pattern[source[3]] & 0x03));
            }
        } else {
            for (uint32_t i = 0; i < whole_bytes; ++i, source += 8) {
                bytes[i] =
                    static_cast<uint8_t>((pattern[source[0]] & 0x80) | (pattern[source[1]] & 0x40) |
                                         (pattern[source[2]] & 0x20) | (pattern[source[3]] & 0x10) |
                                         (pattern[source[4]] & 0x08) | (pattern[source[5]] & 0x04) |
                                         (pattern[source[6]] & 0x02) | (pattern[source[7]] & 0x01));
            }
        }
        // A last partial byte still shows its pixels; the rest of it is black.
        if (whole_bytes < line_bytes) {
            uint8_t mask = 0x80;
            uint8_t bits = 0;
            for (uint32_t x = whole_bytes * 8; x < output_width; ++x, mask >>= 1)
                bits |= pattern[line[doubled ? x / 2 : x]] & mask;
            bytes[whole_bytes] = bits;
        }
        plane_write_line(PLANE_SEGMENTS[p], line_offset, bytes, static_cast<uint16_t>(line_bytes));
    }
}

}  // namespace plax

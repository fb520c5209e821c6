/*
 * Turns the three colour planes into pixels. render_frame derives the geometry from the CRTC
 * registers, builds the palette and has render_line fill each screen line with plane mixes.
 * Colours enter only when frame_rgb looks those mixes up in the frame's palette. No state is kept
 * between calls; the one shared object is a constant lookup table built at compile time.
 */
#include "z100/video.h"

#include <bit>
#include <cstring>

namespace z100 {

uint16_t line_offset(uint16_t y, uint16_t scan_lines_per_row) {
    // Wraps like the 16 address lines of the plane window.
    uint32_t offset = static_cast<uint32_t>(y / scan_lines_per_row) * BYTES_PER_CHARACTER_ROW +
                      static_cast<uint32_t>(y % scan_lines_per_row) * BYTES_PER_SCAN_LINE;
    // With one scan line per row, y = 32 gives 32 * 2048 = 65536, which wraps to 0. The divisions
    // above need a row height of at least 1.
    return static_cast<uint16_t>(offset & 0xFFFF);
}

Palette palette_for(const DisplaySetup& setup) {
    Palette palette{};
    for (unsigned bits = 0; bits < PLANE_MIXES; ++bits) {
        unsigned green = bits & 1, red = (bits >> 1) & 1, blue = (bits >> 2) & 1;
        std::array<uint8_t, 3>& out = palette[bits];
        // Tested first, so the monitor setting has no effect on this display.
        if (setup.monochrome_display) {
            uint8_t level = green ? 255 : 0;
            out = {level, level, level};
        } else if (setup.monitor == Monitor::mono) {
            // The weights give eight distinct greys: blue alone 255 / 7 = 36, red 72, green 145,
            // all three 255.
            uint8_t level = static_cast<uint8_t>((4 * green + 2 * red + blue) * 255 / 7);
            out = {level, level, level};
        } else {
            out = {static_cast<uint8_t>(red * 255), static_cast<uint8_t>(green * 255),
                   static_cast<uint8_t>(blue * 255)};
        }
    }
    return palette;
}

std::vector<uint8_t> frame_rgb(const Frame& frame) {
    std::vector<uint8_t> rgb(frame.pixels.size() * 3);
    uint8_t* out = rgb.data();
    for (uint8_t mix : frame.pixels) {
        // The index is not checked, so each mix must be below PLANE_MIXES.
        const std::array<uint8_t, 3>& colour = frame.palette[mix];
        *out++ = colour[0];
        *out++ = colour[1];
        *out++ = colour[2];
    }
    return rgb;
}

namespace {

// SPREAD[b] holds the eight bits of plane byte b as eight bytes, 0 or 1, in
// screen order: its first byte in memory is bit 7, the leftmost pixel. A
// line's eight pixels of a column are then three lookups and two shifts.
constexpr std::array<uint64_t, 256> make_spread() {
    // Byte 0x81 becomes 0x0100000000000001: bit 7 lands in the lowest byte, bit 0 in the highest.
    std::array<uint64_t, 256> spread{};
    for (unsigned byte = 0; byte < 256; ++byte)
        for (unsigned pixel = 0; pixel < 8; ++pixel)
            spread[byte] |= static_cast<uint64_t>((byte >> (7 - pixel)) & 1) << (8 * pixel);
    return spread;
}
constexpr std::array<uint64_t, 256> SPREAD = make_spread();
static_assert(std::endian::native == std::endian::little, "SPREAD's bytes are in memory order");
static_assert(GREEN == 0 && RED == 1 && BLUE == 2, "a mix is blue << 2 | red << 1 | green");

}  // namespace

void render_line(const Geometry& geometry, const Planes& planes, uint16_t y, uint8_t* mixes) {
    uint16_t offset = line_offset(y, geometry.scan_lines_per_row);
    for (uint16_t column = 0; column < SCREEN_WIDTH / 8; ++column) {
        uint16_t at = static_cast<uint16_t>(offset + column);  // wraps in the window
        // Each spread byte is 0 or 1, so shifting by 1 or 2 cannot spill into the neighbouring
        // pixel.
        uint64_t eight = SPREAD[planes.bytes[GREEN][at]] | SPREAD[planes.bytes[RED][at]] << 1 |
                         SPREAD[planes.bytes[BLUE][at]] << 2;
        // Copying bytes puts no alignment demand on the output pointer.
        std::memcpy(mixes, &eight, sizeof eight);
        mixes += sizeof eight;
    }
}

Frame render_frame(const std::array<uint8_t, CRTC_REGISTER_COUNT>& registers, const Planes& planes,
                   const DisplaySetup& setup) {
    Geometry geometry = derive_geometry(registers);
    Frame frame;
    frame.height = geometry.lines;
    frame.palette = palette_for(setup);
    frame.pixels.resize(static_cast<size_t>(frame.width) * frame.height);
    // With zero lines the loop is skipped, so the empty pixel vector is not indexed.
    for (uint16_t y = 0; y < frame.height; ++y)
        render_line(geometry, planes, y, &frame.pixels[static_cast<size_t>(y) * frame.width]);
    return frame;
}

}  // namespace z100

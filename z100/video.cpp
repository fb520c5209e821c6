#include "z100/video.h"

namespace z100 {

uint16_t line_offset(uint16_t y, uint16_t scan_lines_per_row) {
    // Wraps like the 16 address lines of the plane window.
    uint32_t offset = static_cast<uint32_t>(y / scan_lines_per_row) * BYTES_PER_CHARACTER_ROW +
                      static_cast<uint32_t>(y % scan_lines_per_row) * BYTES_PER_SCAN_LINE;
    return static_cast<uint16_t>(offset & 0xFFFF);
}

std::array<Colour, 8> monitor_colours(const DisplaySetup& setup) {
    std::array<Colour, 8> colours{};
    for (unsigned bits = 0; bits < 8; ++bits) {
        unsigned green = bits & 1, red = (bits >> 1) & 1, blue = (bits >> 2) & 1;
        Colour& out = colours[bits];
        if (setup.monochrome_display) {
            uint8_t level = green ? 255 : 0;
            out = {level, level, level};
        } else if (setup.monitor == Monitor::mono) {
            uint8_t level = static_cast<uint8_t>((4 * green + 2 * red + blue) * 255 / 7);
            out = {level, level, level};
        } else {
            out = {static_cast<uint8_t>(red * 255), static_cast<uint8_t>(green * 255),
                   static_cast<uint8_t>(blue * 255)};
        }
    }
    return colours;
}

Frame render_frame(const std::array<uint8_t, CRTC_REGISTER_COUNT>& registers, const Planes& planes,
                   const DisplaySetup& setup) {
    Geometry geometry = derive_geometry(registers);
    std::array<Colour, 8> colours = monitor_colours(setup);
    Frame frame;
    frame.height = geometry.lines;
    frame.rgb.resize(static_cast<size_t>(frame.width) * frame.height * 3);
    uint8_t* out = frame.rgb.data();
    for (uint16_t y = 0; y < frame.height; ++y) {
        uint16_t offset = line_offset(y, geometry.scan_lines_per_row);
        for (uint16_t column = 0; column < SCREEN_WIDTH / 8; ++column) {
            uint16_t at = static_cast<uint16_t>(offset + column);  // wraps in the window
            uint8_t green = planes.bytes[GREEN][at];
            uint8_t red = planes.bytes[RED][at];
            uint8_t blue = planes.bytes[BLUE][at];
            for (int bit = 7; bit >= 0; --bit) {
                unsigned index =
                    ((green >> bit) & 1) | (((red >> bit) & 1) << 1) | (((blue >> bit) & 1) << 2);
                const Colour& colour = colours[index];
                *out++ = colour[0];
                *out++ = colour[1];
                *out++ = colour[2];
            }
        }
    }
    return frame;
}

}  // namespace z100

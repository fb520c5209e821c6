// The Z-100's video memory and what the monitor makes of it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "z100/crtc6845.h"

namespace z100 {

constexpr uint32_t PLANE_BYTES = 65536;
constexpr uint16_t SCREEN_WIDTH = 640;
constexpr uint16_t BYTES_PER_SCAN_LINE = 128;       // 80 shown, 48 never displayed
constexpr uint16_t BYTES_PER_CHARACTER_ROW = 2048;  // 16 scan-line slots

enum Plane { GREEN = 0, RED = 1, BLUE = 2 };

// Where each plane sits in the 20-bit address space.
constexpr uint32_t GREEN_PLANE_BASE = 0xE0000;
constexpr uint32_t RED_PLANE_BASE = 0xD0000;
constexpr uint32_t BLUE_PLANE_BASE = 0xC0000;

// Three 64 KiB planes, indexed by Plane; zero at power-on.
struct Planes {
    std::array<std::array<uint8_t, PLANE_BYTES>, 3> bytes{};
};

// Which plane byte starts screen line y, for a screen of S scan lines per
// character row: row (y / S) at 2048 bytes a row, scan line (y % S) at 128 bytes
// a line, within the 64 KiB window.
uint16_t line_offset(uint16_t y, uint16_t scan_lines_per_row);

enum class Monitor {
    colour,  // red, green and blue guns at full or zero intensity
    mono,    // a monochrome monitor on colour hardware: the planes mix to grey
};

// What is connected: colour hardware with one of the two monitors, or the
// monochrome display, which shows only the green plane, lit pixels white.
struct DisplaySetup {
    Monitor monitor = Monitor::colour;
    bool monochrome_display = false;
};

// The colour the monitor gives each of the eight plane mixes, indexed by
// blue << 2 | red << 1 | green.
constexpr int PLANE_MIXES = 8;
using Palette = std::array<std::array<uint8_t, 3>, PLANE_MIXES>;  // R, G, B

Palette palette_for(const DisplaySetup& setup);

// What the monitor shows: width x height pixels, row after row, each the plane
// mix lit there (an index into `palette`). The screen has no more colours than
// these eight, so screenshots are written as indexed pictures.
struct Frame {
    uint16_t width = SCREEN_WIDTH;
    uint16_t height = 0;
    Palette palette{};
    std::vector<uint8_t> pixels;  // each below PLANE_MIXES
};

// The frame's colours, three bytes (R, G, B) a pixel, row after row.
std::vector<uint8_t> frame_rgb(const Frame& frame);

// Screen line `y` (below geometry.lines) as SCREEN_WIDTH plane mixes.
void render_line(const Geometry& geometry, const Planes& planes, uint16_t y, uint8_t* mixes);

// The picture the monitor shows for these registers and planes. A pure function,
// so a screenshot and a window show the same thing.
Frame render_frame(const std::array<uint8_t, CRTC_REGISTER_COUNT>& registers, const Planes& planes,
                   const DisplaySetup& setup);

}  // namespace z100

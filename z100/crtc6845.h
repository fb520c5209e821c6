// The 6845 CRT controller as the Z-100 wires it: an index register behind port
// DCh and eighteen registers behind port DDh, each as wide as on the chip. What
// the monitor shows is derived from the registers alone and recomputed whenever
// one of them changes; the controller knows nothing of the video planes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace z100 {

// The registers by number, named after what they hold (as MAME's mc6845 names
// them).
enum CrtcRegister : uint8_t {
    CRTC_HORIZONTAL_TOTAL = 0,
    CRTC_HORIZONTAL_DISPLAYED = 1,
    CRTC_HORIZONTAL_SYNC_POSITION = 2,
    CRTC_SYNC_WIDTH = 3,
    CRTC_VERTICAL_TOTAL = 4,
    CRTC_VERTICAL_TOTAL_ADJUST = 5,
    CRTC_VERTICAL_DISPLAYED = 6,
    CRTC_VERTICAL_SYNC_POSITION = 7,
    CRTC_INTERLACE_MODE = 8,
    CRTC_MAX_SCAN_LINE_ADDRESS = 9,
    CRTC_CURSOR_START = 10,
    CRTC_CURSOR_END = 11,
    CRTC_START_ADDRESS_HIGH = 12,
    CRTC_START_ADDRESS_LOW = 13,
    CRTC_CURSOR_HIGH = 14,
    CRTC_CURSOR_LOW = 15,
    CRTC_LIGHT_PEN_HIGH = 16,
    CRTC_LIGHT_PEN_LOW = 17,
};

constexpr int CRTC_REGISTER_COUNT = CRTC_LIGHT_PEN_LOW + 1;

// Bits each register holds, in register order; the rest read back as 0.
constexpr std::array<uint8_t, CRTC_REGISTER_COUNT> CRTC_REGISTER_MASK = {
    0xFF,  // horizontal total
    0xFF,  // horizontal displayed
    0xFF,  // horizontal sync position
    0x0F,  // sync width
    0x7F,  // vertical total
    0x1F,  // vertical total adjust
    0x7F,  // vertical displayed
    0x7F,  // vertical sync position
    0x03,  // interlace mode
    0x1F,  // maximum scan line address
    0x7F,  // cursor start (and blink mode)
    0x1F,  // cursor end
    0x3F,  // start address high
    0xFF,  // start address low
    0x3F,  // cursor high
    0xFF,  // cursor low
    0x3F,  // light pen high (read only)
    0xFF,  // light pen low (read only)
};

// The registers as the machine powers on: 25 rows of 9 scan lines, 80
// characters of 8 pixels, not interlaced (225 lines of text).
constexpr std::array<uint8_t, CRTC_REGISTER_COUNT> CRTC_POWER_ON = {
    0x6F, 0x50, 0x58, 0x0A, 0x1B, 0x06, 0x19, 0x1A, 0x00,
    0x08, 0x47, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};

// The interlace mode's bits 0 and 1 both set: interlace sync and video, where
// each field scans every other line of a character row and the maximum scan
// line address counts one line fewer.
constexpr uint8_t CRTC_INTERLACE_SYNC_AND_VIDEO = 0x03;

// The screen the registers describe.
struct Geometry {
    uint16_t scan_lines_per_row = 0;  // S
    uint16_t rows = 0;                // vertical displayed: character rows
    uint16_t lines = 0;               // rows x S screen lines
    bool interlaced = false;
};

Geometry derive_geometry(const std::array<uint8_t, CRTC_REGISTER_COUNT>& registers);

class Crtc6845 {
  public:
    Crtc6845() { power_on(); }
    void power_on();

    void select(uint8_t index) { index_ = index & 0x1F; }  // port DCh
    void write(uint8_t value);                             // port DDh
    uint8_t read() const;                                  // port DDh

    uint8_t selected() const { return index_; }
    uint8_t reg(int n) const { return registers_.at(static_cast<size_t>(n)); }
    const std::array<uint8_t, CRTC_REGISTER_COUNT>& registers() const { return registers_; }
    const Geometry& geometry() const { return geometry_; }

  private:
    uint8_t index_ = 0;
    std::array<uint8_t, CRTC_REGISTER_COUNT> registers_{};
    Geometry geometry_;
};

}  // namespace z100

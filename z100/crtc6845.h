// The 6845 CRT controller as the Z-100 wires it: an index register behind port
// DCh and eighteen registers behind port DDh, each as wide as on the chip. What
// the monitor shows is derived from the registers alone and recomputed whenever
// one of them changes; the controller knows nothing of the video planes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace z100 {

constexpr int CRTC_REGISTER_COUNT = 18;

// Bits each register holds; the rest read back as 0.
constexpr std::array<uint8_t, CRTC_REGISTER_COUNT> CRTC_REGISTER_MASK = {
    0xFF,  // R0 horizontal total
    0xFF,  // R1 horizontal displayed
    0xFF,  // R2 horizontal sync position
    0x0F,  // R3 sync width
    0x7F,  // R4 vertical total
    0x1F,  // R5 vertical total adjust
    0x7F,  // R6 vertical displayed
    0x7F,  // R7 vertical sync position
    0x03,  // R8 interlace mode
    0x1F,  // R9 maximum scan line address
    0x7F,  // R10 cursor start (and blink mode)
    0x1F,  // R11 cursor end
    0x3F,  // R12 start address high
    0xFF,  // R13 start address low
    0x3F,  // R14 cursor high
    0xFF,  // R15 cursor low
    0x3F,  // R16 light pen high (read only)
    0xFF,  // R17 light pen low (read only)
};

// The registers as the machine powers on: 25 rows of 9 scan lines, 80
// characters of 8 pixels, not interlaced (225 lines of text).
constexpr std::array<uint8_t, CRTC_REGISTER_COUNT> CRTC_POWER_ON = {
    0x6F, 0x50, 0x58, 0x0A, 0x1B, 0x06, 0x19, 0x1A, 0x00,
    0x08, 0x47, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};

// R8 bits 0 and 1 both set: interlace sync and video, where each field scans
// every other line of a character row and R9 counts one line fewer.
constexpr uint8_t CRTC_INTERLACE_SYNC_AND_VIDEO = 0x03;

// The screen the registers describe.
struct Geometry {
    uint16_t scan_lines_per_row = 0;  // S
    uint16_t rows = 0;                // R6, character rows displayed
    uint16_t lines = 0;               // R6 x S screen lines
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

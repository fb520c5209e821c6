#include "z100/crtc6845.h"

namespace z100 {

Geometry derive_geometry(const std::array<uint8_t, CRTC_REGISTER_COUNT>& registers) {
    Geometry geometry;
    geometry.interlaced = (registers[CRTC_INTERLACE_MODE] & 0x03) == CRTC_INTERLACE_SYNC_AND_VIDEO;
    geometry.scan_lines_per_row = static_cast<uint16_t>(registers[CRTC_MAX_SCAN_LINE_ADDRESS] +
                                                        (geometry.interlaced ? 2 : 1));
    geometry.rows = registers[CRTC_VERTICAL_DISPLAYED];
    geometry.lines = static_cast<uint16_t>(geometry.rows * geometry.scan_lines_per_row);
    return geometry;
}

void Crtc6845::power_on() {
    index_ = 0;
    registers_ = CRTC_POWER_ON;
    geometry_ = derive_geometry(registers_);
}

void Crtc6845::write(uint8_t value) {
    // The light pen latches its two registers itself, and 18-31 do not exist.
    if (index_ >= CRTC_LIGHT_PEN_HIGH) return;
    registers_[index_] = value & CRTC_REGISTER_MASK[index_];
    geometry_ = derive_geometry(registers_);
}

uint8_t Crtc6845::read() const {
    // Only the cursor and light pen registers can be read back on the chip.
    if (index_ >= CRTC_CURSOR_HIGH && index_ < CRTC_REGISTER_COUNT) return registers_[index_];
    return 0;
}

}  // namespace z100

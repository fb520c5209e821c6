// Pictures the robustness tests are made of, written with the project's GIF
// writer.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/pictures.h"
#include "tools/gif_writer.h"

namespace robust_test {

inline uint8_t pattern_pixel(uint32_t x, uint32_t y) {
    return static_cast<uint8_t>(x * 3 + y * 7 + x * y / 64);
}

// A picture of 256 greys that hardly compresses: with a small heap its rows spill.
inline std::vector<uint8_t> large_picture(uint16_t width = 640, uint16_t height = 480,
                                          bool interlaced = false) {
    return test_support::single_image_picture(
        width, height, gif_writer::gray_table(256),
        [](int x, int y) { return pattern_pixel(uint32_t(x), uint32_t(y)); }, interlaced);
}

// 8 x 2 pixels, all white: fits in any heap that holds the input buffer and a row.
inline std::vector<uint8_t> small_picture() {
    return test_support::single_image_picture(8, 2, gif_writer::gray_table(2),
                                              [](int, int) { return 1; });
}

}  // namespace robust_test

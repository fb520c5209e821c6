// Pictures the robustness tests are made of, written with the project's GIF
// writer.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/gif_writer.h"

namespace robust_test {

inline uint8_t pattern_pixel(uint32_t x, uint32_t y) {
    return static_cast<uint8_t>(x * 3 + y * 7 + x * y / 64);
}

// A picture of 256 greys that hardly compresses: with a small heap its rows spill.
inline std::vector<uint8_t> large_picture(uint16_t width = 640, uint16_t height = 480,
                                          bool interlaced = false) {
    gif_writer::Gif gif{
        .width = width, .height = height, .global_table = gif_writer::gray_table(256)};
    gif_writer::Image image{.width = width, .height = height, .interlaced = interlaced};
    image.pixels.reserve(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) image.pixels.push_back(pattern_pixel(x, y));
    gif.blocks.push_back(image);
    return gif_writer::encode(gif);
}

// 8 x 2 pixels, all white: fits in any heap that holds the input buffer and a row.
inline std::vector<uint8_t> small_picture() {
    gif_writer::Gif gif{.width = 8, .height = 2, .global_table = gif_writer::gray_table(2)};
    gif_writer::Image image{.width = 8, .height = 2, .min_code_size = 2};
    image.pixels.assign(16, 1);
    gif.blocks.push_back(image);
    return gif_writer::encode(gif);
}

}  // namespace robust_test

// Large files for the load measurements, written with the project's GIF
// writer: an interlaced picture of any size, streamed to its file so that
// even 16384 x 16384 (256 MiB of pixels) needs little memory to make, and a
// file of many small images and extensions.
#pragma once

#include <cstdint>
#include <string>

namespace robust_test {

// Colour index of pixel (x, y) in the load pictures: diagonal bands of four
// colours, 32 pixels wide, the same at every size.
inline uint8_t band_pixel(uint32_t x, uint32_t y) {
    return static_cast<uint8_t>(((x >> 5) + (y >> 5)) & 3);
}

// An interlaced width x height picture of band_pixel, four colours, each row
// its own LZW run that starts with a clear code. Returns the file's size.
uint64_t write_interlaced_picture(const std::string& path, uint16_t width, uint16_t height);

// `count` images of 16 x 16 placed across a 640 x 480 screen, each after a
// graphic control extension and a comment, every other one with a local
// colour table. Returns the file's size.
uint64_t write_many_images(const std::string& path, uint32_t count);

}  // namespace robust_test

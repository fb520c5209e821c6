// The shared picture builder, on the project's GIF writer: a screen with a
// grey table and images placed on it (for fixtures of several images), and
// the common fixture, one image covering its logical screen.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "tools/gif_writer.h"

namespace test_support {

// The smallest code size that holds every index of a table of `colours`.
uint8_t code_size_for(size_t colours);

// A logical screen of width x height with a grey global table of
// `global_colours` (none when 0), no blocks yet.
gif_writer::Gif screen_picture(uint16_t width, uint16_t height, int global_colours);

// An image at (left, top) of width x height; index(x, y) gives each pixel.
gif_writer::Image placed_image(uint16_t left, uint16_t top, uint16_t width, uint16_t height,
                               uint8_t min_code_size, const std::function<int(int x, int y)>& index,
                               bool interlaced = false);

// A GIF of one image of width x height over a screen of that size, with
// `table` as its global colour table; index(x, y) gives each pixel.
std::vector<uint8_t> single_image_picture(uint16_t width, uint16_t height,
                                          const gif_writer::ColorTable& table,
                                          const std::function<int(int x, int y)>& index,
                                          bool interlaced = false);

}  // namespace test_support

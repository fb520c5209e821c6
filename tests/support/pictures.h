// The common fixture: one image covering its logical screen, written with the
// project's GIF writer.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "tools/gif_writer.h"

namespace test_support {

// The smallest code size that holds every index of a table of `colours`.
uint8_t code_size_for(size_t colours);

// A GIF of one image of width x height over a screen of that size, with
// `table` as its global colour table; index(x, y) gives each pixel.
std::vector<uint8_t> single_image_picture(uint16_t width, uint16_t height,
                                          const gif_writer::ColorTable& table,
                                          const std::function<int(int x, int y)>& index,
                                          bool interlaced = false);

}  // namespace test_support

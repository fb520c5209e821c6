/*
 * Builds a GIF in memory by asking a callback for each pixel, row by row from the top, and handing
 * the result to the GIF writer with a code size taken from the table.
 */
#include "tests/support/pictures.h"

namespace test_support {

// Starts at 2, the least GIF allows: 2 colours give 2, 5 give 3, 256 give 8.
uint8_t code_size_for(size_t colours) {
    uint8_t bits = 2;
    while ((size_t(1) << bits) < colours) ++bits;
    return bits;
}

std::vector<uint8_t> single_image_picture(uint16_t width, uint16_t height,
                                          const gif_writer::ColorTable& table,
                                          const std::function<int(int x, int y)>& index,
                                          bool interlaced) {
    std::vector<uint8_t> pixels(size_t(width) * height);
    // Each index is cut to a byte, so the callback should stay within 0 to 255.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[size_t(y) * width + x] = static_cast<uint8_t>(index(x, y));
    gif_writer::Gif gif{.width = width, .height = height, .global_table = table};
    gif.blocks.push_back(gif_writer::Image{.width = width,
                                           .height = height,
                                           .interlaced = interlaced,
                                           .min_code_size = code_size_for(table.colors.size()),
                                           .pixels = pixels});
    return gif_writer::encode(gif);
}

}  // namespace test_support

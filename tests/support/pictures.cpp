/*
 * Builds GIF fixtures from a function that gives a colour index per pixel: placed_image fills one
 * image, and single_image_picture puts one at the origin of a screen of equal size and encodes the
 * result to bytes.
 */
#include "tests/support/pictures.h"

namespace test_support {

// Starts at 2 bits, so tables of 0 to 4 colours all give 2; 5 colours give 3, since 4 < 5 but 8 is
// not.
uint8_t code_size_for(size_t colours) {
    uint8_t bits = 2;
    while ((size_t(1) << bits) < colours) ++bits;
    return bits;
}

gif_writer::Gif screen_picture(uint16_t width, uint16_t height, int global_colours) {
    gif_writer::Gif gif{.width = width, .height = height};
    if (global_colours > 0) gif.global_table = gif_writer::gray_table(global_colours);
    return gif;
}

gif_writer::Image placed_image(uint16_t left, uint16_t top, uint16_t width, uint16_t height,
                               uint8_t min_code_size, const std::function<int(int x, int y)>& index,
                               bool interlaced) {
    gif_writer::Image image{.left = left,
                            .top = top,
                            .width = width,
                            .height = height,
                            .interlaced = interlaced,
                            .min_code_size = min_code_size};
    // Pixels are stored row after row; an index outside 0-255 is cut to its low eight bits by the
    // cast below.
    image.pixels.resize(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.pixels[size_t(y) * width + x] = static_cast<uint8_t>(index(x, y));
    return image;
}

std::vector<uint8_t> single_image_picture(uint16_t width, uint16_t height,
                                          const gif_writer::ColorTable& table,
                                          const std::function<int(int x, int y)>& index,
                                          bool interlaced) {
    gif_writer::Gif gif{.width = width, .height = height, .global_table = table};
    // The code size follows from the table, so index must stay below the table's colour count.
    gif.blocks.push_back(
        placed_image(0, 0, width, height, code_size_for(table.colors.size()), index, interlaced));
    return gif_writer::encode(gif);
}

}  // namespace test_support

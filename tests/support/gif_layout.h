// Where the blocks of a GIF file lie: the logical screen and, per whole
// image, its descriptor and the offsets of its data sub-blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace test_support {

struct ImageLayout {
    uint16_t left = 0, top = 0, width = 0, height = 0;
    uint8_t packed = 0;
    uint8_t min_code_size = 0;
    std::vector<size_t> sub_blocks;  // file offset of each data sub-block's length byte
    size_t end = 0;                  // file offset just past the image's block terminator
    bool interlaced() const { return (packed & 0x40) != 0; }
};

struct GifLayout {
    uint16_t screen_width = 0, screen_height = 0;
    uint8_t background = 0;
    std::vector<ImageLayout> images;  // the whole ones, in file order
};

// Walks the blocks as far as they make sense; an image cut short is left out.
GifLayout read_layout(const std::vector<uint8_t>& bytes);

}  // namespace test_support

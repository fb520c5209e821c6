/*
 * Walks the GIF's blocks once from front to back with a single position, which the main loop and
 * the sub-block lambda both move. Every read is preceded by a size check, and a failed check ends
 * the walk with the images gathered so far.
 */
#include "tests/support/gif_layout.h"

namespace test_support {

GifLayout read_layout(const std::vector<uint8_t>& bytes) {
    GifLayout layout;
    const size_t size = bytes.size();
    auto u16 = [&](size_t at) { return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8); };
    if (size < 13) return layout;
    layout.screen_width = u16(6);
    layout.screen_height = u16(8);
    layout.background = bytes[11];
    size_t pos = 13;
    // The low three bits give the table size: 7 means 3 * (2 << 7) = 768 bytes, 0 means 6.
    if (bytes[10] & 0x80) pos += 3u * (2u << (bytes[10] & 7));
    // Sub-blocks from pos to their terminator; false when the file ends first.
    auto skip_sub_blocks = [&](std::vector<size_t>* offsets) {
        while (pos < size) {
            uint8_t length = bytes[pos];
            if (length == 0) {
                ++pos;
                return true;
            }
            // A block may end exactly at the end of the file; the loop then stops without a
            // terminator and the result is still false.
            if (pos + 1 + length > size) return false;
            if (offsets) offsets->push_back(pos);
            pos += 1 + size_t(length);
        }
        return false;
    };
    while (pos < size) {
        uint8_t introducer = bytes[pos++];
        if (introducer == 0x21) {
            if (pos >= size) break;
            ++pos;  // the label
            if (!skip_sub_blocks(nullptr)) break;
        } else if (introducer == 0x2C) {
            // Nine bytes of descriptor and at least one after them.
            if (pos + 10 > size) break;
            ImageLayout image;
            image.left = u16(pos);
            image.top = u16(pos + 2);
            image.width = u16(pos + 4);
            image.height = u16(pos + 6);
            image.packed = bytes[pos + 8];
            pos += 9;
            if (image.packed & 0x80) pos += 3u * (2u << (image.packed & 7));
            if (pos >= size) break;
            image.min_code_size = bytes[pos++];
            if (!skip_sub_blocks(&image.sub_blocks)) break;
            image.end = pos;
            layout.images.push_back(std::move(image));
        } else {
            // The trailer or an unknown byte ends the walk.
            break;
        }
    }
    return layout;
}

}  // namespace test_support

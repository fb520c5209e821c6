#include "z100/frame_change.h"

#include <cassert>
#include <cstring>

namespace z100 {

Region changed_region(const Frame& before, const Frame& after) {
    if (before.width != after.width || before.height != after.height ||
        before.palette != after.palette)
        return Region{0, 0, after.width, after.height};
    const size_t row_bytes = after.width;
    auto row = [&](const Frame& frame, uint16_t y) { return frame.pixels.data() + y * row_bytes; };
    auto same_row = [&](uint16_t y) {
        return std::memcmp(row(before, y), row(after, y), row_bytes) == 0;
    };

    uint16_t top = 0;
    while (top < after.height && same_row(top)) ++top;
    if (top == after.height) return Region{};
    uint16_t bottom = after.height;  // one past the last changed row
    while (same_row(static_cast<uint16_t>(bottom - 1))) --bottom;

    // Each changed row can only widen the span found so far, so it is searched
    // outside that span only.
    uint16_t left = after.width, right = 0;  // right: one past the last changed pixel
    for (uint16_t y = top; y < bottom; ++y) {
        const uint8_t* a = row(before, y);
        const uint8_t* b = row(after, y);
        auto differs = [&](uint16_t x) { return a[x] != b[x]; };
        for (uint16_t x = 0; x < left; ++x) {
            if (differs(x)) {
                left = x;
                break;
            }
        }
        for (uint16_t x = after.width; x > right; --x) {
            if (differs(static_cast<uint16_t>(x - 1))) {
                right = x;
                break;
            }
        }
    }
    assert(left < right);  // row `top` differs somewhere
    return Region{left, top, static_cast<uint16_t>(right - left),
                  static_cast<uint16_t>(bottom - top)};
}

}  // namespace z100

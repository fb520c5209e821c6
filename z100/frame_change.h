// What changed on the screen between two frames of the monitor.
#pragma once

#include <cstdint>

#include "z100/video.h"

namespace z100 {

// A rectangle of pixels within a frame.
struct Region {
    uint16_t left = 0, top = 0, width = 0, height = 0;
    bool empty() const { return width == 0 || height == 0; }
    bool operator==(const Region&) const = default;
};

// The smallest rectangle that holds every pixel in which `after` differs from
// `before`: empty when they are the same, the whole of `after` when their
// sizes or palettes differ.
Region changed_region(const Frame& before, const Frame& after);

}  // namespace z100

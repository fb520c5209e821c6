// PNG files read back as RGB, for the tests of screenshots and saved screens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

struct RgbImage {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;  // three bytes a pixel, row after row
    bool operator==(const RgbImage&) const = default;
};

// 0 x 0 without pixels when the file is missing or not a whole PNG.
RgbImage read_png(const std::string& path);

// The number of colours in a PNG's palette: 0 when it has none (or is no PNG).
unsigned png_palette_colours(const std::string& path);

}  // namespace test_support

// Pictures the window tests compare: PNG files, captures of the window, and
// the check that a window shows a screen stretched to 4:3 with whole pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/png_reader.h"
#include "z100/layout.h"
#include "z100/video.h"
#include "z100/window.h"

namespace xvfb_support {

using Image = test_support::RgbImage;
using test_support::read_png;

inline Image from_frame(const z100::Frame& frame) {
    return {frame.width, frame.height, z100::frame_rgb(frame)};
}

// Each pixel of `image` as a zoom x zoom square.
inline Image zoomed(const Image& image, unsigned zoom) {
    Image result{image.width * zoom, image.height * zoom, {}};
    result.rgb.reserve(static_cast<size_t>(result.width) * result.height * 3);
    for (unsigned y = 0; y < result.height; ++y) {
        const uint8_t* row = &image.rgb[static_cast<size_t>(y / zoom) * image.width * 3];
        for (unsigned x = 0; x < result.width; ++x)
            result.rgb.insert(result.rgb.end(), row + (x / zoom) * 3, row + (x / zoom) * 3 + 3);
    }
    return result;
}

// The part of `image` inside `place`.
inline Image cropped(const Image& image, const z100::Rect& place) {
    Image result{static_cast<unsigned>(place.w), static_cast<unsigned>(place.h), {}};
    for (int y = place.y; y < place.y + place.h; ++y) {
        const uint8_t* row = &image.rgb[(static_cast<size_t>(y) * image.width + place.x) * 3];
        result.rgb.insert(result.rgb.end(), row, row + place.w * 3);
    }
    return result;
}

// Whether every pixel of `image` outside `place` is black.
inline bool black_around(const Image& image, const z100::Rect& place) {
    for (unsigned y = 0; y < image.height; ++y) {
        for (unsigned x = 0; x < image.width; ++x) {
            bool inside = static_cast<int>(x) >= place.x &&
                          static_cast<int>(x) < place.x + place.w &&
                          static_cast<int>(y) >= place.y && static_cast<int>(y) < place.y + place.h;
            const uint8_t* pixel = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
            if (!inside && (pixel[0] | pixel[1] | pixel[2]) != 0) return false;
        }
    }
    return true;
}

// The size of a PNG's palette: 0 when it has none (or is no PNG).
inline unsigned png_colours(const std::string& path) {
    return test_support::png_palette_colours(path);
}

// Why `shown` is not `screen` stretched to 4:3 with whole pixels, or empty
// when it is: each row of `shown` is one screen line scaled across, lines in
// order, none left out. Where the stretch is a whole number the lines must be
// exactly those a nearest-pixel scaler picks; otherwise a scaler may round a
// boundary either way, so the line above or below is accepted there.
inline std::string differs_from_stretched(const Image& shown, const Image& screen) {
    if (screen.height == 0 || screen.width != z100::SCREEN_WIDTH) return "no screen to compare";
    if (shown.width == 0 || shown.width % z100::PICTURE_WIDTH != 0)
        return "the window is " + std::to_string(shown.width) + " wide";
    unsigned zoom = shown.width / z100::PICTURE_WIDTH;
    if (shown.height != z100::PICTURE_HEIGHT * zoom)
        return "the window is " + std::to_string(shown.width) + " x " +
               std::to_string(shown.height) + ", not 4:3";
    unsigned lines = screen.height;
    bool whole = shown.height % lines == 0;
    auto row_matches = [&](unsigned y, unsigned source) {
        const uint8_t* out = &shown.rgb[static_cast<size_t>(y) * shown.width * 3];
        const uint8_t* in = &screen.rgb[static_cast<size_t>(source) * screen.width * 3];
        for (unsigned x = 0; x < shown.width; ++x) {
            if (std::memcmp(out + x * 3, in + (x / zoom) * 3, 3) != 0) return false;
        }
        return true;
    };
    int previous = -1;
    for (unsigned y = 0; y < shown.height; ++y) {
        int nearest = static_cast<int>((2 * y + 1) * lines / (2 * shown.height));
        int found = -1;
        for (int source : {nearest, nearest - 1, nearest + 1}) {
            if (source < 0 || source >= static_cast<int>(lines)) continue;
            if (source != nearest && whole) continue;
            if (row_matches(y, static_cast<unsigned>(source))) {
                found = source;
                break;
            }
        }
        if (found < 0)
            return "window row " + std::to_string(y) + " shows no screen line near " +
                   std::to_string(nearest) + " of " + std::to_string(lines);
        if (found != previous && found != previous + 1)
            return "window row " + std::to_string(y) + " shows line " + std::to_string(found) +
                   " after line " + std::to_string(previous);
        previous = found;
    }
    if (previous != static_cast<int>(lines) - 1)
        return "the last screen lines are not shown (the last is " + std::to_string(previous) + ")";
    return {};
}

}  // namespace xvfb_support

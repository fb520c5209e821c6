/*
 * Works out in whole numbers where the 4:3 picture lies and which screen line each of its rows
 * shows. four_by_three() copies row by row through line_shown(); the other two functions only size
 * and place the picture.
 */
#include "z100/layout.h"

#include <algorithm>
#include <cstring>

namespace z100 {

namespace {

constexpr int TITLE_BAR_ROOM = 48;  // what a window manager adds above the window

}  // namespace

Rect picture_rect(int area_width, int area_height) {
    if (area_width <= 0 || area_height <= 0) return {};
    Rect rect;
    // An area of 1920 x 1080 gives min(3, 2) = 2: a picture of 1280 x 960 at (320, 60).
    int zoom = std::min(area_width / PICTURE_WIDTH, area_height / PICTURE_HEIGHT);
    if (zoom >= 1) {
        rect.w = PICTURE_WIDTH * zoom;
        rect.h = PICTURE_HEIGHT * zoom;
    } else if (area_width * 3 <= area_height * 4) {
        rect.w = area_width;
        rect.h = area_width * 3 / 4;
    } else {
        // Wider than 4:3, so the height limits: 600 x 400 gives 533 x 400 at x = 33.
        rect.h = area_height;
        rect.w = area_height * 4 / 3;
    }
    rect.x = (area_width - rect.w) / 2;
    rect.y = (area_height - rect.h) / 2;
    return rect;
}

int default_zoom(int usable_width, int usable_height) {
    int zoom =
        std::min(usable_width / PICTURE_WIDTH, (usable_height - TITLE_BAR_ROOM) / PICTURE_HEIGHT);
    return std::max(zoom, 1);
}

uint16_t line_shown(uint16_t row, uint16_t lines) {
    // The screen line under the row's centre: (row + 1/2) * lines / 480.
    uint32_t line = (2u * row + 1u) * lines / (2u * PICTURE_HEIGHT);
    return static_cast<uint16_t>(std::min<uint32_t>(line, lines > 0 ? lines - 1u : 0u));
}

Frame four_by_three(const Frame& frame) {
    Frame picture;
    picture.width = frame.width;
    picture.palette = frame.palette;
    if (frame.height == 0) return picture;
    picture.height = PICTURE_HEIGHT;
    picture.pixels.resize(static_cast<size_t>(picture.width) * PICTURE_HEIGHT);
    const size_t row_bytes = frame.width;
    for (uint16_t row = 0; row < PICTURE_HEIGHT; ++row) {
        std::memcpy(&picture.pixels[row * row_bytes],
                    &frame.pixels[line_shown(row, frame.height) * row_bytes], row_bytes);
    }
    return picture;
}

}  // namespace z100

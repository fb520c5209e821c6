// Where the monitor's picture goes: the 4:3 picture every mode fills, its
// place in a window or on a whole screen, and the line of the screen each of
// its rows shows. Pure arithmetic, shared by the window and the screenshots so
// that both show the same pixels.
#pragma once

#include <cstdint>

#include "z100/video.h"

namespace z100 {

constexpr int PICTURE_WIDTH = 640;  // the 4:3 picture at zoom 1
constexpr int PICTURE_HEIGHT = 480;
static_assert(PICTURE_WIDTH == SCREEN_WIDTH, "the picture's columns are the screen's pixels");
static_assert(PICTURE_WIDTH * 3 == PICTURE_HEIGHT * 4, "the monitor's picture is 4:3");

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Rect&) const = default;
};

// The 4:3 picture inside a drawing area of this size: the largest whole
// multiple of 640 x 480 that fits, centred, or the largest 4:3 area when not
// even one does. Every mode fills it, so a 240- or 400-line screen is
// stretched to 4:3, never squeezed; what is left over (a whole screen that is
// not 4:3) stays black around it.
Rect picture_rect(int area_width, int area_height);
// The zoom a window opens at on a desktop of this usable size: the largest
// whole number whose picture fits with room for the window's title bar, at
// least 1.
int default_zoom(int usable_width, int usable_height);

// The screen line that row `row` (0 to 479) of the 4:3 picture shows, for a
// screen of `lines` lines: the nearest one, so a 240-line screen is
// line-doubled, a 480-line one shown as it is, and a 400-line one has every
// sixth line shown twice.
uint16_t line_shown(uint16_t row, uint16_t lines);

// How a screenshot lays the screen out: as the screen's own pixels (640 by the
// mode's lines), or as the monitor's 4:3 picture (640 x 480, whatever the mode).
enum class Aspect { native, four_by_three };

// The frame as the 4:3 picture shows it: 640 x 480, each row the screen line
// `line_shown` names, the same eight colours. A frame of no lines stays empty.
Frame four_by_three(const Frame& frame);

}  // namespace z100

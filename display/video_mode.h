// Video mode setup: the console's hardware query, the 6845 and the video ports.
#pragma once

#include <cstdint>

namespace plax {

struct ScreenInfo {
    uint16_t colors = 0;
    uint16_t lines = 0;
    uint16_t capacity = 0;
    uint16_t unit_height = 0;
    uint16_t lines_high = 0;
};

extern ScreenInfo screen_info;

void set_video_mode(uint16_t mode, ScreenInfo* info);

void reset_video_mode_state();

}  // namespace plax

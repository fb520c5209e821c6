// Stand-in until the real mode setup lands: a 480-line, 8-colour screen.
#include "display/video_mode.h"

namespace plax {

ScreenInfo screen_info;

void set_video_mode(uint16_t, ScreenInfo* info) {
    info->colors = 8;
    info->lines = 480;
    info->capacity = 1;
    info->unit_height = 18;
    info->lines_high = 1;
}

void reset_video_mode_state() { screen_info = ScreenInfo{}; }

}  // namespace plax

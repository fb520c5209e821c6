// The run's settings, set by the command line and (dither size, colour) by the
// viewing keys.
#pragma once

#include <cstdint>

namespace plax {

struct Settings {
    int16_t dither_size = 1;
    int16_t use_interlace = 1;
    int16_t color_monitor = 1;
    int16_t info_only = 0;
    int16_t quick = 0;
    int16_t single_plane = 0;
};

extern Settings settings;

}  // namespace plax

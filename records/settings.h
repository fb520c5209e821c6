// The run's settings: set by the command line's switches and (dither size,
// colour) by the viewing keys, both in app/; every layer may read them.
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

extern const Settings& settings;

// Written by app/ alone (and by tests setting up a run).
void set_settings(const Settings& changed);
// One field, e.g. change_setting(&Settings::quick, 1).
void change_setting(int16_t Settings::*field, int16_t value);
void reset_settings();

}  // namespace plax

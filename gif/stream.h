// The GIF stream parser and the picture report.
#pragma once

#include <cstdint>

namespace plax {

struct ScreenDescriptor {
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t packed = 0;
    uint8_t background = 0;
    uint8_t aspect = 0;
};

struct ImageDescriptor {
    uint16_t left = 0;
    uint16_t top = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t packed = 0;
};

struct ColorMap {
    uint16_t count = 0;
    uint8_t rgb[256][3] = {};
};

constexpr uint8_t IMAGE_INTERLACED = 0x40;

extern uint8_t signature[6];
extern ScreenDescriptor screen_descriptor;
extern ImageDescriptor image_descriptor;
extern ColorMap global_map;
extern ColorMap local_map;
extern uint8_t min_code_size;

void decode_stream();
void print_screen_report();
void read_extension();
void read_image();

void reset_stream_state();

}  // namespace plax

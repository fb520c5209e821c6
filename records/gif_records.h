// The records of the GIF being shown: its screen and image descriptors and its
// colour tables. The stream parser (gif/) fills them as it reads; every layer
// may read them.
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

inline bool interlaced(const ImageDescriptor& image) {
    return (image.packed & IMAGE_INTERLACED) != 0;
}

extern const ScreenDescriptor& screen_descriptor;
extern const ImageDescriptor& image_descriptor;
extern const ColorMap& global_map;
extern const ColorMap& local_map;

// The colour table in force: the image's own, else the global one.
inline const ColorMap& current_color_map() {
    return local_map.count != 0 ? local_map : global_map;
}

// Written by the stream parser alone (and by tests setting up a picture).
void set_screen_descriptor(const ScreenDescriptor& screen);
void set_image_descriptor(const ImageDescriptor& image);
// `count` entries, of which the first `bytes` bytes come from rgb and the rest
// are zero (a file cut inside its table).
void set_global_map(uint16_t count, const uint8_t* rgb, uint32_t bytes);
// `count` entries from rgb; 0 for an image without a table of its own.
void set_local_map(uint16_t count, const uint8_t* rgb);

void reset_gif_records();

}  // namespace plax

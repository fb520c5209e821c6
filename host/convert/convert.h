// Pictures of other kinds turned into a GIF that PLAX reads as it reads any:
// recognised by their first bytes, decoded by the library made for each kind,
// laid over black, scaled down to the screen and reduced to 256 colours, then
// written with giflib in memory. Colour profiles are ignored; an animation
// gives its first frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/picture_kind.h"

namespace host {

struct ConvertOptions {
    bool fit = true;  // scale down to fit 640 x 480 keeping proportions; false: keep the size
    // Refused before anything of that size is allocated: a header claiming
    // more pixels, or a decoding that needs more bytes.
    uint64_t max_pixels = uint64_t(1) << 28;
    uint64_t max_bytes = uint64_t(1) << 30;
};

struct Conversion {
    std::vector<uint8_t> gif;
    uint16_t width = 0, height = 0;
    int colours = 0;  // distinct colours in the GIF
    PictureKind kind = PictureKind::unknown;
};

// False with a one-line error (what the library said, or the size refused)
// for a damaged, cut, oversized or unknown picture, and for a GIF, which needs
// no conversion.
bool convert_to_gif(const std::vector<uint8_t>& bytes, const ConvertOptions& options,
                    Conversion& out, std::string& error);

}  // namespace host

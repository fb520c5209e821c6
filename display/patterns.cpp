// Stand-in until the colour patterns land.
#include "display/patterns.h"

#include <cstring>

namespace plax {

uint8_t plane_patterns[8][3][256];
int16_t plane_count = 3;

void build_plane_patterns(const ColorMap*, int16_t, int16_t) {}

void reset_patterns_state() {
    std::memset(plane_patterns, 0, sizeof plane_patterns);
    plane_count = 3;
}

}  // namespace plax

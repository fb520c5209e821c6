// Colour mapping: turns a colour table into per-plane ordered-dither patterns,
// so that drawing a pixel is one table look-up per plane.
#include "display/patterns.h"

#include <cstring>

#include "display/video_mode.h"
#include "records/gif_records.h"
#include "records/settings.h"

namespace plax {

namespace {

// Repeats a w x h tile (row-major) over the 8 x 8 square.
constexpr DitherMatrix tiled(int16_t size, int w, int h, const uint8_t (&tile)[64]) {
    DitherMatrix matrix{size, {}};
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) matrix.thresholds[r][c] = tile[(r % h) * w + c % w];
    return matrix;
}

// Cells past w x h stay zero and are never read, since tiled() takes r % h and c % w. A zero
// threshold would light its pixel even at level 0.
constexpr uint8_t TILE_1[64] = {1};
constexpr uint8_t TILE_2[64] = {1, 2, 2, 1};
constexpr uint8_t TILE_4[64] = {1, 3, 4, 2};
constexpr uint8_t TILE_8[64] = {1, 5, 3, 7, 4, 8, 2, 6};
constexpr uint8_t TILE_16[64] = {1, 9, 3, 11, 13, 5, 15, 7, 4, 12, 2, 10, 16, 8, 14, 6};
constexpr uint8_t TILE_32[64] = {
    1,  17, 9,  25, 3,  19, 11, 27,  //
    13, 29, 5,  21, 15, 31, 7,  23,  //
    4,  20, 12, 28, 2,  18, 10, 26,  //
    16, 32, 8,  24, 14, 30, 6,  22,
};
constexpr uint8_t TILE_64[64] = {
    1,  33, 9,  41, 3,  35, 11, 43,  //
    49, 17, 57, 25, 51, 19, 59, 27,  //
    13, 45, 5,  37, 15, 47, 7,  39,  //
    61, 29, 53, 21, 63, 31, 55, 23,  //
    4,  36, 12, 44, 2,  34, 10, 42,  //
    52, 20, 60, 28, 50, 18, 58, 26,  //
    16, 48, 8,  40, 14, 46, 6,  38,  //
    64, 32, 56, 24, 62, 30, 54, 22,
};

// Grey rendering's rows: 0 and 3 constant, 1 and 2 the current sub-level's
// pattern and its complement.
enum GreyStep : uint8_t { GREY_OFF = 0, GREY_PATTERN = 1, GREY_COMPLEMENT = 2, GREY_ON = 3 };

// Luminance 0..25500; fits 16 bits unsigned.
uint16_t luminance(const uint8_t rgb[3]) {
    // The weights add up to 100, so white gives 255 x 100 = 25500.
    return static_cast<uint16_t>(30u * rgb[0] + 59u * rgb[1] + 11u * rgb[2]);
}

// floor(Y * levels / 25501): 0..levels - 1, since white's Y is 25500.
uint16_t luminance_level(uint16_t y, uint16_t levels) {
    // Grey rendering at size 64 asks for 7 x 64 + 1 = 449 levels, and 25500 x 449 does not fit 16
    // bits, hence the 32-bit product.
    return static_cast<uint16_t>(static_cast<uint32_t>(y) * levels / 25501u);
}

}  // namespace

// Thresholds 1 to size occur equally often in the square, 64 / size times, so level k lights k /
// size of the pixels. Size 2 gets there with a 2 x 2 tile that holds 1 and 2 twice.
const DitherMatrix dither_matrices[DITHER_MATRIX_COUNT] = {
    tiled(1, 1, 1, TILE_1),   tiled(2, 2, 2, TILE_2),   tiled(4, 2, 2, TILE_4),
    tiled(8, 4, 2, TILE_8),   tiled(16, 4, 4, TILE_16), tiled(32, 8, 4, TILE_32),
    tiled(64, 8, 8, TILE_64),
};

// selector = 2 x (plane bit of grey q) + (plane bit of grey q + 1), with the
// plane bits of a grey number green 4, red 2, blue 1.
const uint8_t grey_plane_select[3][7] = {
    {0, 0, 0, 1, 3, 3, 3},
    {0, 1, 3, 2, 0, 1, 3},
    {1, 2, 1, 2, 1, 2, 1},
};

namespace {

struct PatternsState {
    PlanePatterns patterns;
    int16_t plane_count = 3;
};
PatternsState patterns_state;

}  // namespace

// Readers get const references to the one state object. It is changed in place, so they see a
// rebuild or a reset at once.
const PlanePatterns& plane_patterns = patterns_state.patterns;
const int16_t& plane_count = patterns_state.plane_count;

// Works out the patterns of all n + 1 dither levels first, then gives the colours theirs by
// look-up: by luminance for one plane, by component for colour, by steps between eight greys when
// color_flag is 0. It reads screen_info.colors, so the screen mode has to be set before.
void build_plane_patterns(const ColorMap* map, int16_t color_flag, int16_t dither_size) {
    const DitherMatrix* matrix = nullptr;
    for (const DitherMatrix& candidate : dither_matrices) {
        if (candidate.size == dither_size) {
            matrix = &candidate;
            break;
        }
    }
    if (matrix == nullptr) return;
    const uint16_t n = static_cast<uint16_t>(matrix->size);

    // Row r of level k, with the pixels lit whose threshold is at most k: level 0 is empty, level
    // n full. For size 4 and k = 2, row 0 has thresholds 1, 3, 1, 3... and becomes 0xAA; row 1 has
    // 4, 2, 4, 2... and becomes 0x55.
    uint8_t level_patterns[65][8];
    for (uint16_t k = 0; k <= n; ++k) {
        for (int r = 0; r < 8; ++r) {
            uint8_t bits = 0;
            for (int c = 0; c < 8; ++c)
                if (matrix->thresholds[r][c] <= k) bits |= static_cast<uint8_t>(0x80u >> c);
            level_patterns[k][r] = bits;
        }
    }

    if (settings.single_plane != 0)
        patterns_state.plane_count = 1;
    else
        patterns_state.plane_count = screen_info.colors == 8 ? 3 : 1;

    const uint16_t count = map->count <= 256 ? map->count : 256;
    // An empty map has still set plane_count, but the old patterns stay.
    if (count == 0) return;

    // Size 4 and a grey of 128: Y = 12800 and 12800 x 5 / 25501 = 2, so half the pixels are lit.
    if (plane_count == 1) {
        for (uint16_t i = 0; i < count; ++i) {
            const uint16_t level = luminance_level(luminance(map->rgb[i]), n + 1);
            for (int r = 0; r < 8; ++r)
                for (int p = 0; p < 3; ++p)
                    patterns_state.patterns[r][p][i] = level_patterns[level][r];
        }
    } else if (color_flag != 0) {
        // Levels 0..n: at size 8, 128 gives 128 x 9 / 256 = 4 and 255 gives 8, fully lit.
        uint8_t component_levels[256];
        for (uint16_t v = 0; v < 256; ++v)
            component_levels[v] = static_cast<uint8_t>(v * (n + 1u) / 256u);
        for (uint16_t i = 0; i < count; ++i) {
            const uint8_t* rgb = map->rgb[i];
            for (int r = 0; r < 8; ++r) {
                // Planes run green, red, blue but the map's bytes red, green, blue, hence the
                // crossed indices.
                patterns_state.patterns[r][0][i] = level_patterns[component_levels[rgb[1]]][r];
                patterns_state.patterns[r][1][i] = level_patterns[component_levels[rgb[0]]][r];
                patterns_state.patterns[r][2][i] = level_patterns[component_levels[rgb[2]]][r];
            }
        }
    } else {
        uint8_t grey_step_rows[4][8];
        std::memset(grey_step_rows[GREY_OFF], 0x00, 8);
        std::memset(grey_step_rows[GREY_ON], 0xFF, 8);
        for (uint16_t i = 0; i < count; ++i) {
            const uint16_t level = luminance_level(luminance(map->rgb[i]), 7 * n + 1);
            // Black is handled apart because level - 1 would fall below the range that q and s are
            // made for.
            if (level == 0) {
                for (int r = 0; r < 8; ++r)
                    for (int p = 0; p < 3; ++p) patterns_state.patterns[r][p][i] = 0x00;
                continue;
            }
            // Size 4 and a grey of 128: level 12800 x 29 / 25501 = 14, so q = 3 and s = 2. Green
            // takes the pattern, red and blue its complement: half the pixels show grey 4, the
            // others grey 3.
            const uint16_t q = (level - 1) / n;      // grey number q to q + 1
            const uint16_t s = (level - 1) % n + 1;  // how far, 1..n
            for (int r = 0; r < 8; ++r) {
                grey_step_rows[GREY_PATTERN][r] = level_patterns[s][r];
                grey_step_rows[GREY_COMPLEMENT][r] = static_cast<uint8_t>(~level_patterns[s][r]);
            }
            for (int r = 0; r < 8; ++r)
                for (int p = 0; p < 3; ++p)
                    patterns_state.patterns[r][p][i] = grey_step_rows[grey_plane_select[p][q]][r];
        }
    }
}

// Reads the full table size whatever the count is. memmove allows the source to be plane_patterns
// itself; show_row() limits the count to 0..3 when drawing.
void set_plane_patterns(const uint8_t* patterns, int16_t count) {
    std::memmove(patterns_state.patterns, patterns, sizeof patterns_state.patterns);
    patterns_state.plane_count = count;
}

void reset_patterns_state() {
    patterns_state = PatternsState{};
}

}  // namespace plax

// The ordered-dither tiles stated again, apart from display/patterns.cpp, so
// that tests check the matrices and the screens against what they should be.
#pragma once

#include <vector>

namespace dither_reference {

struct Tile {
    int size, w, h;
    std::vector<int> cells;  // thresholds 1..size, row-major, w x h
};

// One tile per dither size, in size order.
inline const Tile TILES[] = {
    {1, 1, 1, {1}},
    {2, 2, 2, {1, 2, 2, 1}},
    {4, 2, 2, {1, 3, 4, 2}},
    {8, 4, 2, {1, 5, 3, 7, 4, 8, 2, 6}},
    {16, 4, 4, {1, 9, 3, 11, 13, 5, 15, 7, 4, 12, 2, 10, 16, 8, 14, 6}},
    {32, 8, 4, {1, 17, 9,  25, 3, 19, 11, 27, 13, 29, 5, 21, 15, 31, 7, 23,
                4, 20, 12, 28, 2, 18, 10, 26, 16, 32, 8, 24, 14, 30, 6, 22}},
    {64, 8, 8, {1,  33, 9,  41, 3,  35, 11, 43, 49, 17, 57, 25, 51, 19, 59, 27,
                13, 45, 5,  37, 15, 47, 7,  39, 61, 29, 53, 21, 63, 31, 55, 23,
                4,  36, 12, 44, 2,  34, 10, 42, 52, 20, 60, 28, 50, 18, 58, 26,
                16, 48, 8,  40, 14, 46, 6,  38, 64, 32, 56, 24, 62, 30, 54, 22}},
};

// The threshold of screen pixel (x, y) in the tile, which repeats across the screen.
inline int cell(const Tile& tile, int x, int y) {
    return tile.cells[(y % tile.h) * tile.w + x % tile.w];
}

}  // namespace dither_reference

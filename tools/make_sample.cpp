// make_sample OUT.gif: the project's sample picture, 640 x 400 in 256 colours,
// with smooth gradients (sky, grey ramp, hue wheel, shaded spheres) beside
// sharp edges (stripes, checkers, text-like bars), so that dithering shows.
// Integer arithmetic only, so the file is the same on every machine.
#include <cstdio>
#include <vector>

#include "tools/gif_writer.h"

namespace {

constexpr int WIDTH = 640, HEIGHT = 400;
// palette() appends its ramps in this order, 128 hues and then two runs of 64, so these bases and
// its loops must change together.
constexpr int HUES = 0, SKY = 128, GRAY = 192;  // first index of each ramp

// Six sectors of 256 steps make 1536, which 128 hues of 12 steps fill exactly. One channel moves
// per sector while the others hold: h = 43 gives pos 516, sector 2, f 4, so {0, 255, 4}.
gif_writer::Color hue_color(int h) {  // h in 0..127, full saturation
    int pos = h * 12;
    int sector = pos / 256, f = pos % 256;
    auto up = static_cast<uint8_t>(f), down = static_cast<uint8_t>(255 - f);
    switch (sector) {
        case 0:
            return {255, up, 0};
        case 1:
            return {down, 255, 0};
        case 2:
            return {0, 255, up};
        case 3:
            return {0, down, 255};
        case 4:
            return {up, 0, 255};
        default:
            return {255, 0, down};
    }
}

gif_writer::ColorTable palette() {
    gif_writer::ColorTable table;
    for (int i = 0; i < 128; ++i) table.colors.push_back(hue_color(i));
    for (int i = 0; i < 64; ++i)
        table.colors.push_back({static_cast<uint8_t>(20 + i * 180 / 63),
                                static_cast<uint8_t>(40 + i * 185 / 63),
                                static_cast<uint8_t>(120 + i * 135 / 63)});
    for (int i = 0; i < 64; ++i) {
        auto level = static_cast<uint8_t>(i * 255 / 63);
        table.colors.push_back({level, level, level});
    }
    return table;
}

// Rounds down, counting up from 0; n must not be negative.
int isqrt(int n) {
    int r = 0;
    while ((r + 1) * (r + 1) <= n) ++r;
    return r;
}

// A pseudo-angle in 0..127 around the centre: smooth like an angle, no trigonometry.
int pseudo_hue(int dx, int dy) {
    int ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
    if (ax == 0 && ay == 0) return 0;
    // Dividing the smaller side by the larger keeps the quotient within 0..16, and both formulas
    // meet at 16 on the diagonal.
    int t = ax >= ay ? 16 * ay / ax : 32 - 16 * ax / ay;  // 0..32 within a quadrant
    if (dx >= 0 && dy >= 0) return t;
    if (dx < 0 && dy >= 0) return 64 - t;
    if (dx < 0) return 64 + t;
    // With t = 0 the modulo turns 128 into 0; index 128 would already be a sky colour.
    return (128 - t) % 128;
}

// Nothing is clipped, so the square around the centre must lie inside the picture, and ramp must
// start 64 consecutive shades.
void sphere(std::vector<uint8_t>& px, int cx, int cy, int r, int ramp) {
    for (int y = cy - r; y <= cy + r; ++y)
        for (int x = cx - r; x <= cx + r; ++x) {
            // rest is the squared height z of the surface at this pixel, negative outside the
            // disc. At the centre z is r, so shade is 2 * 63000 / 2449, or 51.
            int dx = x - cx, dy = y - cy, rest = r * r - dx * dx - dy * dy;
            if (rest < 0) continue;
            // Lit from the upper left: (-dx - dy + 2z) / (r * sqrt 6), scaled to 0..63.
            int shade = (-dx - dy + 2 * isqrt(rest)) * 63 * 1000 / (r * 2449);
            // Towards the lower right the light term goes negative; unclamped, it would index
            // colours before the ramp.
            shade = shade < 0 ? 0 : shade > 63 ? 63 : shade;
            px[size_t(y) * WIDTH + size_t(x)] = static_cast<uint8_t>(ramp + shade);
        }
}

std::vector<uint8_t> picture() {
    std::vector<uint8_t> px(size_t(WIDTH) * HEIGHT);
    auto at = [&](int x, int y) -> uint8_t& { return px[size_t(y) * WIDTH + size_t(x)]; };
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < WIDTH; ++x) at(x, y) = static_cast<uint8_t>(SKY + y * 63 / 239);
    for (int y = 240; y < 280; ++y)
        for (int x = 0; x < WIDTH; ++x) at(x, y) = static_cast<uint8_t>(GRAY + x * 63 / 639);
    for (int y = 20; y <= 220; ++y)
        for (int x = 20; x <= 220; ++x) {
            int dx = x - 120, dy = y - 120;
            if (dx * dx + dy * dy <= 100 * 100)
                at(x, y) = static_cast<uint8_t>(HUES + pseudo_hue(dx, dy));
        }
    sphere(px, 340, 120, 85, GRAY);
    sphere(px, 520, 150, 65, SKY);
    // x / 8 reaches 79, and 79 * 128 / 80 is 126, still inside the hue ramp.
    for (int y = 280; y < 320; ++y)
        for (int x = 0; x < WIDTH; ++x) at(x, y) = static_cast<uint8_t>(HUES + (x / 8) * 128 / 80);
    for (int y = 320; y < 360; ++y)
        for (int x = 0; x < WIDTH; ++x) {
            if (x < 320)
                at(x, y) = ((x / 8 + y / 8) % 2) ? GRAY + 63 : GRAY;
            else
                at(x, y) = ((x / 2 + y / 2) % 2) ? HUES + 43 : HUES;
        }
    // Text-like bars: dark words of varied length on a light ground, 5 lines.
    uint32_t seed = 12345;
    // Unsigned arithmetic wraps by definition, so the sequence is the same everywhere; the shift
    // drops the low bits, which repeat soonest in such a generator.
    auto next_random = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int y = 360; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x) at(x, y) = GRAY + 56;
    for (int line = 0; line < 5; ++line) {
        int x = 8;
        while (true) {
            int length = 6 + int(next_random() % 40);
            // Words are 6 to 45 pixels long; the first that would cross the right margin ends the
            // line undrawn.
            if (x + length > WIDTH - 8) break;
            for (int y = 361 + line * 8; y < 367 + line * 8; ++y)
                for (int i = 0; i < length; ++i) at(x + i, y) = GRAY + 4;
            x += length + 4 + int(next_random() % 3) * 2;
        }
    }
    return px;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample OUT.gif\n");
        return 1;
    }
    gif_writer::Gif gif{.width = WIDTH, .height = HEIGHT, .global_table = palette()};
    gif.blocks.push_back(gif_writer::Image{.width = WIDTH, .height = HEIGHT, .pixels = picture()});
    std::vector<uint8_t> bytes = gif_writer::encode(gif);
    FILE* out = std::fopen(argv[1], "wb");
    // fclose is checked too, since buffered bytes may fail to reach the file only then.
    if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
        std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}

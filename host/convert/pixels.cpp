// What the decoders share: the limits, the turn of an EXIF orientation, the
// black background and the area-averaging shrink.
#include <algorithm>
#include <cstring>

#include "host/convert/decoders.h"

namespace host::convert {

namespace {
constexpr uint32_t SCREEN_WIDTH = 640, SCREEN_HEIGHT = 480;
}

Size fitted_size(Size picture, bool fit) {
    if (!fit || (picture.width <= SCREEN_WIDTH && picture.height <= SCREEN_HEIGHT)) return picture;
    const uint64_t w = picture.width, h = picture.height;
    // Rounded to the nearest, never below one pixel.
    if (w * SCREEN_HEIGHT >= h * SCREEN_WIDTH)
        return {SCREEN_WIDTH, uint32_t(std::max<uint64_t>(1, (h * SCREEN_WIDTH + w / 2) / w))};
    return {uint32_t(std::max<uint64_t>(1, (w * SCREEN_HEIGHT + h / 2) / h)), SCREEN_HEIGHT};
}

bool size_allowed(PictureKind kind, uint64_t width, uint64_t height, uint64_t bytes_per_pixel,
                  const ConvertOptions& options, std::string& error, uint64_t more_bytes) {
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    if (width == 0 || height == 0) {
        error = std::string(kind_name(kind)) + " of " + size + " pixels has nothing to show";
        return false;
    }
    // Both at most 2^32, so their product cannot overflow.
    const uint64_t pixels = width * height;
    if (pixels > options.max_pixels) {
        error = std::string(kind_name(kind)) + " of " + size + " pixels is too large (at most " +
                std::to_string(options.max_pixels) + " pixels are converted)";
        return false;
    }
    const uint64_t bytes = pixels * bytes_per_pixel + more_bytes;
    if (bytes > options.max_bytes) {
        error = std::string(kind_name(kind)) + " of " + size + " pixels would need " +
                std::to_string(bytes >> 20) + " MiB to decode (at most " +
                std::to_string(options.max_bytes >> 20) + " MiB)";
        return false;
    }
    return true;
}

std::string library_error(PictureKind kind, const char* library, const std::string& message) {
    std::string said = message;
    // One line, whatever the library wrote.
    std::replace(said.begin(), said.end(), '\n', ' ');
    while (!said.empty() && (said.back() == ' ' || said.back() == '.')) said.pop_back();
    const std::string name = kind_name(kind);
    // "a damaged JPEG picture", "an HEIC picture" -> "a damaged HEIC picture"
    const std::string rest = name.substr(name.find(' ') + 1);
    return "a damaged " + rest + ": " + library + " says \"" + said + "\"";
}

void orient(Image& image, int orientation) {
    if (orientation < 2 || orientation > 8) return;
    const uint32_t w = image.width, h = image.height;
    const bool turned = orientation >= 5;
    const uint32_t out_w = turned ? h : w, out_h = turned ? w : h;
    const size_t n = size_t(image.channels);
    std::vector<uint8_t> out(image.pixels.size());
    for (uint32_t y = 0; y < out_h; ++y) {
        for (uint32_t x = 0; x < out_w; ++x) {
            // The stored pixel shown at (x, y).
            uint32_t sx = x, sy = y;
            switch (orientation) {
                case 2:
                    sx = w - 1 - x;
                    break;
                case 3:
                    sx = w - 1 - x, sy = h - 1 - y;
                    break;
                case 4:
                    sy = h - 1 - y;
                    break;
                case 5:
                    sx = y, sy = x;
                    break;
                case 6:
                    sx = y, sy = h - 1 - x;
                    break;
                case 7:
                    sx = w - 1 - y, sy = h - 1 - x;
                    break;
                case 8:
                    sx = w - 1 - y, sy = x;
                    break;
            }
            std::memcpy(&out[(size_t(y) * out_w + x) * n], &image.pixels[(size_t(sy) * w + sx) * n],
                        n);
        }
    }
    image.pixels = std::move(out);
    image.width = out_w;
    image.height = out_h;
}

void over_black(Image& image) {
    if (image.channels == 3) return;
    // In place: each RGB pixel lands at or before the RGBA pixel it comes from.
    const size_t pixels = size_t(image.width) * image.height;
    uint8_t* p = image.pixels.data();
    for (size_t i = 0; i < pixels; ++i) {
        const unsigned alpha = p[i * 4 + 3];
        for (size_t c = 0; c < 3; ++c) p[i * 3 + c] = uint8_t((p[i * 4 + c] * alpha + 127) / 255);
    }
    image.pixels.resize(pixels * 3);
    image.pixels.shrink_to_fit();
    image.channels = 3;
}

namespace {

// Where each source pixel of an axis goes when n source pixels become m (m <=
// n): measured in units of 1/(n m), source pixel j covers [j m, (j + 1) m),
// target pixel i covers [i n, (i + 1) n), so a source pixel falls into one
// target pixel or is split between two, by whole weights that sum to n for
// each target pixel.
struct Share {
    uint32_t first;         // the target pixel
    uint32_t weight, rest;  // in first, and in first + 1
};

std::vector<Share> shares(uint32_t n, uint32_t m) {
    std::vector<Share> out(n);
    for (uint32_t j = 0; j < n; ++j) {
        const uint64_t start = uint64_t(j) * m, end = start + m;
        const uint32_t i = uint32_t(start / n);
        const uint64_t boundary = uint64_t(i + 1) * n;
        if (end <= boundary)
            out[j] = {i, m, 0};
        else
            out[j] = {i, uint32_t(boundary - start), uint32_t(end - boundary)};
    }
    return out;
}

}  // namespace

void shrink(Image& image, Size size) {
    if (size.width == image.width && size.height == image.height) return;
    const uint32_t sw = image.width, sh = image.height, dw = size.width, dh = size.height;
    const std::vector<Share> across = shares(sw, dw), down = shares(sh, dh);
    // Sums across a row weigh sw, down the rows sw sh: at most 255 times the
    // pixels allowed, well within 64 bits, and exact.
    std::vector<uint64_t> row(size_t(dw) * 3), rows(size_t(dw) * 3 * 2);
    std::vector<uint8_t> out(size_t(dw) * dh * 3);
    const uint64_t total = uint64_t(sw) * sh;
    // rows holds target rows y and y + 1 as the source rows fill them.
    uint32_t y = 0;
    auto emit = [&] {
        uint8_t* target = &out[size_t(y) * dw * 3];
        for (size_t k = 0; k < size_t(dw) * 3; ++k)
            target[k] = uint8_t((rows[k] + total / 2) / total);
        std::copy(rows.begin() + dw * 3, rows.end(), rows.begin());
        std::fill(rows.begin() + dw * 3, rows.end(), 0);
        ++y;
    };
    for (uint32_t j = 0; j < sh; ++j) {
        std::fill(row.begin(), row.end(), 0);
        const uint8_t* source = &image.pixels[size_t(j) * sw * 3];
        for (uint32_t x = 0; x < sw; ++x) {
            const Share& s = across[x];
            for (size_t c = 0; c < 3; ++c) {
                const uint64_t v = source[x * 3 + c];
                row[s.first * 3 + c] += v * s.weight;
                if (s.rest != 0) row[(s.first + 1) * 3 + c] += v * s.rest;
            }
        }
        const Share& s = down[j];
        while (y < s.first) emit();
        for (size_t k = 0; k < size_t(dw) * 3; ++k) {
            rows[k] += row[k] * s.weight;
            if (s.rest != 0) rows[dw * 3 + k] += row[k] * s.rest;
        }
    }
    while (y < dh) emit();
    image.pixels = std::move(out);
    image.width = dw;
    image.height = dh;
}

}  // namespace host::convert

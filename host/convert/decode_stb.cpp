// BMP and PNM with stb_image, compiled here with those two readers only, so
// that no other of its readers is ever reached; the size is read and checked
// before it decodes.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_BMP
#define STBI_ONLY_PNM
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#include <stb_image.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

#include "host/convert/decoders.h"

namespace host::convert {

namespace {

uint32_t little_endian32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// stb_image reads a cut BMP or PNM as if zeros followed: the bytes the header
// asks for, at least, must be there.
uint64_t bytes_expected(PictureKind kind, const std::vector<uint8_t>& bytes, uint64_t width,
                        uint64_t height, int components) {
    if (kind == PictureKind::pnm) {
        const bool wide = stbi_is_16_bit_from_memory(bytes.data(), int(bytes.size()));
        return width * height * uint64_t(components) * (wide ? 2 : 1);
    }
    if (bytes.size() < 34) return 0;
    const uint64_t file_size = little_endian32(&bytes[2]);
    const uint32_t header = little_endian32(&bytes[14]);
    const unsigned bits = unsigned(bytes[28]) | unsigned(bytes[29]) << 8;
    const uint32_t compression = header >= 40 ? little_endian32(&bytes[30]) : 0;
    if (compression != 0) return file_size;
    const uint64_t stride = (width * bits + 31) / 32 * 4;
    return std::max(file_size, little_endian32(&bytes[10]) + stride * height);
}

// A PNM header's numbers, read before stb_image, whose reader of them
// overflows on a long one: the plain forms (P1 to P3) and the bitmap (P4) are
// not stb_image's, sides are bounded and samples of 8 bits.
bool pnm_header_sane(const std::vector<uint8_t>& bytes, std::string& error) {
    if (bytes[1] != '5' && bytes[1] != '6') {
        error = std::string("a PNM picture of form P") + char(bytes[1]) +
                " is not read (only P5 and P6, stb_image's)";
        return false;
    }
    size_t at = 2;
    for (int number = 0; number < 3; ++number) {
        while (at < bytes.size() && (std::isspace(bytes[at]) || bytes[at] == '#')) {
            if (bytes[at] == '#')
                while (at < bytes.size() && bytes[at] != '\n' && bytes[at] != '\r') ++at;
            else
                ++at;
        }
        uint64_t value = 0;
        size_t digits = 0;
        for (; at < bytes.size() && std::isdigit(bytes[at]); ++at, ++digits)
            if (digits < 12) value = value * 10 + (bytes[at] - '0');
        // stb_image 2.27 reads past its buffer when it narrows 16-bit samples.
        const uint64_t most = number < 2 ? uint64_t(1) << 24 : 255;
        if (digits == 0 || digits >= 12 || value > most) {
            error = library_error(PictureKind::pnm, "its header",
                                  digits == 0 ? "a number is missing" : "a number is too large");
            return false;
        }
    }
    return true;
}

}  // namespace

bool decode_stb(PictureKind kind, const std::vector<uint8_t>& bytes, const ConvertOptions& options,
                Image& out, std::string& error) {
    if (bytes.size() > size_t(INT_MAX)) {
        error = std::string(kind_name(kind)) + " of more than 2 GiB is not read";
        return false;
    }
    if (kind == PictureKind::pnm && !pnm_header_sane(bytes, error)) return false;
    const int length = int(bytes.size());
    int width = 0, height = 0, components = 0;
    if (!stbi_info_from_memory(bytes.data(), length, &width, &height, &components)) {
        error = library_error(kind, "stb_image", stbi_failure_reason());
        return false;
    }
    // 16-bit samples, and the 8-bit copy stb_image makes of them.
    if (!size_allowed(kind, uint32_t(width), uint32_t(height), 12, options, error)) return false;
    const uint64_t expected =
        bytes_expected(kind, bytes, uint32_t(width), uint32_t(height), components);
    if (bytes.size() < expected) {
        error = library_error(kind, "its header",
                              "the file is cut: " + std::to_string(bytes.size()) + " of " +
                                  std::to_string(expected) + " bytes");
        return false;
    }
    const int channels = components == 2 || components == 4 ? 4 : 3;
    int w = 0, h = 0, file_components = 0;
    stbi_uc* pixels =
        stbi_load_from_memory(bytes.data(), length, &w, &h, &file_components, channels);
    if (pixels == nullptr) {
        error = library_error(kind, "stb_image", stbi_failure_reason());
        return false;
    }
    out.width = uint32_t(w);
    out.height = uint32_t(h);
    out.channels = channels;
    out.pixels.assign(pixels, pixels + size_t(w) * h * channels);
    stbi_image_free(pixels);
    return true;
}

}  // namespace host::convert

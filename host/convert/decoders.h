// The decoders behind convert_to_gif, one a kind, and what they share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/convert/convert.h"

namespace host::convert {

// Decoded pixels, row after row: 3 bytes a pixel (RGB) or 4 (RGBA).
struct Size {
    uint32_t width = 0, height = 0;
};

struct Image {
    uint32_t width = 0, height = 0;
    int channels = 3;
    std::vector<uint8_t> pixels;
    // The picture's own size, upright, when decoded smaller (JPEG's DCT
    // scaling): the fit is of that size.
    Size full;
};

// The size shown: fitted into 640 x 480 keeping proportions when asked and
// larger, else the picture's own.
Size fitted_size(Size picture, bool fit);

// Whether a picture of the header's size may be decoded into buffers of
// bytes_per_pixel a pixel and more_bytes besides; else the error names the
// kind and the size.
bool size_allowed(PictureKind kind, uint64_t width, uint64_t height, uint64_t bytes_per_pixel,
                  const ConvertOptions& options, std::string& error, uint64_t more_bytes = 0);

// "a damaged PNG picture: libpng says ..."
std::string library_error(PictureKind kind, const char* library, const std::string& message);

// Each false with the error set; out is then unspecified.
bool decode_png(const std::vector<uint8_t>& bytes, const ConvertOptions& options, Image& out,
                std::string& error);
// Decoded at the smallest DCT scale still at least the fitted size, turned
// upright by its EXIF orientation.
bool decode_jpeg(const std::vector<uint8_t>& bytes, const ConvertOptions& options, Image& out,
                 std::string& error);
bool decode_webp(const std::vector<uint8_t>& bytes, const ConvertOptions& options, Image& out,
                 std::string& error);
bool decode_tiff(const std::vector<uint8_t>& bytes, const ConvertOptions& options, Image& out,
                 std::string& error);
// HEIC and AVIF.
bool decode_heif(PictureKind kind, const std::vector<uint8_t>& bytes, const ConvertOptions& options,
                 Image& out, std::string& error);
// BMP and PNM, with stb_image.
bool decode_stb(PictureKind kind, const std::vector<uint8_t>& bytes, const ConvertOptions& options,
                Image& out, std::string& error);

// Turned by an EXIF orientation (1 to 8; others leave it as it is).
void orient(Image& image, int orientation);

// RGB with transparent pixels laid over black.
void over_black(Image& image);

// Shrunk to size by area averaging (each pixel the mean of the area it
// covers); RGB, size no larger than the image's.
void shrink(Image& image, Size size);

}  // namespace host::convert

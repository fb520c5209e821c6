// Pictures of every kind the conversion reads, made by the libraries' own
// encoders (libpng, libjpeg with libexif, libwebp, libtiff, libheif,
// stb_image_write) from pixels in memory, and what the tests and the benchmark
// measure them by.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace picture_encoders {

// Row after row, channels bytes a pixel: 1 grey, 3 RGB, 4 RGBA.
struct Pixels {
    uint32_t width = 0, height = 0;
    int channels = 3;
    std::vector<uint8_t> bytes;
};

// The first image of a GIF as RGB, its own colours (transparency ignored);
// empty when giflib cannot read it.
Pixels gif_pixels(const std::vector<uint8_t>& gif);
// The same of a file of the corpus's real pictures, read in place.
Pixels corpus_picture(const std::string& name);
std::vector<uint8_t> read_corpus(const std::string& name);

enum class PngLayout { rgb, rgba, palette, grey };
// A palette needs at most 256 colours; grey takes the red channel.
std::vector<uint8_t> encode_png(const Pixels& pixels, PngLayout layout);
// With an EXIF orientation tag of that value when it is not 0.
std::vector<uint8_t> encode_jpeg(const Pixels& rgb, int quality, int orientation = 0);
// Lossless when quality is negative; RGBA keeps its alpha.
std::vector<uint8_t> encode_webp(const Pixels& pixels, int quality);
std::vector<uint8_t> encode_tiff(const Pixels& pixels, bool big_endian);
std::vector<uint8_t> encode_bmp(const Pixels& pixels);
// P6 (or P5 for grey), maximum value 255.
std::vector<uint8_t> encode_pnm(const Pixels& pixels);
enum class HeifCodec { hevc, av1 };
// HEIC (HEVC, with x265) or AVIF (AV1, with libaom) of the RGB pixels, lossy at quality.
std::vector<uint8_t> encode_heif(const Pixels& pixels, HeifCodec codec, int quality);

// An independent reference of a shrink: each pixel the exact mean of the
// area it covers, in floating point.
Pixels area_mean(const Pixels& rgb, uint32_t width, uint32_t height);
// A picture enlarged by bilinear interpolation, for large photographs.
Pixels enlarged(const Pixels& rgb, uint32_t width, uint32_t height);
// The mean absolute difference per channel (0-255) of two RGB pictures of
// one size, pixel by pixel or of the means of block x block squares; -1 when
// their sizes differ.
double mean_error(const Pixels& a, const Pixels& b, uint32_t block = 1);
// RGB of a picture of channels 1, 3 or 4 (alpha dropped).
Pixels as_rgb(const Pixels& pixels);

}  // namespace picture_encoders

// make_convert_seeds DIR: small pictures of every kind the conversion reads,
// made from a corpus photograph by the libraries' own encoders, as the
// conversion fuzzer's seeds.
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/picture_encoders.h"

using picture_encoders::Pixels;
using picture_encoders::PngLayout;

// Returns 64 for a wrong argument count, 73 when a seed cannot be written and 0 otherwise. DIR
// must already exist, since opening an output stream creates no directories.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_convert_seeds DIR\n");
        return 64;
    }
    const std::string dir = argv[1];
    Pixels rgb = picture_encoders::corpus_picture("pillow-hopper.gif");
    // Without corpus pixels, a 2x2 picture of three channels stands in: red, green, blue and
    // white, 12 bytes in all.
    if (rgb.bytes.empty()) rgb = {2, 2, 3, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}};
    rgb = picture_encoders::enlarged(rgb, 24, 16);
    Pixels rgba{rgb.width, rgb.height, 4, {}};
    // Steps by whole pixels, so i is the offset of each red byte. Alpha is i * 7 modulo 256: 0,
    // 21, 42 and so on up to 252 at i = 36, then 17 at i = 39, which mixes clear, partial and
    // nearly opaque pixels.
    for (size_t i = 0; i < rgb.bytes.size(); i += 3)
        rgba.bytes.insert(rgba.bytes.end(),
                          {rgb.bytes[i], rgb.bytes[i + 1], rgb.bytes[i + 2], uint8_t(i * 7)});
    // Every picture is encoded here, before the first file is opened.
    const std::pair<const char*, std::vector<uint8_t>> seeds[] = {
        {"rgb.png", encode_png(rgb, PngLayout::rgb)},
        {"rgba.png", encode_png(rgba, PngLayout::rgba)},
        {"palette.png", encode_png(picture_encoders::enlarged(rgb, 6, 4), PngLayout::palette)},
        {"grey.png", encode_png(rgb, PngLayout::grey)},
        {"plain.jpg", picture_encoders::encode_jpeg(rgb, 75)},
        {"turned.jpg", picture_encoders::encode_jpeg(rgb, 75, 6)},
        {"lossy.webp", picture_encoders::encode_webp(rgb, 75)},
        {"alpha.webp", picture_encoders::encode_webp(rgba, 75)},
        {"lossless.webp", picture_encoders::encode_webp(rgba, -1)},
        {"little.tif", picture_encoders::encode_tiff(rgb, false)},
        {"big.tif", picture_encoders::encode_tiff(rgba, true)},
        {"rgb.bmp", picture_encoders::encode_bmp(rgb)},
        {"rgba.bmp", picture_encoders::encode_bmp(rgba)},
        {"rgb.ppm", picture_encoders::encode_pnm(rgb)},
        {"photo.heic", picture_encoders::encode_heif(rgb, picture_encoders::HeifCodec::hevc, 60)},
        {"photo.avif", picture_encoders::encode_heif(rgb, picture_encoders::HeifCodec::av1, 60)},
    };
    for (const auto& [name, bytes] : seeds) {
        std::ofstream out(dir + "/" + name, std::ios::binary);
        // After a failed open this writes nothing and the stream stays failed, so the one test
        // below covers both steps.
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "make_convert_seeds: cannot write %s/%s\n", dir.c_str(), name);
            // Stops at the first failure; seeds already written stay in DIR.
            return 73;
        }
    }
    return 0;
}

// The conversion of other kinds of pictures into GIFs, on pictures made by
// the libraries' own encoders from the corpus's GIFs and from made pixels.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include "host/convert/convert.h"
#include "tests/support/picture_encoders.h"

namespace {

using host::PictureKind;
using picture_encoders::encode_png;
using picture_encoders::Pixels;
using picture_encoders::PngLayout;

// The length is that of the string, so a literal holding zero bytes has to come as
// std::string(pointer, count) to be taken whole; a bare literal ends at its first zero.
std::vector<uint8_t> bytes_of(const std::string& text) {
    return {text.begin(), text.end()};
}

// A picture of four quadrants: red, green / blue, white.
constexpr uint8_t RED[3] = {255, 0, 0}, GREEN[3] = {0, 255, 0}, BLUE[3] = {0, 0, 255},
                  WHITE[3] = {255, 255, 255};

// Builds an RGB picture row by row from four colours, each a pointer to three bytes. Halves round
// down, so a width of 3 gives one left column and two right ones, and a side of 1 has only the
// right or the bottom half.
Pixels quadrants(uint32_t width, uint32_t height, const uint8_t* tl, const uint8_t* tr,
                 const uint8_t* bl, const uint8_t* br) {
    Pixels out{width, height, 3, {}};
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // For an 8 x 8 picture, pixel (3, 4) has y at the half and x before it, so it takes
            // bl.
            const uint8_t* c =
                y < height / 2 ? (x < width / 2 ? tl : tr) : (x < width / 2 ? bl : br);
            out.bytes.insert(out.bytes.end(), c, c + 3);
        }
    return out;
}

// The colour at the middle of each quadrant, each channel within tolerance.
void expect_quadrants(const Pixels& rgb, const uint8_t* tl, const uint8_t* tr, const uint8_t* bl,
                      const uint8_t* br, int tolerance, const std::string& what) {
    // The order matches q below: q % 2 picks the column and q / 2 the row, so q = 2 is the bottom
    // left.
    const uint8_t* expected[4] = {tl, tr, bl, br};
    for (int q = 0; q < 4; ++q) {
        // The product comes before the halving: a width of 640 gives x = 160 and 480. Sampling far
        // from the borders between quadrants keeps blur from scaling or JPEG out of the check. On
        // a side of 1 both samples fall on the same pixel, so callers must leave such thin
        // pictures out.
        const uint32_t x = rgb.width / 4 + (q % 2) * rgb.width / 2;
        const uint32_t y = rgb.height / 4 + (q / 2) * rgb.height / 2;
        for (size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(rgb.bytes[(size_t(y) * rgb.width + x) * 3 + c], expected[q][c], tolerance)
                << what << ", quadrant " << q << ", channel " << c;
    }
}

// The outcome of one conversion. When ok is false, rgb is still empty and only error is worth
// reading.
struct Converted {
    bool ok = false;
    host::Conversion conversion;
    std::string error;
    Pixels rgb;  // the GIF's pixels
};

// Runs the converter under test and decodes its GIF again, so the tests judge the pixels a GIF
// reader gets and not only what the converter reports. Failures are handed back, not asserted,
// because the damage tests expect them.
Converted convert(const std::vector<uint8_t>& bytes, bool fit = true) {
    Converted out;
    host::ConvertOptions options;
    options.fit = fit;
    out.ok = host::convert_to_gif(bytes, options, out.conversion, out.error);
    // Only a successful conversion is decoded; after a refusal there is no finished GIF to read.
    if (out.ok) out.rgb = picture_encoders::gif_pixels(out.conversion.gif);
    return out;
}

// Counts colours with one flag for each 24-bit value, 2^24 in all, about 2 MiB as packed bits. The
// bytes must be three to a pixel.
size_t distinct_colours(const Pixels& rgb) {
    std::vector<bool> seen(1 << 24);
    size_t count = 0;
    for (size_t i = 0; i + 2 < rgb.bytes.size(); i += 3) {
        // Red takes the high byte: (255, 128, 0) becomes 0xff8000, which is below 2^24 and so
        // within the flags.
        const uint32_t key =
            uint32_t(rgb.bytes[i]) << 16 | uint32_t(rgb.bytes[i + 1]) << 8 | rgb.bytes[i + 2];
        // The comma keeps both the marking and the counting under the if, so a repeated colour
        // adds nothing.
        if (!seen[key]) seen[key] = true, ++count;
    }
    return count;
}

// Near misses stand beside the true kinds, since a sniffer that looked only at the first two
// letters would take ordinary text for a picture.
TEST(Convert, KindsAreTakenFromTheFirstBytes) {
    const Pixels small = quadrants(8, 8, RED, GREEN, BLUE, WHITE);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        PictureKind kind;
    };
    // An ftyp box is a big-endian size, "ftyp", a major brand, four version bytes and then the
    // compatible brands: 0x18 is 24, or 16 bytes and two brands. In "a brand past its box" the
    // size is 16, so the "avif" at offset 16 lies outside and must not count. An AVIF brand wins
    // over a general HEIF one. The literals are split after the size because "f" is a hex digit
    // and would be drawn into the \x escape.
    const std::vector<Case> cases = {
        {"GIF87a", bytes_of("GIF87a\x01\0\x01\0"), PictureKind::gif},
        {"GIF89a", picture_encoders::read_corpus("pillow-hopper.gif"), PictureKind::gif},
        {"PNG", picture_encoders::encode_png(small, PngLayout::rgb), PictureKind::png},
        {"JPEG", picture_encoders::encode_jpeg(small, 90), PictureKind::jpeg},
        {"WebP", picture_encoders::encode_webp(small, 80), PictureKind::webp},
        {"TIFF, little-endian", picture_encoders::encode_tiff(small, false), PictureKind::tiff},
        {"TIFF, big-endian", picture_encoders::encode_tiff(small, true), PictureKind::tiff},
        {"BMP", picture_encoders::encode_bmp(small), PictureKind::bmp},
        {"PNM P6", picture_encoders::encode_pnm(small), PictureKind::pnm},
        {"PNM P1", bytes_of("P1\n1 1\n0\n"), PictureKind::pnm},
        {"PNM P4 with a comment", bytes_of("P4#x\n1 1\n"), PictureKind::pnm},
        {"HEIC",
         bytes_of(std::string("\0\0\0\x18"
                              "ftypheic\0\0\0\0mif1heic",
                              24)),
         PictureKind::heic},
        {"HEIF by its compatible brand",
         bytes_of(std::string("\0\0\0\x14"
                              "ftypmif1\0\0\0\0heix",
                              20)),
         PictureKind::heic},
        {"AVIF",
         bytes_of(std::string("\0\0\0\x1c"
                              "ftypavif\0\0\0\0avifmif1miaf",
                              28)),
         PictureKind::avif},
        {"AVIF among HEIF brands",
         bytes_of(std::string("\0\0\0\x18"
                              "ftypmif1\0\0\0\0mif1avif",
                              24)),
         PictureKind::avif},
        {"MP4",
         bytes_of(std::string("\0\0\0\x18"
                              "ftypisom\0\0\0\0isomavc1",
                              24)),
         PictureKind::unknown},
        {"a brand past its box",
         bytes_of(std::string("\0\0\0\x10"
                              "ftypisom\0\0\0\0avif",
                              20)),
         PictureKind::unknown},
        {"RIFF WAVE", bytes_of("RIFF\x24\0\0\0WAVEfmt "), PictureKind::unknown},
        {"text starting BM", bytes_of("BMW notes for the garage, spring\n"), PictureKind::unknown},
        {"text starting P3 without a break", bytes_of("P3x"), PictureKind::unknown},
        {"TIFF's order with another number", bytes_of("II\x2b\x01"), PictureKind::unknown},
        {"GIF's name alone", bytes_of("GIF8"), PictureKind::unknown},
        {"plain text", bytes_of("notes\n"), PictureKind::unknown},
        {"nothing", {}, PictureKind::unknown},
    };
    // The last case has a size of 0 and a data pointer that may be null, so sniff_kind must look
    // at the size before it reads a byte.
    for (const Case& c : cases)
        EXPECT_EQ(host::sniff_kind(c.bytes.data(), c.bytes.size()), c.kind) << c.what;
    // The name carries its own article, so messages can use it as it stands.
    EXPECT_STREQ(host::kind_name(PictureKind::jpeg), "a JPEG picture");
    EXPECT_STREQ(host::kind_name(PictureKind::heic), "an HEIC picture");
}

// The corpus's GIFs as PNGs of every layout, and in the other lossless
// kinds: at most 256 colours and no shrink, so the GIF has the very pixels.
TEST(Convert, LosslessPicturesOfFewColoursKeepThemExactly) {
    struct Kind {
        const char* name;
        std::function<std::vector<uint8_t>(const Pixels&)> encode;
    };
    // The same pixels go through each encoder, so a difference can come only from the path of that
    // kind. For encode_webp a quality of -1 means lossless.
    const std::vector<Kind> kinds = {
        {"PNG RGB", [](const Pixels& p) { return encode_png(p, PngLayout::rgb); }},
        {"PNG RGBA", [](const Pixels& p) { return encode_png(p, PngLayout::rgba); }},
        {"PNG palette", [](const Pixels& p) { return encode_png(p, PngLayout::palette); }},
        {"WebP lossless", [](const Pixels& p) { return picture_encoders::encode_webp(p, -1); }},
        {"TIFF", [](const Pixels& p) { return picture_encoders::encode_tiff(p, true); }},
        {"BMP", [](const Pixels& p) { return picture_encoders::encode_bmp(p); }},
        {"PNM", [](const Pixels& p) { return picture_encoders::encode_pnm(p); }},
    };
    for (const char* name : {"pillow-hopper.gif", "wuffs-hat.gif", "giflib-porsche.gif",
                             "wuffs-bricks-nodither.gif", "imagegif-2x2.gif"}) {
        const Pixels source = picture_encoders::corpus_picture(name);
        // An empty source would leave nothing to compare, so the test stops here and names the
        // picture.
        ASSERT_FALSE(source.bytes.empty()) << name;
        for (const Kind& kind : kinds) {
            const Converted got = convert(kind.encode(source));
            const std::string what = std::string(name) + " as " + kind.name;
            ASSERT_TRUE(got.ok) << what << ": " << got.error;
            EXPECT_EQ(got.rgb.bytes, source.bytes) << what;
            // The count must be exact as well: equal pixels alone would not show a colour table
            // with unused or repeated entries.
            EXPECT_EQ(got.conversion.colours, int(distinct_colours(source))) << what;
        }
    }
    // Grey: the red channel as the grey level.
    Pixels grey = picture_encoders::corpus_picture("wuffs-bricks-gray.gif");
    // All three channels get the red value, (200, 10, 30) becoming (200, 200, 200), so the
    // expected pixels are themselves grey and a grey PNG can hold them without loss. There are at
    // most 256 such levels, which a GIF's table can hold.
    for (size_t i = 0; i < grey.bytes.size(); i += 3)
        grey.bytes[i + 1] = grey.bytes[i + 2] = grey.bytes[i];
    const Converted got = convert(encode_png(grey, PngLayout::grey));
    ASSERT_TRUE(got.ok) << got.error;
    EXPECT_EQ(got.rgb.bytes, grey.bytes);
}

TEST(Convert, LargePicturesAreFittedIntoTheScreenWhole) {
    struct Case {
        uint32_t width, height;
        bool fit;
        uint32_t shown_width, shown_height;
    };
    // The smaller of 640 / width and 480 / height sets the scale, and never enlarges. 1280 x 1280
    // shrinks by 0.375 to 480 x 480. 2000 x 10 shrinks by 0.32, and its height of 3.2 becomes 3. 3
    // x 3000 shrinks by 0.16, and its width of 0.48 is held at 1, since a picture cannot have a
    // side of 0. With fit off the size stays.
    const Case cases[] = {
        {1280, 1280, true, 480, 480},    {4000, 3000, true, 640, 480}, {100, 50, true, 100, 50},
        {640, 480, true, 640, 480},      {2000, 10, true, 640, 3},     {3, 3000, true, 1, 480},
        {1280, 1280, false, 1280, 1280},
    };
    for (const Case& c : cases) {
        const std::string what =
            std::to_string(c.width) + " x " + std::to_string(c.height) + (c.fit ? "" : " kept");
        const Pixels source = quadrants(c.width, c.height, RED, GREEN, BLUE, WHITE);
        // The PNG must match with no tolerance even when shrunk, because an average taken inside a
        // quadrant of one colour is that colour. The JPEG is allowed 40 for its lossy coding.
        for (bool jpeg : {false, true}) {
            const Converted got = convert(jpeg ? picture_encoders::encode_jpeg(source, 90)
                                               : encode_png(source, PngLayout::rgb),
                                          c.fit);
            ASSERT_TRUE(got.ok) << what << ": " << got.error;
            // The size the conversion reports and the size decoded from the GIF are checked apart,
            // since either could be wrong alone.
            EXPECT_EQ(got.conversion.width, c.shown_width) << what;
            EXPECT_EQ(got.conversion.height, c.shown_height) << what;
            ASSERT_EQ(got.rgb.width, c.shown_width) << what;
            ASSERT_EQ(got.rgb.height, c.shown_height) << what;
            // Whole, not cropped: each quadrant where it was.
            if (c.shown_width >= 4 && c.shown_height >= 4)
                expect_quadrants(got.rgb, RED, GREEN, BLUE, WHITE, jpeg ? 40 : 0,
                                 what + (jpeg ? " JPEG" : " PNG"));
        }
    }
}

// Each EXIF orientation, on the picture stored as the camera would, comes out
// upright: red, green / blue, white, twice as wide as high.
TEST(Convert, JpegOrientationsComeOutUpright) {
    struct Case {
        int orientation;
        const uint8_t *tl, *tr, *bl, *br;  // the quadrants as stored
    };
    // For orientation 6 the stored quadrants are green, white / red, blue; a quarter turn
    // clockwise brings the bottom left to the top left and gives red, green / blue, white. Four
    // different colours tell every turn and mirror image apart.
    const Case cases[] = {
        {1, RED, GREEN, BLUE, WHITE}, {2, GREEN, RED, WHITE, BLUE}, {3, WHITE, BLUE, GREEN, RED},
        {4, BLUE, WHITE, RED, GREEN}, {5, RED, BLUE, GREEN, WHITE}, {6, GREEN, WHITE, RED, BLUE},
        {7, WHITE, GREEN, BLUE, RED}, {8, BLUE, RED, WHITE, GREEN},
    };
    // Small, and large enough to be decoded at a DCT scale and shrunk.
    for (uint32_t width : {128u, 2400u}) {
        const uint32_t height = width / 2;
        for (const Case& c : cases) {
            // Orientations 5 to 8 swap the axes, so their pictures are stored upright: 1200 x 2400
            // for a shown shape of 2400 x 1200. As the sides differ, a forgotten swap shows in the
            // size too.
            const bool turned = c.orientation >= 5;
            const Pixels stored =
                quadrants(turned ? height : width, turned ? width : height, c.tl, c.tr, c.bl, c.br);
            const Converted got = convert(picture_encoders::encode_jpeg(stored, 90, c.orientation));
            const std::string what =
                "orientation " + std::to_string(c.orientation) + ", " + std::to_string(width);
            ASSERT_TRUE(got.ok) << what << ": " << got.error;
            // At half the width, the height never reaches the limit of 480 first: 2400 x 1200
            // becomes 640 x 320, while 128 x 64 stays as it is.
            const uint32_t shown = std::min(width, 640u);
            ASSERT_EQ(got.rgb.width, shown) << what;
            ASSERT_EQ(got.rgb.height, shown / 2) << what;
            expect_quadrants(got.rgb, RED, GREEN, BLUE, WHITE, 40, what);
        }
    }
}

TEST(Convert, TransparentPixelsAreLaidOverBlack) {
    // Four columns of alpha 0, 64, 128 and 255 over rows of three colours.
    Pixels rgba{64, 24, 4, {}};
    const uint8_t colours[3][3] = {{250, 120, 30}, {255, 255, 255}, {10, 200, 90}};
    const uint8_t alphas[4] = {0, 64, 128, 255};
    for (uint32_t y = 0; y < rgba.height; ++y)
        for (uint32_t x = 0; x < rgba.width; ++x) {
            // The 24 rows make three bands of 8, and the 64 columns make four strips of 16, so
            // each pairing of colour and alpha fills a block of 16 x 8 pixels.
            const uint8_t* c = colours[y / 8];
            rgba.bytes.insert(rgba.bytes.end(), {c[0], c[1], c[2], alphas[x / 16]});
        }
    struct Kind {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // All four encodings are lossless and carry the alpha channel, so one set of expected values
    // serves them all.
    const Kind kinds[] = {
        {"PNG", encode_png(rgba, PngLayout::rgba)},
        {"WebP", picture_encoders::encode_webp(rgba, -1)},
        {"TIFF", picture_encoders::encode_tiff(rgba, false)},
        {"BMP", picture_encoders::encode_bmp(rgba)},
    };
    for (const Kind& kind : kinds) {
        const Converted got = convert(kind.bytes);
        ASSERT_TRUE(got.ok) << kind.name << ": " << got.error;
        // The pixels below are indexed by the source's width, so a different width must stop the
        // test first.
        ASSERT_EQ(got.rgb.width, rgba.width) << kind.name;
        // Starting at 4 and 8 samples the middle of each block. Over black, a channel becomes
        // colour * alpha / 255: 250 at alpha 128 is 125.49, so 125 and 126 both pass within the
        // tolerance of 1. Alpha 0 makes all three colours black, which leaves ten colours in all,
        // few enough for the table to need no approximation.
        for (uint32_t y = 4; y < rgba.height; y += 8)
            for (uint32_t x = 8; x < rgba.width; x += 16)
                for (size_t c = 0; c < 3; ++c)
                    EXPECT_NEAR(got.rgb.bytes[(size_t(y) * rgba.width + x) * 3 + c],
                                colours[y / 8][c] * alphas[x / 16] / 255.0, 1)
                        << kind.name << " at " << x << ", " << y;
    }
}

// The quality figure: the mean error per channel (0-255) of the GIF against
// the photograph scaled by an independent area mean, pixel by pixel and over
// 8 x 8 blocks (as the eye sees it once PLAX has dithered).
TEST(Convert, PhotographsKeepTheirColoursClosely) {
    struct Kind {
        const char* name;
        std::function<std::vector<uint8_t>(const Pixels&)> encode;
        double bound, block_bound;
    };
    // The two numbers are the bound by pixel and the bound by block. They are tightest for the PNG
    // at its own size; enlarging or lossy coding adds error of its own before the GIF is made.
    const std::vector<Kind> kinds = {
        {"PNG", [](const Pixels& p) { return encode_png(p, PngLayout::rgb); }, 3, 1.5},
        {"PNG at 1.6x",
         [](const Pixels& p) {
             // Multiplying before dividing keeps the fraction, since 8 / 5 alone would be 1 in
             // integers. A side of 101 becomes 161.
             return encode_png(picture_encoders::enlarged(p, p.width * 8 / 5, p.height * 8 / 5),
                               PngLayout::rgb);
         },
         8, 3.5},
        {"JPEG q95", [](const Pixels& p) { return picture_encoders::encode_jpeg(p, 95); }, 10, 3.5},
        {"WebP q95", [](const Pixels& p) { return picture_encoders::encode_webp(p, 95); }, 10, 3.5},
        {"HEIC q90",
         [](const Pixels& p) {
             return picture_encoders::encode_heif(p, picture_encoders::HeifCodec::hevc, 90);
         },
         10, 3.5},
        {"AVIF q90",
         [](const Pixels& p) {
             return picture_encoders::encode_heif(p, picture_encoders::HeifCodec::av1, 90);
         },
         10, 3.5},
    };
    for (const Kind& kind : kinds) {
        // The sums start afresh for each kind, so the bounds hold for the mean over the pictures
        // and not for each one; a single poor result can be made up by the others, and the printed
        // lines show it.
        double sum = 0, block_sum = 0;
        int count = 0;
        for (const char* name : {"pillow-hopper.gif", "wuffs-hat.gif", "wuffs-harvesters.gif",
                                 "wuffs-hippopotamus.regular.gif"}) {
            const Pixels source = picture_encoders::corpus_picture(name);
            ASSERT_FALSE(source.bytes.empty()) << name;
            const std::vector<uint8_t> bytes = kind.encode(source);
            const Converted got = convert(bytes);
            ASSERT_TRUE(got.ok) << name << " as " << kind.name << ": " << got.error;
            // Against the photograph itself, at the size shown.
            const Pixels expected =
                picture_encoders::area_mean(source, got.rgb.width, got.rgb.height);
            const double error = picture_encoders::mean_error(got.rgb, expected);
            // Within a block, errors of opposite sign cancel: neighbours off by +6 and -6 have a
            // mean error of 6 by pixel but 0 by block. What stays is a shift of colour over an
            // area, hence the lower bound.
            const double block_error = picture_encoders::mean_error(got.rgb, expected, 8);
            std::printf(
                "quality: %-32s %-12s %4ux%-4u %3d colours, mean error %5.2f, "
                "over 8 x 8 blocks %5.2f\n",
                name, kind.name, got.rgb.width, got.rgb.height, got.conversion.colours, error,
                block_error);
            // A negative figure is no valid error and would lower the sum, helping the bound to
            // pass. A NaN fails here as well.
            ASSERT_GE(error, 0) << name;
            sum += error;
            block_sum += block_error;
            ++count;
        }
        std::printf(
            "quality: %-12s over the photographs: mean error %.2f, over 8 x 8 blocks %.2f\n",
            kind.name, sum / count, block_sum / count);
        // These do not stop the test, so one kind over its bound still leaves the others measured
        // and printed.
        EXPECT_LE(sum / count, kind.bound) << kind.name;
        EXPECT_LE(block_sum / count, kind.block_bound) << kind.name;
    }
}

// Damaged pictures: cut, flipped, or claiming 100000 x 100000 pixels, each
// refused in one line; none crashes or leaks (the sanitizers' build).
std::vector<uint8_t> claiming_huge(PictureKind kind, std::vector<uint8_t> bytes) {
    // Writes four bytes into this function's own copy, leaving the caller's picture intact. 100000
    // is 0x000186a0: 00 01 86 a0 in big-endian order, a0 86 01 00 in little-endian. Offsets are
    // not checked, so the input must be a whole encoded picture.
    auto put32 = [&](size_t at, uint32_t v, bool big) {
        for (size_t i = 0; i < 4; ++i) bytes[at + i] = uint8_t(v >> (big ? 24 - 8 * i : 8 * i));
    };
    switch (kind) {
        case PictureKind::png: {
            // IHDR's width and height, and its CRC made right again.
            put32(16, 100000, true);
            put32(20, 100000, true);
            // The CRC covers the chunk's type and its 13 data bytes, 17 from offset 12, and is
            // stored right after them at 29. It has to be computed after both sides are written;
            // with a stale one, a decoder could refuse the file for its checksum before the size
            // mattered.
            put32(29, uint32_t(crc32(0, bytes.data() + 12, 17)), true);
            break;
        }
        case PictureKind::jpeg:
            for (size_t i = 2; i + 9 < bytes.size(); ++i)
                if (bytes[i] == 0xff && bytes[i + 1] == 0xc0) {
                    // SOF0's sides: 65500 is the most libjpeg takes.
                    bytes[i + 5] = bytes[i + 7] = 0xff;
                    // After the marker come two bytes of length and one of precision, so the
                    // height is at i + 5 and the width at i + 7, both big-endian. 0xffdc is 255 *
                    // 256 + 220 = 65500.
                    bytes[i + 6] = bytes[i + 8] = 0xdc;
                    break;
                }
            break;
        case PictureKind::tiff:
            // ImageWidth and ImageLength, as LONGs, in a big-endian file.
            for (size_t i = 8; i + 12 <= bytes.size(); ++i)
                if (bytes[i] == 1 && (bytes[i + 1] == 0 || bytes[i + 1] == 1) &&
                    bytes[i + 2] == 0 && (bytes[i + 3] == 3 || bytes[i + 3] == 4) &&
                    bytes[i + 4] == 0 && bytes[i + 5] == 0 && bytes[i + 6] == 0 &&
                    bytes[i + 7] == 1) {
                    // An entry is 12 bytes: tag, type, count and value. The type may be SHORT,
                    // which ends at 65535, so it must become LONG before the value can hold
                    // 100000.
                    bytes[i + 3] = 4;
                    put32(i + 8, 100000, true);
                    // TIFF sorts its entries by tag, so the width (0x0100) has been changed by the
                    // time the length (0x0101) is met, and the search can end.
                    if (bytes[i + 1] == 1) break;
                }
            break;
        case PictureKind::bmp:
            // The 14-byte file header and the info header's own size field come first, which puts
            // the width at 18 and the height at 22, both little-endian.
            put32(18, 100000, false);
            put32(22, 100000, false);
            break;
        // Other kinds come back unchanged, so a picture of such a kind would not claim a huge
        // size.
        default:
            break;
    }
    return bytes;
}

TEST(Convert, DamagedPicturesAreRefusedInOneLine) {
    Pixels rgba = picture_encoders::corpus_picture("pillow-hopper.gif");
    rgba = picture_encoders::enlarged(rgba, 200, 150);
    struct Kind {
        PictureKind kind;
        std::vector<uint8_t> bytes;
    };
    // The order matters: entries 0, 1, 3 and 4 are picked by index for claiming_huge below. The
    // TIFF must be big-endian, as that function searches for big-endian entries. The JPEG has
    // orientation 6, so it carries EXIF data for the damage to reach.
    const Kind kinds[] = {
        {PictureKind::png, encode_png(rgba, PngLayout::rgb)},
        {PictureKind::jpeg, picture_encoders::encode_jpeg(rgba, 90, 6)},
        {PictureKind::webp, picture_encoders::encode_webp(rgba, 80)},
        {PictureKind::tiff, picture_encoders::encode_tiff(rgba, true)},
        {PictureKind::bmp, picture_encoders::encode_bmp(rgba)},
        {PictureKind::pnm, picture_encoders::encode_pnm(rgba)},
        {PictureKind::heic,
         picture_encoders::encode_heif(rgba, picture_encoders::HeifCodec::hevc, 80)},
        {PictureKind::avif,
         picture_encoders::encode_heif(rgba, picture_encoders::HeifCodec::av1, 80)},
    };
    // Checks what holds for every refusal and returns the message, so a caller can look for more
    // in it.
    auto expect_refused = [](const std::vector<uint8_t>& bytes, const std::string& what) {
        const Converted got = convert(bytes);
        EXPECT_FALSE(got.ok) << what;
        EXPECT_FALSE(got.error.empty()) << what;
        EXPECT_EQ(got.error.find('\n'), std::string::npos) << what << ": " << got.error;
        return got.error;
    };
    for (const Kind& k : kinds) {
        const std::string name = host::kind_name(k.kind);
        // The whole picture must convert first; otherwise the refusals below would say nothing
        // about the damage.
        ASSERT_TRUE(convert(k.bytes).ok) << name;
        for (double part : {0.02, 0.2, 0.5, 0.8, 0.99}) {
            // The length is rounded down: 0.02 of 1234 bytes keeps 24. Even at 0.99, with only the
            // end gone, the picture must be refused and not shown in part.
            const std::vector<uint8_t> cut(k.bytes.begin(),
                                           k.bytes.begin() + long(double(k.bytes.size()) * part));
            expect_refused(cut, name + " cut at " + std::to_string(part));
        }
        // Flipped bytes: a damaged picture may still be a picture, but nothing
        // may crash, and a refusal takes one line.
        for (size_t step : {7u, 61u, 997u}) {
            // Each step starts from a fresh copy, so the damage does not add up from one step to
            // the next.
            std::vector<uint8_t> flipped = k.bytes;
            // The first 16 bytes stay, so the damage lies behind the opening signature. A step of
            // 7 changes bytes 16, 23, 30 and so on, while 997 leaves long runs whole. XOR with a
            // value other than 0 changes each byte it touches.
            for (size_t i = 16; i < flipped.size(); i += step) flipped[i] ^= 0x5a;
            const Converted got = convert(flipped);
            if (!got.ok) {
                EXPECT_EQ(got.error.find('\n'), std::string::npos) << got.error;
            }
        }
    }
    const std::vector<uint8_t> huge[] = {
        claiming_huge(PictureKind::png, kinds[0].bytes),
        claiming_huge(PictureKind::tiff, kinds[3].bytes),
        claiming_huge(PictureKind::bmp, kinds[4].bytes),
        bytes_of("P6\n100000 100000\n255\n\x01\x02\x03"),
    };
    for (const auto& bytes : huge) {
        // The message must name the claimed size, which shows that the header was read and that
        // the size is reported, not merely the lack of pixel data.
        const std::string error = expect_refused(bytes, "100000 x 100000");
        EXPECT_NE(error.find("100000 x 100000"), std::string::npos) << error;
    }
    // Both sides are 65500, so the message reads the same whether or not orientation 6 has swapped
    // them.
    const std::string jpeg =
        expect_refused(claiming_huge(PictureKind::jpeg, kinds[1].bytes), "65500 x 65500");
    EXPECT_NE(jpeg.find("65500 x 65500"), std::string::npos) << jpeg;
    // A side too long for an int (stb_image's own reader of it overflows).
    expect_refused(bytes_of("P6\n" + std::string(120, '2')), "a PNM side of 120 digits");
    // The kinds test counts a plain P1 as a PNM, yet here a P3 with its samples written as text is
    // refused: being recognised does not mean being converted.
    expect_refused(bytes_of("P3\n1 1\n255\n0 0 0\n"), "a plain PNM");
    // A GIF and an unknown file are not converted.
    expect_refused(picture_encoders::read_corpus("wuffs-hat.gif"), "a GIF");
    // The text has no known kind, and its refusal must still give a message of one line.
    expect_refused(bytes_of("notes\n"), "text");
}

}  // namespace

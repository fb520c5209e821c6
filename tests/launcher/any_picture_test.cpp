// build/z100 and build/plax with pictures of other kinds, as a user runs
// them: a PNG, JPEG or WebP of a photograph looks like the GIF's own run,
// fitted to the screen and turned upright; what is shown is exactly the GIF
// the conversion keeps; a GIF under any name or from a pipe is the GIF's own
// run; a damaged picture is one line and code 65, PLAX not started, nothing
// left behind; a folder's other kinds only with --all-kinds.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/launcher/launcher_support.h"
#include "tests/support/picture_encoders.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
namespace pe = picture_encoders;
using Args = std::vector<std::string>;
using launcher_test::plax;
using launcher_test::Png;
using launcher_test::z100;
using pe::Pixels;
using test_support::CommandResult;
using test_support::ScratchDir;

const std::string REAL = test_support::corpus_dir() + "/real/";

Pixels as_pixels(const Png& png) {
    return {png.width, png.height, 3, png.rgb};
}

// The screen after PLAX has shown the picture at /D8, Escape at once.
Png screenshot(const std::string& picture, const Args& options = {}) {
    fs::remove("shot.png");
    Args args = {"--keys=", "--screenshot", "shot.png"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"--", picture, "/D8"});
    CommandResult result = z100(args);
    EXPECT_EQ(result.exit_code, 0) << picture << ": " << result.err;
    return launcher_test::read_png("shot.png");
}

// The block-mean difference of two screenshots (0-255, per channel).
double block_error(const Png& a, const Png& b) {
    EXPECT_GT(a.width, 0u);
    return pe::mean_error(as_pixels(a), as_pixels(b), 8);
}

// The stored pixels of a JPEG whose EXIF orientation turns them into
// `upright`: each orientation's inverse (5 and 7 swap the axes).
Pixels stored_for(const Pixels& upright, int orientation) {
    const uint32_t w = upright.width, h = upright.height;
    const bool swapped = orientation >= 5;
    Pixels out{swapped ? h : w, swapped ? w : h, 3, {}};
    for (uint32_t sy = 0; sy < out.height; ++sy)
        for (uint32_t sx = 0; sx < out.width; ++sx) {
            uint32_t x = sx, y = sy;
            switch (orientation) {
                case 2:
                    x = w - 1 - sx;
                    break;
                case 3:
                    x = w - 1 - sx, y = h - 1 - sy;
                    break;
                case 4:
                    y = h - 1 - sy;
                    break;
                case 5:
                    x = sy, y = sx;
                    break;
                case 6:
                    x = w - 1 - sy, y = sx;
                    break;
                case 7:
                    x = w - 1 - sy, y = h - 1 - sx;
                    break;
                case 8:
                    x = sy, y = h - 1 - sx;
                    break;
            }
            const uint8_t* p = &upright.bytes[(size_t(y) * w + x) * 3];
            out.bytes.insert(out.bytes.end(), p, p + 3);
        }
    return out;
}

std::vector<uint8_t> lossy(const std::string& kind, const Pixels& rgb) {
    if (kind == "png") return pe::encode_png(rgb, pe::PngLayout::rgb);
    if (kind == "jpg") return pe::encode_jpeg(rgb, 95);
    return pe::encode_webp(rgb, 90);
}

struct LikeTheGif {
    const char* photo;
    const char* kind;
    double within;
};

class AnyPictureLooksLikeTheGif : public testing::TestWithParam<LikeTheGif> {};

TEST_P(AnyPictureLooksLikeTheGif, ItsScreenshotIsTheGifsWithinTheLimit) {
    SKIP_WITHOUT_CORPUS();
    ScratchDir dir;
    const LikeTheGif& c = GetParam();
    const std::string stem = fs::path(c.photo).stem().string();
    const std::string file = std::string("photo.") + c.kind;
    test_support::write_file(file, lossy(c.kind, pe::corpus_picture(c.photo)));
    const double error = block_error(screenshot(file), screenshot(REAL + stem));
    std::printf("%s as %s: block error %.2f\n", c.photo, c.kind, error);
    EXPECT_LE(error, c.within);
}

INSTANTIATE_TEST_SUITE_P(Photographs, AnyPictureLooksLikeTheGif,
                         testing::Values(LikeTheGif{"pillow-hopper.gif", "png", 2},
                                         LikeTheGif{"pillow-hopper.gif", "jpg", 8},
                                         LikeTheGif{"pillow-hopper.gif", "webp", 8},
                                         LikeTheGif{"wuffs-hat.gif", "png", 2},
                                         LikeTheGif{"wuffs-hat.gif", "jpg", 8},
                                         LikeTheGif{"wuffs-hat.gif", "webp", 8}),
                         [](const auto& info) {
                             return test_support::corpus_test_name(info.param.photo) + "_" +
                                    info.param.kind;
                         });

// A picture that needs the conversion's fitting or turning, beside the
// picture made right by hand; the same picture shown the wrong way (cropped,
// not turned) must differ by far more, or the limit proves nothing.
struct MadeRight {
    const char* name;
    std::function<void()> write;  // picture.* (made right) and reference.png
    Args wrong_options;           // the picture shown wrongly
    std::string wrong_file;
};

TEST(AnyPicture, ALargePictureIsFittedAndATurnedJpegComesOutUpright) {
    SKIP_WITHOUT_CORPUS();
    const Pixels hopper = pe::corpus_picture("pillow-hopper.gif");
    const Pixels hat = pe::corpus_picture("wuffs-hat.gif");
    const MadeRight cases[] = {
        {"picture.png",
         [&] {
             const Pixels large = pe::enlarged(hopper, 1280, 1280);
             test_support::write_file("picture.png", pe::encode_png(large, pe::PngLayout::rgb));
             test_support::write_file(
                 "reference.png",
                 pe::encode_png(pe::area_mean(large, 480, 480), pe::PngLayout::rgb));
         },
         {"--fit", "none"},
         "picture.png"},
        {"picture.jpg",
         [&] {
             const Pixels upright = pe::enlarged(hat, 270, 336);
             test_support::write_file("picture.jpg",
                                      pe::encode_jpeg(stored_for(upright, 6), 95, 6));
             test_support::write_file("unturned.jpg", pe::encode_jpeg(stored_for(upright, 6), 95));
             test_support::write_file("reference.png", pe::encode_png(upright, pe::PngLayout::rgb));
         },
         {},
         "unturned.jpg"},
    };
    for (const MadeRight& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        c.write();
        const Png reference = screenshot("reference.png");
        const double right = block_error(screenshot(c.name), reference);
        const double wrong = block_error(screenshot(c.wrong_file, c.wrong_options), reference);
        std::printf("%s: block error %.2f, shown wrongly %.2f\n", c.name, right, wrong);
        EXPECT_LE(right, 20);
        EXPECT_GT(wrong, 40);
    }
}

// Every real picture of the corpus (its first frame) as PNG without and with
// transparency, JPEG and WebP, at its size and at 720 on its longer side
// (fitted), and two of them as JPEGs of each EXIF orientation: each is shown,
// its screenshot is that of the GIF the conversion kept, run as a GIF, and a
// turned JPEG is upright.
TEST(AnyPicture, EveryPictureShownIsTheGifTheConversionKept) {
    SKIP_WITHOUT_CORPUS();
    ScratchDir dir;
    fs::create_directories("pictures");
    fs::create_directories("kept");
    std::set<std::string> stems;
    auto add = [&](const std::string& stem, const std::string& kind,
                   const std::vector<uint8_t>& bytes) {
        ASSERT_FALSE(bytes.empty()) << stem;
        test_support::write_file("pictures/" + stem + "." + kind, bytes);
        stems.insert(stem);
    };
    for (const std::string& path : test_support::corpus_files("real")) {
        const std::string name = fs::path(path).filename().string();
        const Pixels own = pe::corpus_picture(name);
        ASSERT_GT(own.width, 0u) << name;
        const uint32_t longer = std::max(own.width, own.height);
        const uint32_t w = std::max<uint32_t>(1, own.width * 720 / longer);
        const uint32_t h = std::max<uint32_t>(1, own.height * 720 / longer);
        const Pixels large = longer < 720 ? pe::enlarged(own, w, h) : pe::area_mean(own, w, h);
        const std::string stem = fs::path(path).stem().string();
        for (const auto& [size, rgb] : {std::pair{"own", own}, std::pair{"720", large}}) {
            const std::string at = stem + "-" + size;
            Pixels rgba{rgb.width, rgb.height, 4, {}};
            for (size_t i = 0; i < rgb.bytes.size(); i += 3) {
                // Clear, half and opaque pixels in a pattern.
                const uint8_t alpha[3] = {0, 128, 255};
                rgba.bytes.insert(rgba.bytes.end(), {rgb.bytes[i], rgb.bytes[i + 1],
                                                     rgb.bytes[i + 2], alpha[(i / 3 / 7) % 3]});
            }
            add(at + "-rgb", "png", pe::encode_png(rgb, pe::PngLayout::rgb));
            add(at + "-alpha", "png", pe::encode_png(rgba, pe::PngLayout::rgba));
            add(at + "-jpg", "jpg", pe::encode_jpeg(rgb, 90));
            add(at + "-webp", "webp", pe::encode_webp(rgb, 80));
        }
    }
    const char* turned[] = {"wuffs-hat.gif", "giflib-porsche.gif"};
    for (const char* name : turned) {
        const Pixels upright = pe::corpus_picture(name);
        for (int orientation = 1; orientation <= 8; ++orientation)
            add(fs::path(name).stem().string() + "-exif" + std::to_string(orientation), "jpg",
                pe::encode_jpeg(stored_for(upright, orientation), 95, orientation));
    }
    CommandResult converted = z100({"--keys=", "--jobs", "4", "--all-kinds", "--screenshot",
                                    "shown/", "--keep-converted", "kept/", "--", "pictures", "/D8"},
                                   600);
    EXPECT_EQ(converted.exit_code, 0) << converted.err;
    CommandResult kept =
        z100({"--keys=", "--jobs", "4", "--screenshot", "again/", "--", "kept", "/D8"}, 600);
    EXPECT_EQ(kept.exit_code, 0) << kept.err;
    for (const std::string& stem : stems) {
        SCOPED_TRACE(stem);
        const Png shown = launcher_test::read_png("shown/" + stem + ".png");
        EXPECT_GT(shown.width, 0u);
        EXPECT_TRUE(test_support::file_exists("kept/" + stem + ".gif"));
        EXPECT_TRUE(shown == launcher_test::read_png("again/" + stem + ".png"));
    }
    for (const char* name : turned) {
        const std::string stem = fs::path(name).stem().string();
        const Png upright = launcher_test::read_png("shown/" + stem + "-exif1.png");
        for (int orientation = 2; orientation <= 8; ++orientation) {
            const std::string turned_stem = stem + "-exif" + std::to_string(orientation);
            EXPECT_LE(
                block_error(launcher_test::read_png("shown/" + turned_stem + ".png"), upright), 20)
                << turned_stem;
        }
    }
}

}  // namespace

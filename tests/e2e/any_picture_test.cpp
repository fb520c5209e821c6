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

#include "tests/support/picture_encoders.h"
#include "tests/support/program_runs.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
namespace pe = picture_encoders;
using Args = std::vector<std::string>;
using program_runs::plax;
using program_runs::Png;
using program_runs::z100;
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
    return program_runs::read_png("shot.png");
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
        const Png shown = program_runs::read_png("shown/" + stem + ".png");
        EXPECT_GT(shown.width, 0u);
        EXPECT_TRUE(test_support::file_exists("kept/" + stem + ".gif"));
        EXPECT_TRUE(shown == program_runs::read_png("again/" + stem + ".png"));
    }
    for (const char* name : turned) {
        const std::string stem = fs::path(name).stem().string();
        const Png upright = program_runs::read_png("shown/" + stem + "-exif1.png");
        for (int orientation = 2; orientation <= 8; ++orientation) {
            const std::string turned_stem = stem + "-exif" + std::to_string(orientation);
            EXPECT_LE(
                block_error(program_runs::read_png("shown/" + turned_stem + ".png"), upright), 20)
                << turned_stem;
        }
    }
}

// A GIF's run: what PLAX printed, the planes and trace it left, its code.
struct GifRun {
    int code = -1;
    std::string out;
    std::vector<uint8_t> planes, trace;
};

GifRun gif_run(const Args& command) {
    fs::remove("run.planes");
    fs::remove("run.trace");
    CommandResult result = test_support::run_command(command);
    return {result.exit_code, test_support::without_decoding_time(result.out),
            test_support::read_file("run.planes"), test_support::read_file("run.trace")};
}

// A GIF under another name or from a pipe is the run of the GIF under its
// own name: planes, trace and code; PLAX prints only the name it was given.
TEST(AnyPicture, AGifUnderAnyNameOrFromAPipeIsTheGifsOwnRun) {
    SKIP_WITHOUT_CORPUS();
    const std::string corpus[] = {REAL + "pillow-hopper.gif",
                                  test_support::corpus_dir() + "/malformed/nsgif-afl-112.gif"};
    const Args options = {"--keys=", "--planes", "run.planes", "--trace", "run.trace", "--"};
    auto command = [&](const std::string& picture) {
        Args args = {test_support::z100_program()};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {picture, "/D8"});
        return args;
    };
    struct Named {
        std::string file, argument, printed;
    };
    const Named names[] = {{"noext", "noext", "noext.gif"},
                           {"pic.dat", "pic.dat", "pic.gif"},
                           {"NOEXT.GIF.bin", "NOEXT.GIF.bin", "NOEXT.GIF.gif"}};
    for (const std::string& path : corpus) {
        SCOPED_TRACE(path);
        ScratchDir dir;
        const std::vector<uint8_t> gif = test_support::read_file(path);
        ASSERT_TRUE(gif.size() > 6 && std::string(gif.begin(), gif.begin() + 4) == "GIF8");
        test_support::write_file("ref.gif", gif);
        const GifRun own = gif_run(command("ref"));
        ASSERT_FALSE(own.planes.empty());
        ASSERT_NE(own.out.find("ref.gif"), std::string::npos) << own.out;
        auto expect_as_own = [&](const GifRun& run, const std::string& printed) {
            SCOPED_TRACE(printed);
            std::string out = own.out;
            out.replace(out.find("ref.gif"), 7, printed);
            EXPECT_EQ(run.code, own.code);
            EXPECT_EQ(run.out, out);
            EXPECT_TRUE(run.planes == own.planes);
            EXPECT_TRUE(run.trace == own.trace);
        };
        for (const Named& named : names) {
            test_support::write_file(named.file, gif);
            expect_as_own(gif_run(command(named.argument)), named.printed);
        }
        std::string piped = "cat ref.gif | exec";
        for (const std::string& arg : command("-")) piped += " '" + arg + "'";
        expect_as_own(gif_run({"/bin/sh", "-c", piped}), "stdin.gif");
        EXPECT_FALSE(test_support::file_exists("raster.tmp"));
    }
}

// What is no picture stays as it was: a text file is PLAX's bad file under
// the .gif name; a picture is found by its own name only, never by its stem.
TEST(AnyPicture, WhatIsNoPictureAndAStemStayPlaxsBadFile) {
    ScratchDir dir;
    test_support::write_file("notes.txt", {'h', 'e', 'l', 'l', 'o', '\n'});
    test_support::write_file(
        "photo.jpg", pe::encode_jpeg(pe::Pixels{2, 2, 3, std::vector<uint8_t>(12, 200)}, 95));
    for (const auto& [argument, printed] :
         {std::pair{"notes.txt", "notes.txt.gif"}, std::pair{"photo", "photo.gif"}}) {
        CommandResult result = plax({argument});
        EXPECT_EQ(result.exit_code, 2) << argument;
        EXPECT_NE(result.out.find(std::string("bad file : ") + printed + " "), std::string::npos)
            << result.out;
        EXPECT_EQ(result.err.find("JPEG"), std::string::npos) << result.err;
    }
}

// Damaged pictures: each ends with code 65 and one line on stderr naming it,
// PLAX not started (nothing on stdout), nothing left in the folder.
std::vector<uint8_t> with_size_claimed(const std::string& kind, std::vector<uint8_t> bytes) {
    if (kind == "png") {  // IHDR's width and height, its CRC made again
        for (size_t at : {16u, 20u}) {
            const uint8_t big[4] = {0x00, 0x01, 0x86, 0xA0};  // 100000
            std::copy(big, big + 4, bytes.begin() + long(at));
        }
        const uLong crc = crc32(0, bytes.data() + 12, 17);
        for (int i = 0; i < 4; ++i) bytes[29 + size_t(i)] = uint8_t(crc >> (24 - 8 * i));
        return bytes;
    }
    if (kind == "jpg") {  // the frame's height and width: 60000, below libjpeg's own limit
        for (size_t i = 2; i + 8 < bytes.size(); ++i)
            if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC2)) {
                for (size_t at : {i + 5, i + 7}) bytes[at] = 0xEA, bytes[at + 1] = 0x60;
                return bytes;
            }
        return {};
    }
    // WebP: an animation on a canvas of 60000 x 60000 (libwebp itself refuses
    // 2^32 pixels), its one frame the picture's own: VP8X, ANIM, then ANMF
    // around the picture's chunk.
    auto le = [](std::vector<uint8_t>& out, uint64_t value, int bytes_of) {
        for (int i = 0; i < bytes_of; ++i) out.push_back(uint8_t(value >> (8 * i)));
    };
    const std::vector<uint8_t> frame(bytes.begin() + 12, bytes.end());
    const uint32_t width = 128, height = 128;  // the frame's, as encoded
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F', 0,   0,   0,   0,
                                'W', 'E', 'B', 'P', 'V', 'P', '8', 'X'};
    le(out, 10, 4);
    le(out, 0x02, 4);  // animated
    le(out, 60000 - 1, 3);
    le(out, 60000 - 1, 3);
    out.insert(out.end(), {'A', 'N', 'I', 'M'});
    le(out, 6, 4);
    le(out, 0, 4);
    le(out, 0, 2);
    out.insert(out.end(), {'A', 'N', 'M', 'F'});
    le(out, uint32_t(16 + frame.size()), 4);
    le(out, 0, 6);
    le(out, width - 1, 3);
    le(out, height - 1, 3);
    le(out, 100, 3);
    le(out, 0, 1);
    out.insert(out.end(), frame.begin(), frame.end());
    const uint32_t riff = uint32_t(out.size() - 8);
    for (int i = 0; i < 4; ++i) out[4 + size_t(i)] = uint8_t(riff >> (8 * i));
    return out;
}

TEST(AnyPicture, EveryDamagedPictureIsOneLineAndCode65) {
    SKIP_WITHOUT_CORPUS();
    const Pixels hopper = pe::corpus_picture("pillow-hopper.gif");
    struct Damage {
        std::string name;
        std::function<std::vector<uint8_t>(const std::vector<uint8_t>&)> apply;
        std::string said;  // in the line besides the name
    };
    std::vector<Damage> damages;
    for (const int eighths : {0, 1, 4, 6, 7}) {
        damages.push_back({"cut-" + std::to_string(eighths),
                           [eighths](std::vector<uint8_t> b) {
                               // 0: just past the signature and a header's start
                               b.resize(eighths == 0 ? 20 : b.size() * size_t(eighths) / 8);
                               return b;
                           },
                           ""});
    }
    // PNG's checksums and JPEG's coding find bytes flipped anywhere in the
    // middle; WebP has no checksum, so its flip is in the frame's header.
    damages.push_back({"flipped",
                       [](std::vector<uint8_t> b) {
                           const bool webp = b[0] == 'R';
                           const size_t from = webp ? 20 : b.size() / 2;
                           for (size_t i = from; i < from + 32; ++i) b[i] ^= 0xFF;
                           return b;
                       },
                       ""});
    for (const std::string kind : {"png", "jpg", "webp"}) {
        const std::vector<uint8_t> good = kind == "png" ? pe::encode_png(hopper, pe::PngLayout::rgb)
                                          : kind == "jpg" ? pe::encode_jpeg(hopper, 95)
                                                          : pe::encode_webp(hopper, -1);
        std::vector<Damage> all = damages;
        all.push_back({"huge",
                       [kind](const std::vector<uint8_t>& b) { return with_size_claimed(kind, b); },
                       kind == "png" ? "100000" : "60000"});
        for (const Damage& damage : all) {
            const std::string file = damage.name + "." + kind;
            SCOPED_TRACE(file);
            ScratchDir dir;
            const std::vector<uint8_t> bytes = damage.apply(good);
            ASSERT_FALSE(bytes.empty());
            test_support::write_file(file, bytes);
            CommandResult result = z100({"--keys=", "--", file, "/D8"});
            EXPECT_EQ(result.exit_code, 65);
            EXPECT_EQ(result.out, "");
            EXPECT_TRUE(result.err.starts_with("z100: " + file + " cannot be shown: "))
                << result.err;
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
            EXPECT_TRUE(result.err.ends_with("\n"));
            EXPECT_NE(result.err.find(damage.said), std::string::npos) << result.err;
            std::vector<std::string> left;
            for (const fs::directory_entry& entry : fs::directory_iterator("."))
                left.push_back(entry.path().filename().string());
            EXPECT_EQ(left, std::vector<std::string>{file});
        }
    }
}

// A folder stands for its GIFs; with --all-kinds for its pictures of every
// kind in natural order, the notes never; a batch names cat.jpg's outputs
// cat-2 after cat.gif's, each the screen of that picture's own run.
TEST(AnyPicture, AFolderTakesItsOtherKindsOnlyWithAllKinds) {
    SKIP_WITHOUT_CORPUS();
    ScratchDir dir;
    fs::create_directories("pics");
    const Pixels hat = pe::corpus_picture("wuffs-hat.gif");
    const Pixels hopper = pe::corpus_picture("pillow-hopper.gif");
    test_support::write_file("pics/cat.gif", test_support::read_file(REAL + "wuffs-hat.gif"));
    test_support::write_file("pics/cat.jpg", pe::encode_jpeg(hopper, 95));
    test_support::write_file("pics/10-b.png", pe::encode_png(hat, pe::PngLayout::rgb));
    test_support::write_file("pics/2-a.webp", pe::encode_webp(hopper, 90));
    test_support::write_file("pics/1-c.gif", test_support::read_file(REAL + "giflib-porsche.gif"));
    test_support::write_file("pics/notes.txt", {'h', 'i', '\n'});
    struct FolderCase {
        Args options;
        std::vector<std::string> printed;  // in order
        std::vector<std::string> outputs;  // sorted by name
        std::vector<std::string> shown;    // the picture each output shows
    };
    const FolderCase cases[] = {
        {{}, {"1-c.gif", "cat.gif"}, {"1-c.png", "cat.png"}, {"1-c.gif", "cat.gif"}},
        {{"--all-kinds"},
         {"1-c.gif", "2-a.gif", "10-b.gif", "cat.gif", "cat.gif"},
         {"1-c.png", "10-b.png", "2-a.png", "cat-2.png", "cat.png"},
         {"1-c.gif", "10-b.png", "2-a.webp", "cat.jpg", "cat.gif"}},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.options.empty() ? "GIFs" : "all kinds");
        fs::remove_all("out");
        Args args = {"--keys=", "--screenshot", "out/"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"--", "pics", "/D8"});
        CommandResult result = z100(args);
        EXPECT_EQ(result.exit_code, 0) << result.err;
        std::vector<std::string> printed;
        for (size_t at = result.out.find(".gif:"); at != std::string::npos;
             at = result.out.find(".gif:", at + 1)) {
            const size_t start = result.out.find_last_of("z\n", at) + 1;
            printed.push_back(result.out.substr(start, at + 4 - start));
        }
        EXPECT_EQ(printed, c.printed) << result.out;
        std::vector<std::string> outputs;
        for (const fs::directory_entry& entry : fs::directory_iterator("out"))
            outputs.push_back(entry.path().filename().string());
        std::sort(outputs.begin(), outputs.end());
        EXPECT_EQ(outputs, c.outputs);
        for (size_t i = 0; i < c.outputs.size() && i < c.shown.size(); ++i)
            EXPECT_TRUE(program_runs::read_png("out/" + c.outputs[i]) ==
                        screenshot("pics/" + c.shown[i]))
                << c.outputs[i];
    }
}

}  // namespace

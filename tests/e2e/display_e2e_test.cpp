// The picture as a user sees it: build/z100 runs PLAX headless on fixtures made
// with the project's GIF writer and on real files, and the plane memory at the
// end is compared with what the picture should look like, computed here from
// giflib's decoding and the dither tables, without PLAX's code.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/dither_reference.h"
#include "tests/support/giflib_reference.h"
#include "tests/support/pictures.h"
#include "tests/support/test_support.h"
#include "tools/gif_writer.h"

namespace {

using giflib_reference::Picture;

// ---- The dither, stated again from its tables -----------------------------

// The threshold of screen pixel (x, y) for dither size n.
int threshold(int n, int x, int y) {
    for (const dither_reference::Tile& tile : dither_reference::TILES)
        if (tile.size == n) return dither_reference::cell(tile, x, y);
    ADD_FAILURE() << "no tile of size " << n;
    return 1;
}

enum class Rendering { colour, grey, one_plane };

// Whether plane p (0 green, 1 red, 2 blue) is lit at screen pixel (x, y) for a
// colour: colour dithers each component into its plane; one plane dithers the
// luminance between black and white; grey dithers it between the two nearest
// of the eight plane mixes taken as greys (green 4, red 2, blue 1).
bool plane_lit(Rendering rendering, int n, const uint8_t rgb[3], int p, int x, int y) {
    const int t = threshold(n, x, y);
    const long luminance = 30L * rgb[0] + 59L * rgb[1] + 11L * rgb[2];
    switch (rendering) {
        case Rendering::colour: {
            const int component = rgb[p == 0 ? 1 : p == 1 ? 0 : 2];
            return t <= component * (n + 1) / 256;
        }
        case Rendering::one_plane:
            return t <= luminance * (n + 1) / 25501;
        case Rendering::grey: {
            const long level = luminance * (7 * n + 1) / 25501;
            if (level == 0) return false;
            const long lower = (level - 1) / n, above = (level - 1) % n + 1;
            const long grey = t <= above ? lower + 1 : lower;
            return (grey & (4 >> p)) != 0;
        }
    }
    return false;
}

// ---- What the screen should hold ------------------------------------------

struct View {
    Rendering rendering = Rendering::colour;
    int size = 1;
    int lines = 480;
    bool monochrome_display = false;  // the console reports one plane
};

std::string view_name(const View& view) {
    std::string name = view.rendering == Rendering::colour ? "colour"
                       : view.rendering == Rendering::grey ? "grey"
                                                           : "oneplane";
    name += std::to_string(view.size) + "_" + std::to_string(view.lines) + "lines";
    if (view.monochrome_display) name += "_monodisplay";
    return name;
}

using Planes = std::vector<uint8_t>;  // green, red, blue, 65536 bytes each, as --planes writes

// The planes after PLAX has shown the picture's first image on a screen that
// held nothing: when `whole_screen` (after a redraw) every row of the logical
// screen that fits, else (straight after decoding) the image's rows only.
Planes expected_planes(const Picture& picture, const View& view, bool whole_screen) {
    Planes planes(3 * 65536, 0);
    const int screen_w = picture.screen_width, screen_h = picture.screen_height;
    const int stored_width = screen_w <= 320 ? 320 : screen_w <= 640 ? 640 : screen_w;
    const bool doubled_down = 2 * screen_h <= view.lines;
    const bool doubled_across = stored_width <= 320;
    const int colours = static_cast<int>(picture.image_colors.size() / 3);
    const int planes_drawn =
        view.rendering == Rendering::one_plane || view.monochrome_display ? 1 : 3;
    const Rendering rendering = planes_drawn == 1 ? Rendering::one_plane : view.rendering;

    const int first = whole_screen ? 0 : picture.top;
    const int end = whole_screen ? screen_h : picture.top + picture.height;
    std::vector<uint8_t> row(stored_width);
    for (int r = first; r < end && r < view.lines; ++r) {
        std::fill(row.begin(), row.end(), picture.background);
        if (r >= picture.top && r < picture.top + picture.height)
            for (int c = 0; c < picture.width && picture.left + c < stored_width; ++c)
                row[picture.left + c] = picture.pixels[size_t(r - picture.top) * picture.width + c];
        for (int y : doubled_down ? std::vector<int>{2 * r, 2 * r + 1} : std::vector<int>{r}) {
            if (y >= view.lines) continue;
            for (int x = 0; x < 640; ++x) {
                const int index = row[doubled_across ? x / 2 : x];
                // An index beyond the table has the patterns of program start: dark.
                if (index >= colours) continue;
                for (int p = 0; p < planes_drawn; ++p)
                    if (plane_lit(rendering, view.size, &picture.image_colors[3 * index], p, x, y))
                        planes[size_t(p) * 65536 + size_t(y) * 128 + size_t(x / 8)] |=
                            static_cast<uint8_t>(0x80 >> (x % 8));
            }
        }
    }
    return planes;
}

::testing::AssertionResult same_planes(const Planes& actual, const Planes& expected) {
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure()
               << "the planes file holds " << actual.size() << " bytes, not " << expected.size();
    size_t differing = 0;
    std::ostringstream first;
    static const char* const NAMES[] = {"green", "red", "blue"};
    for (size_t i = 0; i < actual.size(); ++i) {
        if (actual[i] == expected[i]) continue;
        if (differing++ == 0)
            first << NAMES[i / 65536] << " plane, screen line " << (i % 65536) / 128 << ", byte "
                  << (i % 128) << ": 0x" << std::hex << int(actual[i]) << " instead of 0x"
                  << int(expected[i]);
    }
    if (differing == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << differing << " plane bytes differ, first at " << first.str();
}

// ---- Running PLAX on the emulated machine ---------------------------------

struct PlaxRun {
    int exit_code = -1;
    std::string out, err;
    Planes planes;
};

// Runs build/z100 on NAME.gif in the current directory (a scratch directory).
PlaxRun run_plax(const View& view, const std::vector<std::string>& keys_and_options,
                 std::vector<std::string> switches = {}) {
    std::vector<std::string> argv = {test_support::z100_program(), "--planes=planes.bin"};
    if (view.monochrome_display)
        argv.push_back("--config=1B");
    else if (view.lines == 400)
        argv.push_back("--config=0A");  // the 480-line mode refused
    argv.insert(argv.end(), keys_and_options.begin(), keys_and_options.end());
    argv.push_back("--");
    argv.push_back("picture");
    argv.push_back("/D" + std::to_string(view.size));
    if (view.rendering == Rendering::grey) argv.push_back("/M");
    if (view.rendering == Rendering::one_plane) argv.push_back("/1");
    if (view.lines == 240) argv.push_back("/I");
    argv.insert(argv.end(), switches.begin(), switches.end());
    unlink("planes.bin");
    const test_support::CommandResult result = test_support::run_command(argv);
    PlaxRun run;
    run.exit_code = result.timed_out ? -2 : result.exit_code;
    run.out = result.out;
    run.err = result.err;
    if (test_support::file_exists("planes.bin")) run.planes = test_support::read_file("planes.bin");
    return run;
}

Picture decoded(const std::vector<uint8_t>& bytes) {
    std::optional<Picture> picture = giflib_reference::decode(bytes);
    if (!picture) throw std::runtime_error("giflib cannot decode the picture");
    return *picture;
}

// ---- The pictures -----------------------------------------------------------

gif_writer::ColorTable colour_cube(int steps) {  // steps^3 colours
    gif_writer::ColorTable table;
    for (int r = 0; r < steps; ++r)
        for (int g = 0; g < steps; ++g)
            for (int b = 0; b < steps; ++b)
                table.colors.push_back({uint8_t(r * 255 / (steps - 1)),
                                        uint8_t(g * 255 / (steps - 1)),
                                        uint8_t(b * 255 / (steps - 1))});
    return table;
}

using test_support::single_image_picture;

// Colour blocks with gradients in them, so that every level of every plane
// shows up somewhere.
int blocks(int x, int y, int colours) {
    return (x / 7 + (y / 5) * 11 + x * y / 97) % colours;
}

std::vector<uint8_t> local_table_picture() {
    // The global table is all white; the image brings its own colours.
    gif_writer::ColorTable white;
    white.colors.assign(4, gif_writer::Color{255, 255, 255});
    const gif_writer::ColorTable local = colour_cube(3);  // 27 colours, table of 32
    std::vector<uint8_t> pixels(200 * 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) pixels[size_t(y) * 200 + x] = uint8_t(blocks(x, y, 27));
    gif_writer::Gif gif{.width = 200, .height = 100, .global_table = white};
    gif.blocks.push_back(gif_writer::Image{
        .width = 200, .height = 100, .local_table = local, .min_code_size = 5, .pixels = pixels});
    return gif_writer::encode(gif);
}

std::vector<uint8_t> offset_image_picture() {
    // A 100 x 50 image at (20, 10) on a 160 x 120 screen whose background is
    // index 5; below and beside the image the rows hold the background.
    std::vector<uint8_t> pixels(100 * 50);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x) pixels[size_t(y) * 100 + x] = uint8_t(blocks(x, y, 8));
    gif_writer::Gif gif{
        .width = 160, .height = 120, .background = 5, .global_table = colour_cube(2)};
    gif.blocks.push_back(gif_writer::Image{
        .left = 20, .top = 10, .width = 100, .height = 50, .min_code_size = 3, .pixels = pixels});
    return gif_writer::encode(gif);
}

struct PictureSource {
    std::string name;
    std::function<std::vector<uint8_t>()> bytes;
    bool corpus = false;
};

std::vector<PictureSource> fixtures() {
    return {
        // Doubled both ways on 480 and 400 lines, across only on 240.
        {"fixture_320x200",
         [] {
             return single_image_picture(320, 200, colour_cube(6),
                                         [](int x, int y) { return blocks(x, y, 216); });
         }},
        // Doubled down on 480 lines only.
        {"fixture_640x240",
         [] {
             return single_image_picture(640, 240, colour_cube(4),
                                         [](int x, int y) { return blocks(x, y, 64); });
         }},
        // One line too many to double down on 480 lines, one pixel too wide to double across.
        {"fixture_321x241",
         [] {
             return single_image_picture(321, 241, gif_writer::gray_table(32),
                                         [](int x, int y) { return (x + y) % 32; });
         }},
        // Taller and wider than every screen.
        {"fixture_800x600",
         [] {
             return single_image_picture(800, 600, colour_cube(2),
                                         [](int x, int y) { return blocks(x, y, 8); });
         }},
        // Wider than the screen, a line longer than 640.
        {"fixture_1000x150",
         [] {
             return single_image_picture(1000, 150, colour_cube(5),
                                         [](int x, int y) { return blocks(x, y, 125); });
         }},
        // Interlaced and taller than every screen, narrow enough to double across.
        {"fixture_300x500_interlaced",
         [] {
             return single_image_picture(
                 300, 500, colour_cube(5), [](int x, int y) { return blocks(x, y, 125); }, true);
         }},
        {"fixture_local_table", local_table_picture},
        {"fixture_offset_image", offset_image_picture},
    };
}

// A few real files that between them cover the placements: doubled both ways,
// neither, interlaced, photographs taller and wider than the screen.
const char* const CORPUS_PICTURES[] = {
    "giflib-porsche",              // 320 x 200
    "giflib-solid2",               // 640 x 400
    "imagegif-interlaced",         // 540 x 330, interlaced
    "wuffs-hibiscus.regular",      // 312 x 442 photograph
    "wuffs-harvesters",            // 1165 x 859 photograph
    "pillow-test.colors",          // 807 x 606, 16 colours
    "pillow-hopper",               // 128 x 128 photograph
    "giflib-treescap-interlaced",  // 40 x 40, interlaced
};

std::vector<PictureSource> pictures() {
    std::vector<PictureSource> all = fixtures();
    for (const char* name : CORPUS_PICTURES) {
        std::string file = name;
        all.push_back({file,
                       [file] {
                           return test_support::read_file(test_support::corpus_dir() + "/real/" +
                                                          file + ".gif");
                       },
                       true});
    }
    return all;
}

// Every dither size with every rendering once, the three screens taken in
// turn, and the monochrome display.
std::vector<View> views() {
    std::vector<View> all;
    const int sizes[] = {1, 8, 64};
    const Rendering renderings[] = {Rendering::colour, Rendering::grey, Rendering::one_plane};
    const int screens[] = {480, 400, 240};
    for (int s = 0; s < 3; ++s)
        for (int r = 0; r < 3; ++r) all.push_back({renderings[r], sizes[s], screens[(s + r) % 3]});
    all.push_back({Rendering::colour, 8, 480, true});
    return all;
}

// Readable test names in CTest's listing.
void PrintTo(const PictureSource& source, std::ostream* out) {
    *out << source.name;
}
void PrintTo(const View& view, std::ostream* out) {
    *out << view_name(view);
}

class Screens : public ::testing::TestWithParam<std::tuple<PictureSource, View>> {};

TEST_P(Screens, PlanesAfterDecodingShowThePicture) {
    const auto& [source, view] = GetParam();
    if (source.corpus) SKIP_WITHOUT_CORPUS();
    test_support::ScratchDir scratch;
    const std::vector<uint8_t> bytes = source.bytes();
    test_support::write_file("picture.gif", bytes);
    const PlaxRun run = run_plax(view, {"--keys="});
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_TRUE(same_planes(run.planes, expected_planes(decoded(bytes), view, false)));
    EXPECT_FALSE(test_support::file_exists("raster.tmp"));
}

INSTANTIATE_TEST_SUITE_P(Pictures, Screens,
                         ::testing::Combine(::testing::ValuesIn(pictures()),
                                            ::testing::ValuesIn(views())),
                         [](const auto& info) {
                             std::string name = std::get<0>(info.param).name + "_" +
                                                view_name(std::get<1>(info.param));
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// ---- Keys ---------------------------------------------------------------------

const char* const BANNER_START = plax::BANNER;

// What PLAX prints in a run that decodes one image: its newline, the bell,
// one bell per Enter, the console reset, the decoding time and the banner.
::testing::AssertionResult viewing_output(const std::string& out, size_t enters) {
    const std::string start = "\n" + std::string(1 + enters, '\a') + "\x1bz" + "picture.gif:  ";
    if (out.compare(0, start.size(), start) != 0)
        return ::testing::AssertionFailure()
               << "output does not begin with the newline, " << 1 + enters
               << " bells and the reset: " << ::testing::PrintToString(out);
    size_t at = start.size();
    const size_t digits = out.find_first_not_of("0123456789", at);
    const std::string tail = " seconds to decode.\n" + std::string(BANNER_START);
    if (digits == at || digits == std::string::npos || out.compare(digits, tail.size(), tail) != 0)
        return ::testing::AssertionFailure()
               << "no decoding time and banner after the reset: " << ::testing::PrintToString(out);
    if (out.back() != '\n' || out.find('\n', digits + tail.size()) != out.size() - 1)
        return ::testing::AssertionFailure()
               << "more after the banner line: " << ::testing::PrintToString(out);
    return ::testing::AssertionSuccess();
}

struct KeyCase {
    const char* what;
    const char* keys;  // in --keys notation
    std::vector<std::string> switches;
    size_t enters;
    View shown;    // what the planes show at the end
    bool redrawn;  // the whole screen drawn again from the line store
};

void PrintTo(const KeyCase& c, std::ostream* out) {
    *out << c.what;
}

class Keys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(Keys, SeenFromOutside) {
    const KeyCase& c = GetParam();
    test_support::ScratchDir scratch;
    const std::vector<uint8_t> bytes = offset_image_picture();
    test_support::write_file("picture.gif", bytes);
    const PlaxRun run = run_plax(View{}, {std::string("--keys=") + c.keys}, c.switches);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(viewing_output(run.out, c.enters));
    EXPECT_TRUE(same_planes(run.planes, expected_planes(decoded(bytes), c.shown, c.redrawn)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Keys,
    ::testing::Values(
        KeyCase{"escape", "", {}, 0, {Rendering::colour, 1}, false},
        KeyCase{"enter_alone", "\\r", {}, 1, {Rendering::colour, 1}, false},
        KeyCase{"size8", "3\\r", {}, 1, {Rendering::colour, 8}, true},
        KeyCase{"size8_then_back", "30\\r", {}, 1, {Rendering::colour, 1}, false},
        KeyCase{"mono_then_colour", "mc\\r", {}, 1, {Rendering::colour, 1}, false},
        KeyCase{"grey", "M\\r", {}, 1, {Rendering::grey, 1}, true},
        KeyCase{"pending_dropped", "5\\e", {}, 0, {Rendering::colour, 1}, false},
        KeyCase{"quick", "3\\r", {"/Q"}, 1, {Rendering::colour, 1}, false},
        KeyCase{"quick_grey", "6M\\r", {"/Q"}, 1, {Rendering::colour, 1}, false},
        KeyCase{"ignored", "79x \\x08", {}, 0, {Rendering::colour, 1}, false},
        KeyCase{"two_changes", "6M\\r3\\rC\\r", {}, 3, {Rendering::colour, 8}, true},
        KeyCase{"from_grey_to_colour", "c\\r", {"/M", "/D4"}, 1, {Rendering::colour, 4}, true}),
    [](const auto& info) { return std::string(info.param.what); });

// A redraw reads spilled rows back from raster.tmp: with a heap too small for
// the picture, the planes are the same as with the whole heap.
TEST(Spill, RedrawAfterSpillShowsTheSamePlanes) {
    test_support::ScratchDir scratch;
    const std::vector<uint8_t> bytes = single_image_picture(
        640, 400, colour_cube(6), [](int x, int y) { return blocks(x, y, 216); });
    test_support::write_file("picture.gif", bytes);
    const View shown{Rendering::colour, 8, 480};
    // The input buffer and about 40 rows of 640 bytes, for 400 rows.
    const PlaxRun small = run_plax(View{}, {"--keys=3\\r", "--heap=34000"});
    const PlaxRun whole = run_plax(View{}, {"--keys=3\\r"});
    ASSERT_EQ(small.exit_code, 0) << small.out << small.err;
    ASSERT_EQ(whole.exit_code, 0) << whole.out << whole.err;
    EXPECT_TRUE(same_planes(small.planes, whole.planes));
    EXPECT_TRUE(same_planes(small.planes, expected_planes(decoded(bytes), shown, true)));
    EXPECT_FALSE(test_support::file_exists("raster.tmp"));
}

}  // namespace

// Whole pictures decoded in process by the parser, the LZW decoder and the row
// sequencing: the rows the line store holds must be the colour indices that
// giflib and other projects' expected outputs give.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "display/video_mode.h"
#include "gif/input_buffer.h"
#include "gif/rows.h"
#include "gif/stream.h"
#include "platform/platform.h"
#include "store/line_store.h"
#include "tests/support/gif_layout.h"
#include "tests/support/giflib_reference.h"
#include "tests/support/plax_session.h"
#include "tests/support/test_support.h"
#include "tools/gif_writer.h"

namespace {

// The file up to the end of its first image, then the trailer: later images
// would draw over the first.
std::vector<uint8_t> first_image_only(const std::vector<uint8_t>& bytes) {
    const test_support::GifLayout layout = test_support::read_layout(bytes);
    if (layout.images.empty()) return bytes;
    std::vector<uint8_t> out(bytes.begin(), bytes.begin() + long(layout.images[0].end));
    out.push_back(0x3B);
    return out;
}

struct Decoded {
    uint16_t lines = 0, line_length = 0, screen_width = 0, screen_height = 0;
    uint8_t background = 0;
    std::vector<std::vector<uint8_t>> rows;  // store indices 0 .. lines - 1, line_length bytes
};

// decode_stream in display mode over these bytes, then every row of the screen
// fetched back from the line store (spilled rows are read back).
Decoded decode_in_process(const std::vector<uint8_t>& bytes, uint32_t heap_bytes,
                          test_support::FaultFileSystem* files = nullptr) {
    test_support::ScratchDir dir;
    test_support::write_file(dir.file("picture.gif"), bytes);
    test_support::PlaxSession session(files);
    plax::set_heap_budget(heap_bytes);
    Decoded decoded;
    int code = test_support::exit_code_of([&] {
        plax::open_picture_file("picture.gif");
        plax::open_line_store();
        plax::decode_stream();
        decoded.lines = std::min(plax::screen_info.lines, plax::SCRATCH_ROW);
        decoded.line_length = plax::line_length;
        decoded.screen_width = plax::screen_descriptor.width;
        decoded.screen_height = plax::screen_descriptor.height;
        decoded.background = plax::screen_descriptor.background;
        for (uint16_t r = 0; r < decoded.lines; ++r) {
            const plax::LineSlot* slot = plax::get_line(r);
            decoded.rows.emplace_back(slot->buffer, slot->buffer + plax::line_length);
            plax::return_line(slot, plax::RowChange::unchanged);
        }
    });
    plax::close_line_store();
    EXPECT_EQ(code, -1) << "the run ended early";
    EXPECT_FALSE(test_support::file_exists(dir.file("raster.tmp")));
    return decoded;
}

using test_support::corpus_test_name;

class RealPictures : public testing::TestWithParam<std::string> {};

// Inside the first image's rectangle (within the buffer and the screen) the
// rows hold giflib's indices; elsewhere in those rows and above them, the
// screen's background.
TEST_P(RealPictures, FirstImageRowsEqualGiflibs) {
    SKIP_WITHOUT_CORPUS();
    std::vector<uint8_t> bytes = first_image_only(test_support::read_file(GetParam()));
    std::optional<giflib_reference::Picture> reference = giflib_reference::decode(bytes);
    ASSERT_TRUE(reference.has_value()) << "giflib cannot decode the first image";
    Decoded ours = decode_in_process(bytes, plax::DEFAULT_HEAP_BYTES);
    ASSERT_EQ(ours.lines, 480);
    const giflib_reference::Picture& p = *reference;
    const int bottom = std::min(p.top + p.height, int(ours.lines));
    size_t mismatches = 0;
    for (int r = 0; r < bottom; ++r) {
        for (int c = 0; c < ours.line_length; ++c) {
            bool inside = r >= p.top && c >= p.left && c < p.left + p.width;
            uint8_t expected = inside ? p.pixels[size_t(r - p.top) * p.width + size_t(c - p.left)]
                                      : ours.background;
            if (ours.rows[r][c] != expected && mismatches++ < 5)
                ADD_FAILURE() << "row " << r << " column " << c << ": " << int(ours.rows[r][c])
                              << ", expected " << int(expected) << (inside ? "" : " (background)");
        }
    }
    EXPECT_EQ(mismatches, 0u);
}

INSTANTIATE_TEST_SUITE_P(Corpus, RealPictures,
                         testing::ValuesIn(test_support::corpus_params("real")),
                         [](const testing::TestParamInfo<std::string>& info) {
                             return corpus_test_name(info.param);
                         });

struct Golden {
    const char* picture;   // in real/
    const char* expected;  // in golden/
    bool rgb;              // red, green, blue per pixel, else one index per pixel
};

class GoldenPictures : public testing::TestWithParam<Golden> {};

// The screen's rows (within the buffer and the screen) against another
// project's expected output, indices or colours through the image's table.
TEST_P(GoldenPictures, RowsEqualTheExpectedOutput) {
    SKIP_WITHOUT_CORPUS();
    const Golden& g = GetParam();
    std::string corpus = test_support::corpus_dir();
    // The index files hold the first frame; giflib's colour files the screen
    // after every image has been drawn, through the last image's table.
    std::vector<uint8_t> bytes = test_support::read_file(corpus + "/real/" + g.picture);
    if (!g.rgb) bytes = first_image_only(bytes);
    std::vector<uint8_t> expected = test_support::read_file(corpus + "/golden/" + g.expected);
    Decoded ours = decode_in_process(bytes, plax::DEFAULT_HEAP_BYTES);
    const size_t w = ours.screen_width, h = ours.screen_height, depth = g.rgb ? 3 : 1;
    ASSERT_EQ(expected.size(), w * h * depth);
    auto last = giflib_reference::decode(bytes, -1);
    ASSERT_TRUE(last.has_value());
    const std::vector<uint8_t>& colors = last->image_colors;
    size_t mismatches = 0;
    for (size_t r = 0; r < std::min<size_t>(h, ours.lines); ++r) {
        for (size_t c = 0; c < std::min<size_t>(w, ours.line_length); ++c) {
            uint8_t index = ours.rows[r][c];
            for (size_t k = 0; k < depth; ++k) {
                uint8_t got =
                    g.rgb ? (3u * index + k < colors.size() ? colors[3u * index + k] : 0) : index;
                if (got != expected[(r * w + c) * depth + k] && mismatches++ < 5)
                    ADD_FAILURE() << "row " << r << " column " << c << " byte " << k;
            }
        }
    }
    EXPECT_EQ(mismatches, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, GoldenPictures,
    testing::Values(Golden{"wuffs-bricks-dither.gif", "wuffs-bricks-dither.indexes", false},
                    Golden{"wuffs-bricks-gray.gif", "wuffs-bricks-gray.indexes", false},
                    Golden{"wuffs-bricks-nodither.gif", "wuffs-bricks-nodither.indexes", false},
                    Golden{"wuffs-muybridge.gif", "wuffs-muybridge-frame-000.indexes", false},
                    Golden{"giflib-fire.gif", "giflib-fire.rgb", true},
                    Golden{"giflib-gifgrid.gif", "giflib-gifgrid.rgb", true},
                    Golden{"giflib-porsche.gif", "giflib-porsche.rgb", true},
                    Golden{"giflib-solid2.gif", "giflib-solid2.rgb", true},
                    Golden{"giflib-treescap-interlaced.gif", "giflib-treescap-interlaced.rgb",
                           true},
                    Golden{"giflib-treescap.gif", "giflib-treescap.rgb", true},
                    Golden{"giflib-welcome2.gif", "giflib-welcome2.rgb", true},
                    Golden{"giflib-x-trans.gif", "giflib-x-trans.rgb", true}),
    [](const testing::TestParamInfo<Golden>& info) {
        return corpus_test_name(info.param.picture);
    });

// A 640 x 480 picture with a heap of the input buffer and three rows: rows
// spill to raster.tmp and come back as they were decoded.
TEST(Decode, ASmallHeapSpillsRowsAndReadsThemBack) {
    for (bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced);
        std::vector<uint8_t> pixels;
        uint32_t seed = 5;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                seed = seed * 1103515245u + 12345u;
                pixels.push_back(uint8_t(((x / 7) ^ (y / 5)) * 37 + ((seed >> 16) % 3)));
            }
        gif_writer::Gif gif{.width = 640,
                            .height = 480,
                            .background = 3,
                            .global_table = gif_writer::gray_table(256)};
        gif.blocks.push_back(gif_writer::Image{
            .width = 640, .height = 480, .interlaced = interlaced, .pixels = pixels});
        std::vector<uint8_t> bytes = gif_writer::encode(gif);

        Decoded roomy = decode_in_process(bytes, plax::DEFAULT_HEAP_BYTES);
        test_support::FaultFileSystem files;
        Decoded tight = decode_in_process(bytes, plax::INPUT_BUFFER_BLOCK_BYTES + 3 * 640, &files);
        EXPECT_GT(files.writes, 400);
        EXPECT_GT(files.reads, 400);
        ASSERT_EQ(roomy.rows.size(), 480u);
        EXPECT_TRUE(roomy.rows == tight.rows);
        for (int y = 0; y < 480; ++y)
            ASSERT_TRUE(
                std::equal(roomy.rows[y].begin(), roomy.rows[y].end(), pixels.begin() + y * 640))
                << "row " << y;
    }
}

}  // namespace

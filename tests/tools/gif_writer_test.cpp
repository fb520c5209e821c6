// The GIF writer's output read back by giflib, and its code packing exactly.
#include "tools/gif_writer.h"

#include <gtest/gtest.h>

#include "tests/support/giflib_reference.h"

namespace {

using gif_writer::ClearPolicy;

// Pixels that look random but are the same for the same seed, from a linear congruential generator
// whose wrap at 32 bits is part of the sequence. The value comes from bit 16 upwards, because the
// low bits of such a generator repeat quickly. It must fit a byte, so colors may be at most 256.
std::vector<uint8_t> noise(size_t count, int colors, uint32_t seed, int run = 1) {
    std::vector<uint8_t> out;
    uint8_t value = 0;
    for (size_t i = 0; i < count; ++i) {
        if (i % size_t(run) == 0) {
            seed = seed * 1103515245u + 12345u;
            value = static_cast<uint8_t>((seed >> 16) % uint32_t(colors));
        }
        out.push_back(value);
    }
    return out;
}

struct RoundTrip {
    const char* name;
    uint8_t min_code_size;
    uint16_t width, height;
    bool interlaced;
    int run;  // pixels per random value: long runs make long strings
    gif_writer::Encoding encoding;
};

class WriterRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(WriterRoundTrip, GiflibReadsThePixelsBack) {
    const RoundTrip& c = GetParam();
    int colors = 1 << c.min_code_size;
    // The screen is 3 wider and 2 higher than the image, which lies at (3, 2) and so just fits
    // into the lower right corner.
    gif_writer::Gif gif{.width = uint16_t(c.width + 3),
                        .height = uint16_t(c.height + 2),
                        .global_table = gif_writer::gray_table(std::min(colors, 256))};
    gif_writer::Image image{.left = 3,
                            .top = 2,
                            .width = c.width,
                            .height = c.height,
                            .interlaced = c.interlaced,
                            .min_code_size = c.min_code_size,
                            .pixels = noise(size_t(c.width) * c.height, colors, 7, c.run),
                            .encoding = c.encoding};
    gif.blocks.push_back(gif_writer::comment("made by the writer"));
    gif.blocks.push_back(image);
    if (c.encoding.clear == ClearPolicy::never) {
        // Enough codes that the table fills and the rest go on with it full.
        auto codes = gif_writer::lzw_codes(
            c.interlaced ? gif_writer::interlace(image.pixels, c.width, c.height) : image.pixels,
            c.min_code_size, c.encoding);
        // With 8-bit pixels, entries 258 to 4095 can be added, 3838 in all, one for each code
        // after the first. More than 4596 codes therefore leave over 700 for the full table. A
        // smaller picture would pass without reaching that state.
        EXPECT_GT(codes.size(), 4096u + 500u);
    }
    auto picture = giflib_reference::decode(gif_writer::encode(gif));
    // Stops here if giflib rejects the file, since the checks below dereference the picture.
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->left, 3);
    EXPECT_EQ(picture->top, 2);
    EXPECT_EQ(picture->width, c.width);
    EXPECT_EQ(picture->height, c.height);
    EXPECT_EQ(picture->interlaced, c.interlaced);
    EXPECT_EQ(picture->pixels, image.pixels);
}

// The defaults ask for a clear at the start and sub-blocks of 255 bytes, the most a GIF length
// byte can state, so a case names only what it varies.
gif_writer::Encoding with(ClearPolicy clear, int every = 0, std::vector<int> sizes = {255},
                          bool clear_at_start = true) {
    return {.clear_at_start = clear_at_start,
            .clear = clear,
            .clear_every = every,
            .sub_block_sizes = std::move(sizes)};
}

// Every minimum code size from 2 to 8 is covered, and the interlaced cases include heights that
// are no multiple of 8, where the passes have uneven lengths. The first field becomes the test's
// name, so it must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Settings, WriterRoundTrip,
    testing::Values(
        RoundTrip{"min2", 2, 37, 11, false, 1, {}}, RoundTrip{"min3", 3, 64, 40, false, 3, {}},
        RoundTrip{"min4", 4, 50, 50, true, 2, {}}, RoundTrip{"min5", 5, 33, 17, false, 1, {}},
        RoundTrip{"min6", 6, 100, 9, true, 1, {}}, RoundTrip{"min7", 7, 120, 80, false, 5, {}},
        RoundTrip{"min8", 8, 200, 150, false, 1, {}},
        RoundTrip{"interlaced_odd_height", 8, 31, 29, true, 4, {}},
        RoundTrip{"one_byte_sub_blocks", 8, 40, 30, false, 1, with(ClearPolicy::when_full, 0, {1})},
        RoundTrip{"mixed_sub_blocks", 4, 90, 20, true, 1,
                  with(ClearPolicy::when_full, 0, {1, 2, 3, 200})},
        RoundTrip{"clear_every_7", 5, 60, 60, false, 1, with(ClearPolicy::every_n, 7)},
        RoundTrip{"no_clear_at_start", 8, 64, 64, false, 2,
                  with(ClearPolicy::when_full, 0, {255}, false)},
        RoundTrip{"never_clear_noise", 8, 300, 200, false, 1, with(ClearPolicy::never)},
        RoundTrip{"never_clear_runs", 2, 400, 300, true, 9, with(ClearPolicy::never)},
        RoundTrip{"never_clear_min4", 4, 256, 256, false, 1, with(ClearPolicy::never, 0, {17})}),
    [](const testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.name); });

TEST(WriterCodes, ThreePixelsOfZeroAreClearZeroNewEnd) {
    auto codes = gif_writer::lzw_codes({0, 0, 0}, 2);
    ASSERT_EQ(codes.size(), 4u);
    // With 2-bit pixels 4 is clear, 5 is end and 6 the first free entry. The first zero goes out
    // as 0; the other two form the string 0 0, entry 6, sent before the decoder has stored it.
    const uint16_t values[] = {4, 0, 6, 5};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(codes[i].value, values[i]);
        EXPECT_EQ(codes[i].width, 3);
    }
}

TEST(WriterCodes, PackingIsLeastSignificantBitFirst) {
    // The first code fills the lowest bits: 4 + (0 << 3) + (6 << 6) + (5 << 9) is 0xB84, written
    // low byte first as 84 0B.
    EXPECT_EQ(gif_writer::pack_codes({{4, 3}, {0, 3}, {6, 3}, {5, 3}}),
              (std::vector<uint8_t>{0x84, 0x0B}));
    EXPECT_EQ(gif_writer::pack_codes({{0xABC, 12}, {0x1, 4}}), (std::vector<uint8_t>{0xBC, 0x1A}));
}

TEST(WriterCodes, WidthsGrowAfterEntries511And1023AndStayAt12WhenNeverCleared) {
    auto codes = gif_writer::lzw_codes(noise(20000, 256, 3), 8, with(ClearPolicy::never));
    // Code k after the clear (k = 1, 2, ...) is read once the decoder holds
    // entries up to 256 + k - 1.
    for (size_t k = 1; k + 1 < codes.size(); ++k) {
        // Code 255 meets next entry 511 and still has 9 bits; code 256 meets 512 and is the first
        // with 10. The loop leaves out the end code, whose width is checked after it.
        size_t defined = 256 + k;  // the decoder's next entry when code k arrives
        int width = defined <= 511 ? 9 : defined <= 1023 ? 10 : defined <= 2047 ? 11 : 12;
        ASSERT_EQ(codes[k].width, width) << "code " << k;
    }
    EXPECT_EQ(codes.back().width, 12);
}

TEST(WriterSubBlocks, SizesTakenInTurnTheLastRepeating) {
    std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 7};
    // Blocks of 1, 2, 2 and 2 bytes, each after its length, then the closing 0. The call below
    // turns the closing 0 off, and its last block holds just the 2 bytes that remain.
    EXPECT_EQ(gif_writer::sub_blocks(data, {1, 2}),
              (std::vector<uint8_t>{1, 1, 2, 2, 3, 2, 4, 5, 2, 6, 7, 0}));
    EXPECT_EQ(gif_writer::sub_blocks(data, {5}, false),
              (std::vector<uint8_t>{5, 1, 2, 3, 4, 5, 2, 6, 7}));
}

TEST(WriterLayout, HeaderTablesAndBlocksInOrder) {
    // Size field 1 means a table of 4 colours, so the single colour given is followed by 9 zero
    // bytes. The raw block goes out as it is, and without the trailer the file ends at the
    // extension's closing 0.
    gif_writer::Gif gif{
        .signature = "GIF87a",
        .width = 0x0102,
        .height = 3,
        .background = 1,
        .aspect = 49,
        .global_table = gif_writer::ColorTable{.colors = {{1, 2, 3}}, .size_field = 1}};
    gif.blocks.push_back(gif_writer::Raw{{0x99}});
    gif.blocks.push_back(gif_writer::Extension{.label = 0xFF, .sub_blocks = {{7, 8}}});
    gif.trailer = false;
    EXPECT_EQ(gif_writer::encode(gif),
              (std::vector<uint8_t>{'G', 'I', 'F', '8',  '7',  'a',  0x02, 0x01, 3, 0, 0xF1,
                                    1,   49,  1,   2,    3,    0,    0,    0,    0, 0, 0,
                                    0,   0,   0,   0x99, 0x21, 0xFF, 2,    7,    8, 0}));
}

TEST(WriterLayout, InterlacedRowOrder) {
    // The passes start at rows 0, 4, 2 and 1 with steps of 8, 8, 4 and 2. With 3 rows the second
    // pass is empty.
    EXPECT_EQ(gif_writer::interlaced_row_order(8), (std::vector<uint16_t>{0, 4, 2, 6, 1, 3, 5, 7}));
    EXPECT_EQ(gif_writer::interlaced_row_order(3), (std::vector<uint16_t>{0, 2, 1}));
}

}  // namespace

// The LZW decoder at code level: streams made with the code packer, fed as
// sub-blocks, checked by the pixels that reach the rows and by the decoder's state.
#include "gif/lzw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "tests/support/decode_session.h"
#include "tools/gif_writer.h"

namespace {

using gif_writer::Code;
using test_support::DecodeSession;

// A one-row picture wide enough for every case: its first pixels are the output.
constexpr uint16_t WIDE = 1000;

struct CodeCase {
    const char* name;
    uint8_t min_code_size;
    std::vector<Code> codes;
    std::vector<uint8_t> pixels;  // what is output, in order; the rest of the row is untouched
    uint16_t next_code, code_width;
};

class LzwCodes : public testing::TestWithParam<CodeCase> {};

TEST_P(LzwCodes, OutputAndState) {
    const CodeCase& c = GetParam();
    DecodeSession session(WIDE, 1);
    session.begin_image(0, 0, WIDE, 1, c.min_code_size);
    session.feed(gif_writer::pack_codes(c.codes));
    std::vector<uint8_t> expected = c.pixels;
    expected.push_back(DecodeSession::BACKGROUND);
    EXPECT_EQ(DecodeSession::row(0, 0, uint16_t(expected.size())), expected);
    EXPECT_EQ(plax::lzw_decoder.next_code, c.next_code);
    EXPECT_EQ(plax::lzw_decoder.code_width, c.code_width);
}

INSTANTIATE_TEST_SUITE_P(
    Lzw, LzwCodes,
    testing::Values(
        // Code 6 is next_code: entry 6 = 0 + 0 is defined before it is output.
        CodeCase{"code_equal_to_next_code", 2, {{4, 3}, {0, 3}, {6, 3}, {5, 3}}, {0, 0, 0}, 7, 3},
        // Entry 7 defined: next_code 8 widens to 4 bits, the end code is read with 4.
        CodeCase{"width_grows_after_entry_7",
                 2,
                 {{4, 3}, {0, 3}, {6, 3}, {7, 3}, {5, 4}},
                 {0, 0, 0, 0, 0, 0},
                 8,
                 4},
        // Read as if a clear came first: no entry "0 1" from a code 0 that never came.
        CodeCase{"first_code_not_a_clear", 2, {{1, 3}, {1, 3}, {6, 3}, {5, 4}}, {1, 1, 1, 1}, 8, 4},
        // Both clears reset; the code after the second defines nothing.
        CodeCase{"two_clears", 2, {{4, 3}, {4, 3}, {2, 3}, {6, 3}, {5, 3}}, {2, 2, 2}, 7, 3},
        // A clear restarts the width at 3 bits.
        CodeCase{"clear_after_widening",
                 2,
                 {{4, 3}, {0, 3}, {6, 3}, {7, 3}, {4, 4}, {1, 3}, {5, 3}},
                 {0, 0, 0, 0, 0, 0, 1},
                 6,
                 3},
        // Code 7 lies above next_code 6: its entry (zero at program start: pixel
        // 0 behind root 0) is output, and entry 6 gets its first pixel.
        CodeCase{"code_above_next_code", 2, {{4, 3}, {1, 3}, {7, 3}, {5, 3}}, {1, 0, 0}, 7, 3},
        // Nothing after the end code is decoded.
        CodeCase{"end_code_mid_stream",
                 2,
                 {{4, 3}, {1, 3}, {5, 3}, {2, 3}, {2, 3}, {4, 3}, {3, 3}},
                 {1},
                 6,
                 3},
        // min code size 0: clear 1, end 2; the width grows one bit per entry.
        CodeCase{"min_code_size_0",
                 0,
                 {{1, 1}, {0, 1}, {0, 1}, {3, 2}, {4, 3}, {2, 3}},
                 {0, 0, 0, 0, 0, 0},
                 6,
                 3},
        CodeCase{
            "min_code_size_1", 1, {{2, 2}, {1, 2}, {0, 2}, {4, 3}, {3, 3}}, {1, 0, 1, 0}, 6, 3}),
    [](const testing::TestParamInfo<CodeCase>& info) { return std::string(info.param.name); });

TEST(Lzw, SubBlocksAfterTheEndCodeAreIgnored) {
    DecodeSession session(WIDE, 1);
    session.begin_image(0, 0, WIDE, 1, 2);
    session.feed(gif_writer::pack_codes({{4, 3}, {1, 3}, {5, 3}, {2, 3}, {2, 3}, {2, 3}}), {1});
    EXPECT_EQ(plax::lzw_decoder.carry_count, 0);
    session.feed(gif_writer::pack_codes({{3, 3}, {3, 3}, {3, 3}}));
    EXPECT_EQ(DecodeSession::row(0, 0, 3),
              (std::vector<uint8_t>{1, DecodeSession::BACKGROUND, DecodeSession::BACKGROUND}));
}

// Root codes 0, 1, ..., 199, 0, 1, ... after a clear, with min code size 8.
std::vector<uint16_t> roots(size_t count) {
    std::vector<uint16_t> values = {256};
    for (size_t i = 0; i < count; ++i) values.push_back(uint16_t(i % 200));
    return values;
}

struct FillCase {
    size_t codes;  // data codes after the clear; each but the first defines an entry
    uint16_t next_code, code_width;
};

class LzwTableFill : public testing::TestWithParam<FillCase> {};

TEST_P(LzwTableFill, WidthGrowsAfterEntries511_1023_2047AndStopsAt12) {
    const FillCase& c = GetParam();
    DecodeSession session(100, 60);
    session.begin_image(0, 0, 100, 60, 8);
    session.feed(gif_writer::pack_codes(gif_writer::with_widths(roots(c.codes), 8)));
    EXPECT_EQ(plax::lzw_decoder.next_code, c.next_code);
    EXPECT_EQ(plax::lzw_decoder.code_width, c.code_width);
    std::vector<uint8_t> expected;
    for (size_t i = 0; i < c.codes; ++i) expected.push_back(uint8_t(i % 200));
    std::vector<uint8_t> got = DecodeSession::rect(0, 0, 100, 60);
    got.resize(c.codes);
    EXPECT_EQ(got, expected);
}

INSTANTIATE_TEST_SUITE_P(Lzw, LzwTableFill,
                         testing::Values(FillCase{254, 511, 9}, FillCase{255, 512, 10},
                                         FillCase{766, 1023, 10}, FillCase{767, 1024, 11},
                                         FillCase{1790, 2047, 11}, FillCase{1791, 2048, 12},
                                         FillCase{3838, 4095, 12},
                                         FillCase{3839, plax::LZW_TABLE_FULL, 12},
                                         FillCase{5000, plax::LZW_TABLE_FULL, 12}),
                         [](const testing::TestParamInfo<FillCase>& info) {
                             return "codes_" + std::to_string(info.param.codes);
                         });

// Once entry 4095 is defined nothing is redefined: code 4095 outputs that
// entry each time, and a clear code read with 12 bits restarts the code space.
TEST(Lzw, FullTableDefersTheClear) {
    DecodeSession session(100, 60);
    session.begin_image(0, 0, 100, 60, 8);
    std::vector<uint16_t> values = roots(3839);
    const uint8_t a = 3837 % 200, b = 3838 % 200;  // entry 4095 is "a b"
    for (uint16_t v : {4095, 4095, 17, 256, 7, 258, 257}) values.push_back(v);
    session.feed(gif_writer::pack_codes(gif_writer::with_widths(values, 8)));
    ASSERT_EQ(gif_writer::with_widths(values, 8)[3839 + 4].width, 12);  // the clear
    std::vector<uint8_t> got = DecodeSession::rect(0, 0, 100, 60);
    std::vector<uint8_t> tail(got.begin() + 3839, got.begin() + 3839 + 9);
    EXPECT_EQ(tail, (std::vector<uint8_t>{a, b, a, b, 17, 7, 7, 7, DecodeSession::BACKGROUND}));
    EXPECT_EQ(plax::lzw_decoder.table[4095].prefix, 3837 % 200);
    EXPECT_EQ(plax::lzw_decoder.table[4095].last, b);
    EXPECT_EQ(plax::lzw_decoder.next_code, 259);
    EXPECT_EQ(plax::lzw_decoder.code_width, 9);
}

// Long streams from the writer come out whole however they are cut into
// sub-blocks: codes straddle boundaries with one or two bytes carried.
struct SplitCase {
    const char* name;
    uint8_t min_code_size;
    gif_writer::ClearPolicy clear;
    std::vector<int> sizes;
};

class LzwSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(LzwSplit, DecodesWhatTheWriterEncoded) {
    const SplitCase& c = GetParam();
    std::vector<uint8_t> pixels;
    uint32_t seed = 99;
    for (int i = 0; i < 200 * 120; ++i) {
        seed = seed * 1103515245u + 12345u;
        pixels.push_back(uint8_t((seed >> 16) % (1u << std::min<int>(c.min_code_size, 8))));
    }
    DecodeSession session(200, 120);
    session.begin_image(0, 0, 200, 120, c.min_code_size);
    session.feed(gif_writer::lzw_encode(pixels, c.min_code_size, {.clear = c.clear}), c.sizes);
    EXPECT_EQ(DecodeSession::rect(0, 0, 200, 120), pixels);
    EXPECT_EQ(plax::lzw_decoder.old_code, plax::lzw_decoder.end_code);
}

using gif_writer::ClearPolicy;
INSTANTIATE_TEST_SUITE_P(
    Lzw, LzwSplit,
    testing::Values(SplitCase{"one_byte", 8, ClearPolicy::when_full, {1}},
                    SplitCase{"two_bytes", 8, ClearPolicy::when_full, {2}},
                    SplitCase{"mixed", 5, ClearPolicy::when_full, {1, 1, 2, 3, 1, 254}},
                    SplitCase{"never_cleared", 8, ClearPolicy::never, {255}},
                    SplitCase{"never_cleared_one_byte", 3, ClearPolicy::never, {1}},
                    SplitCase{"min_1", 1, ClearPolicy::when_full, {7}},
                    SplitCase{"min_0", 0, ClearPolicy::never, {3}}),
    [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

struct CarryCase {
    const char* name;
    uint8_t min_code_size;
    std::vector<int> sizes;
    std::vector<uint16_t> carries;  // carry_count after each sub-block
};

class LzwCarry : public testing::TestWithParam<CarryCase> {};

TEST_P(LzwCarry, BytesCarriedAcrossSubBlocks) {
    const CarryCase& c = GetParam();
    const uint16_t clear = uint16_t(1u << c.min_code_size);
    std::vector<uint16_t> values = {clear};
    for (uint16_t i = 0; i < 12; ++i) values.push_back(uint16_t(i * 7));
    values.push_back(uint16_t(clear + 1));
    DecodeSession session(WIDE, 1);
    session.begin_image(0, 0, WIDE, 1, c.min_code_size);
    std::vector<uint16_t> carries;
    session.feed_checked(gif_writer::pack_codes(gif_writer::with_widths(values, c.min_code_size)),
                         c.sizes,
                         [&](size_t) { carries.push_back(plax::lzw_decoder.carry_count); });
    carries.resize(c.carries.size());
    EXPECT_EQ(carries, c.carries);
    std::vector<uint8_t> expected;
    for (uint16_t i = 0; i < 12; ++i) expected.push_back(uint8_t(i * 7));
    expected.push_back(DecodeSession::BACKGROUND);
    EXPECT_EQ(DecodeSession::row(0, 0, 13), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lzw, LzwCarry,
    testing::Values(
        // 12-bit codes: a 1-byte sub-block holds no code and is carried whole.
        CarryCase{"width_12_one_byte", 11, {1, 1, 1}, {1, 1, 0}},
        // 11-bit codes: 2 bits left after 3 bytes; with 1 more byte, 10 bits: two bytes carried.
        CarryCase{"width_11_two_carried", 10, {3, 1, 2}, {1, 2, 1}},
        CarryCase{"width_9_one_byte", 8, {1}, {1, 1, 1, 1, 1, 1, 1, 1}}),
    [](const testing::TestParamInfo<CarryCase>& info) { return std::string(info.param.name); });

TEST(Lzw, MinCodeSizeAbove11IsNotDecodedAndLeavesTheTable) {
    DecodeSession session(WIDE, 2);
    session.begin_image(0, 0, WIDE, 1, 8);
    session.feed(gif_writer::lzw_encode({1, 2, 3, 1, 2, 3, 1, 2, 3}, 8));
    auto before = std::make_unique<plax::LzwDecoder>(plax::lzw_decoder);
    for (uint8_t size : {12, 13, 16, 255}) {
        session.begin_image(0, 1, WIDE, 1, size);
        session.feed(std::vector<uint8_t>(300, 0x55), {1, 254});
        EXPECT_EQ(std::memcmp(plax::lzw_decoder.table, before->table, sizeof before->table), 0);
        EXPECT_EQ(DecodeSession::row(1, 0, 2),
                  (std::vector<uint8_t>{DecodeSession::BACKGROUND, DecodeSession::BACKGROUND}));
        EXPECT_EQ(plax::lzw_decoder.carry_count, 0);
    }
}

// The table is not cleared between images: a code defined by the first image
// outputs its string in the second, after a clear.
TEST(Lzw, EntriesOfAnEarlierImageStayInTheTable) {
    DecodeSession session(WIDE, 2);
    session.begin_image(0, 0, WIDE, 1, 8);
    session.feed(gif_writer::pack_codes({{256, 9}, {10, 9}, {11, 9}, {12, 9}, {257, 9}}));
    session.begin_image(0, 1, WIDE, 1, 8);
    session.feed(gif_writer::pack_codes({{256, 9}, {259, 9}, {1, 9}, {257, 9}}));
    EXPECT_EQ(DecodeSession::row(1, 0, 4),
              (std::vector<uint8_t>{11, 12, 1, DecodeSession::BACKGROUND}));
}

}  // namespace

// The decoder-level fuzzer's check on every picture of the corpus and every
// fixture of the fuzz seeds, in each of its modes: the fast path, the plain
// path and the model must leave the same rows, table and decoder state.
#include "fuzz/decoder_case.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/seeds.h"
#include "platform/platform.h"
#include "tests/support/fake_machine.h"
#include "tests/support/test_support.h"
#include "tools/gif_writer.h"

namespace {

using test_support::FakeMachine;

// The same operations on a machine: planes, a stray segment, ports, the
// console's query and its answer, output. Returns the keys read.
std::string operate(FakeMachine& machine) {
    machine.query_answer = "0C";
    plax::bind_hardware(&machine);
    const uint8_t line[300] = {1, 2, 3};
    plax::plane_write(plax::GREEN_PLANE_SEGMENT, 10, 7);
    plax::plane_write_line(plax::RED_PLANE_SEGMENT, 65500, line, sizeof line);
    plax::plane_write_line(0x1234, 0, line, 5);
    plax::port_out(0xD8, 1);
    plax::port_in(FakeMachine::STATUS_PORT);
    for (char c : std::string("\x1bi0")) plax::console_put_char(static_cast<uint8_t>(c));
    std::string keys;
    for (int i = 0; i < 8; ++i) keys += static_cast<char>(plax::console_get_char());
    plax::out_write("text", 4);
    keys += static_cast<char>(plax::console_get_char());
    plax::out_flush();
    plax::bind_hardware(nullptr);
    return keys;
}

// The fuzzer's machine: what a recording machine counts, without keeping
// what it records, and the same again after start_over.
TEST(QuietMachine, CountsWhatTheRecordingMachineCountsAndKeepsNothing) {
    FakeMachine recording;
    const std::string keys = operate(recording);
    EXPECT_EQ(keys, "\x1biE0C\x1b\x1b\x1b\x1b");
    FakeMachine quiet{FakeMachine::Quiet{}};
    for (int run = 0; run < 2; ++run) {
        quiet.start_over();
        EXPECT_EQ(operate(quiet), keys);
        EXPECT_EQ(quiet.plane_writes, recording.plane_writes);
        EXPECT_EQ(quiet.line_writes, recording.line_writes);
        EXPECT_EQ(quiet.stray_plane_writes, recording.stray_plane_writes);
        EXPECT_EQ(quiet.port_operations, recording.port_operations);
        EXPECT_EQ(quiet.key_reads, recording.key_reads);
        EXPECT_EQ(quiet.reads_with_unflushed_output, recording.reads_with_unflushed_output);
        EXPECT_TRUE(quiet.planes.empty());
        EXPECT_TRUE(quiet.port_writes.empty());
        EXPECT_TRUE(quiet.output.empty());
        EXPECT_TRUE(quiet.sent.empty());
        EXPECT_TRUE(quiet.green_lines.empty());
    }
    EXPECT_EQ(recording.plane_writes, 306u);
    EXPECT_EQ(recording.stray_plane_writes, 5u);
}

// Options byte: 0 the 480-line mode, 1 quick, 2 the 240-line mode.
constexpr uint8_t MODES[] = {0, 1, 2};

void expect_agreement(const std::vector<uint8_t>& picture, const std::string& name) {
    for (uint8_t mode : MODES) {
        std::vector<uint8_t> input{mode};
        input.insert(input.end(), picture.begin(), picture.end());
        EXPECT_EQ(plax_fuzz::check_decoder_input(input.data(), input.size()), "")
            << name << " in mode " << int(mode);
        // As the fuzzer takes it: a picture past its work limit is cut
        // before the sub-block that passes it, and the cut picture agrees.
        EXPECT_EQ(
            plax_fuzz::check_decoder_input(input.data(), input.size(), plax_fuzz::FUZZ_WORK_LIMIT),
            "")
            << name << " in mode " << int(mode) << ", cut at the fuzzer's work limit";
    }
}

class DecoderCaseCorpus : public testing::TestWithParam<std::string> {};

TEST_P(DecoderCaseCorpus, PathsAndModelAgree) {
    if (!test_support::corpus_available()) GTEST_SKIP() << "no corpus";
    std::ifstream in(GetParam(), std::ios::binary);
    expect_agreement({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()},
                     GetParam());
}

INSTANTIATE_TEST_SUITE_P(Real, DecoderCaseCorpus,
                         testing::ValuesIn(test_support::corpus_params("real")),
                         [](const auto& info) {
                             return test_support::corpus_test_name(info.param);
                         });
INSTANTIATE_TEST_SUITE_P(Malformed, DecoderCaseCorpus,
                         testing::ValuesIn(test_support::corpus_params("malformed")),
                         [](const auto& info) {
                             return test_support::corpus_test_name(info.param);
                         });

TEST(DecoderCase, FixturesAgree) {
    for (const auto& [name, picture] : plax_fuzz::fixtures()) expect_agreement(picture, name);
}

// Strings that reach past a row's end, in pictures made so that they do:
// long runs of one colour in narrow rows (one string covers many rows),
// rows wider than the decoder's staging, the screen's last row crossed
// mid-string (the rest is dropped), data ending mid-row, interlaced passes.
struct CrossingCase {
    const char* name;
    uint16_t screen_width, width, height;
    bool interlaced = false;
    uint32_t pixels = 0;  // of the data: fewer or more than width x height
    uint32_t run = 1;     // pixels of one colour in a row
    uint8_t min_code_size = 2;
    gif_writer::ClearPolicy clear = gif_writer::ClearPolicy::when_full;
};

std::vector<uint8_t> crossing_picture(const CrossingCase& c) {
    std::vector<uint8_t> pixels(c.pixels != 0 ? c.pixels : uint32_t{c.width} * c.height);
    const uint32_t colors = 1u << c.min_code_size;
    for (uint32_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>((i / c.run) * 7 % colors);
    gif_writer::Gif gif{.width = c.screen_width,
                        .height = c.height,
                        .global_table = gif_writer::gray_table(int(colors))};
    gif_writer::Image image{.width = c.width, .height = c.height, .min_code_size = c.min_code_size};
    // The data as they stand: the writer would reorder an interlaced image's rows.
    image.lzw_data = gif_writer::lzw_encode(pixels, c.min_code_size, {.clear = c.clear});
    if (c.interlaced) image.packed = 0x40;
    gif.blocks.emplace_back(std::move(image));
    return gif_writer::encode(gif);
}

class DecoderCaseCrossing : public testing::TestWithParam<CrossingCase> {};

TEST_P(DecoderCaseCrossing, PathsAndModelAgree) {
    expect_agreement(crossing_picture(GetParam()), GetParam().name);
}

using gif_writer::ClearPolicy;
INSTANTIATE_TEST_SUITE_P(
    Rows, DecoderCaseCrossing,
    testing::Values(
        CrossingCase{
            .name = "one_pixel_rows", .screen_width = 1, .width = 1, .height = 300, .run = 300},
        CrossingCase{
            .name = "three_pixel_rows", .screen_width = 3, .width = 3, .height = 200, .run = 97},
        CrossingCase{.name = "nine_pixel_rows_never_cleared",
                     .screen_width = 9,
                     .width = 9,
                     .height = 400,
                     .run = 1000,
                     .clear = ClearPolicy::never},
        CrossingCase{.name = "past_the_screen_bottom",
                     .screen_width = 5,
                     .width = 5,
                     .height = 700,
                     .run = 3500},
        CrossingCase{.name = "past_the_bottom_mid_string",
                     .screen_width = 7,
                     .width = 7,
                     .height = 500,
                     .run = 200},
        CrossingCase{.name = "data_end_mid_row",
                     .screen_width = 40,
                     .width = 40,
                     .height = 30,
                     .pixels = 40 * 17 + 23,
                     .run = 90},
        CrossingCase{.name = "more_data_than_rows",
                     .screen_width = 6,
                     .width = 6,
                     .height = 10,
                     .pixels = 6 * 10 * 5,
                     .run = 25},
        CrossingCase{.name = "rows_wider_than_staging",
                     .screen_width = 100,
                     .width = 20000,
                     .height = 3,
                     .run = 5000},
        CrossingCase{.name = "interlaced_narrow",
                     .screen_width = 4,
                     .width = 4,
                     .height = 97,
                     .interlaced = true,
                     .run = 150},
        CrossingCase{.name = "interlaced_taller_than_screen",
                     .screen_width = 3,
                     .width = 3,
                     .height = 600,
                     .interlaced = true,
                     .run = 400},
        CrossingCase{.name = "width_zero",
                     .screen_width = 8,
                     .width = 0,
                     .height = 40,
                     .pixels = 300,
                     .run = 300}),
    [](const testing::TestParamInfo<CrossingCase>& info) { return std::string(info.param.name); });

// The short way writes short strings in one of two ways, chosen sub-block by
// sub-block from the pixels a code of the last one: pictures whose halves
// alternate between noise (a photograph's strings, of a pixel or two) and
// runs of every length from 1 to 40 (strings of one, two and more pieces),
// so that the choice changes inside an image, in both directions, and with
// strings of 8, 9, 16 and 17 pixels on either side of it.
TEST(DecoderCase, StringsOfEveryLengthAcrossAChangeOfWriting) {
    for (const uint32_t stretch : {700u, 3000u, 12000u}) {
        std::vector<uint8_t> pixels;
        uint32_t noise = 12345;
        for (int half = 0; half < 8; ++half) {
            for (uint32_t n = 0; n < stretch; ++n) {
                if (half % 2 == 0) {
                    noise = noise * 1103515245u + 12345u;
                    pixels.push_back(static_cast<uint8_t>(noise >> 16));
                } else {
                    // Runs of 1, 2, ... 40 pixels, one colour each.
                    const uint32_t run = 1 + (pixels.size() / 97) % 40;
                    pixels.push_back(static_cast<uint8_t>((pixels.size() / run) * 13));
                }
            }
        }
        const uint16_t width = 320;
        const auto height = static_cast<uint16_t>((pixels.size() + width - 1) / width);
        pixels.resize(size_t{width} * height, 0);
        gif_writer::Gif gif{
            .width = width, .height = height, .global_table = gif_writer::gray_table(256)};
        gif_writer::Image image{.width = width, .height = height, .min_code_size = 8};
        image.lzw_data = gif_writer::lzw_encode(pixels, 8, {});
        gif.blocks.emplace_back(std::move(image));
        expect_agreement(gif_writer::encode(gif), "stretches of " + std::to_string(stretch));
    }
}

}  // namespace

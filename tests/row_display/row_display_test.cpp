// Row display and redraw against a recording machine: which plane bytes each
// screen line gets, and which it must not get.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "app/command_loop.h"
#include "app/run.h"
#include "display/patterns.h"
#include "display/row_display.h"
#include "display/video_mode.h"
#include "gif/rows.h"
#include "gif/stream.h"
#include "platform/platform.h"
#include "store/line_store.h"
#include "tests/support/fake_machine.h"
#include "tests/support/test_support.h"

namespace {

using test_support::FakeMachine;

constexpr int SCREEN_LINES_IN_PLANE = 65536 / 128;

std::vector<uint8_t> random_bytes(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
    return bytes;
}

// What one screen line of a plane should hold after `source` was drawn on it,
// seen pixel by pixel: screen pixel x shows source pixel x / 2 when the line is
// at most 320 wide, else x, up to 640 pixels; a last partial byte is written
// with its remaining pixels dark.
std::vector<uint8_t> expected_line(const std::vector<uint8_t>& source, uint32_t width, int plane,
                                   uint32_t row, std::vector<uint8_t> line) {
    const bool doubled = width <= 320;
    const uint32_t pixels = std::min<uint32_t>(doubled ? 2 * width : width, 640);
    for (uint32_t byte = 0; byte < (pixels + 7) / 8; ++byte) line[byte] = 0;
    for (uint32_t x = 0; x < pixels; ++x) {
        const uint8_t pattern = plax::plane_patterns[row % 8][plane][source[doubled ? x / 2 : x]];
        if (pattern & (0x80 >> (x % 8))) line[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    return line;
}

std::vector<uint8_t> screen_line(const FakeMachine& hardware, int plane, uint32_t row) {
    auto begin = hardware.planes[plane].begin() + row * 128;
    return {begin, begin + 128};
}

const std::vector<uint8_t> UNTOUCHED_LINE(128, FakeMachine::UNTOUCHED);

class RowDisplay : public ::testing::Test {
  protected:
    void SetUp() override {
        plax::reset_program_state();
        plax::change_screen_info(&plax::ScreenInfo::colors, 8);
        plax::change_screen_info(&plax::ScreenInfo::lines, 480);
        // Every pattern byte different: a wrong tile row, plane or index shows.
        const std::vector<uint8_t> patterns = random_bytes(sizeof plax::plane_patterns, 4242);
        plax::set_plane_patterns(patterns.data(), plax::plane_count);
    }
    FakeMachine hardware;
};

TEST_F(RowDisplay, ShowRowCases) {
    struct Case {
        uint16_t width, row, lines;
        int16_t planes;
        bool drawn;
    };
    const Case cases[] = {
        {320, 0, 480, 3, true},       // doubled to 640
        {640, 5, 480, 3, true},       // one pixel each
        {1000, 7, 480, 3, true},      // the first 640 pixels
        {100, 3, 480, 3, true},       // 200 pixels, 25 bytes; the rest kept
        {321, 4, 480, 3, true},       // just too wide to double
        {1, 12, 480, 3, true},        // 2 pixels in a partial byte
        {3, 13, 480, 3, true},        // 6 pixels
        {0, 14, 480, 3, true},        // the port only
        {32768, 9, 480, 3, true},     // wide, not doubled
        {40000, 10, 480, 3, true},    //
        {65535, 11, 480, 3, true},    //
        {640, 479, 480, 3, true},     // the last line
        {640, 6, 480, 1, true},       // one plane: green only
        {320, 8, 480, 1, true},       //
        {640, 399, 400, 3, true},     //
        {640, 480, 480, 3, false},    // at the screen's lines
        {640, 32768, 480, 3, false},  // far beyond, also as a signed number
        {640, 65535, 480, 3, false},  //
        {320, 400, 400, 3, false},    //
        {640, 0, 0, 3, false},        // no video mode
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "width " << c.width << " row " << c.row << " lines "
                                          << c.lines << " planes " << c.planes);
        hardware.clear_planes();
        hardware.port_writes.clear();
        hardware.plane_writes = 0;
        hardware.line_writes = 0;
        plax::change_screen_info(&plax::ScreenInfo::lines, c.lines);
        {
            const uint8_t* kept = &plax::plane_patterns[0][0][0];
            plax::set_plane_patterns(
                std::vector<uint8_t>(kept, kept + sizeof plax::plane_patterns).data(), c.planes);
        }
        // Exactly the pixels that may be read, so that reading more is caught.
        const size_t readable = c.width <= 320 ? c.width : std::min<size_t>(c.width, 640);
        const std::vector<uint8_t> source = random_bytes(readable, c.width + c.row);
        plax::show_row(source.data(), c.width, c.row);

        if (!c.drawn) {
            EXPECT_TRUE(hardware.port_writes.empty());
            EXPECT_EQ(hardware.plane_writes, 0u);
            continue;
        }
        ASSERT_EQ(hardware.port_writes.size(), 1u);
        EXPECT_EQ(hardware.port_writes[0].port, 0xD8);
        EXPECT_EQ(hardware.port_writes[0].value, 0x78);
        EXPECT_EQ(hardware.port_writes[0].plane_writes_before, 0u);
        EXPECT_EQ(hardware.stray_plane_writes, 0u);
        // One call per plane drawn, for all of the line's bytes in it.
        EXPECT_EQ(hardware.line_writes, c.width == 0 ? 0u : size_t(c.planes));
        for (int p = 0; p < 3; ++p) {
            for (int y = 0; y < SCREEN_LINES_IN_PLANE; ++y) {
                const bool drawn_here = y == c.row && p < c.planes;
                const std::vector<uint8_t> expected =
                    drawn_here ? expected_line(source, c.width, p, c.row, UNTOUCHED_LINE)
                               : UNTOUCHED_LINE;
                ASSERT_EQ(screen_line(hardware, p, y), expected) << "plane " << p << " line " << y;
            }
        }
    }
}

// ---- Redraw ---------------------------------------------------------------

struct RedrawCase {
    uint16_t height, lines, line_length;
    bool doubled;
    uint32_t heap;  // 0: the default heap
};

void PrintTo(const RedrawCase& c, std::ostream* out) {
    *out << "height " << c.height << ", lines " << c.lines << ", line length " << c.line_length
         << ", heap " << c.heap;
}

class Redraw : public RowDisplay, public ::testing::WithParamInterface<RedrawCase> {};

TEST_P(Redraw, ShowsEveryStoredRowWhereDecodingPutIt) {
    const RedrawCase& c = GetParam();
    test_support::ScratchDir scratch;
    if (c.heap != 0) plax::set_heap_budget(c.heap);
    plax::set_screen_descriptor({.width = c.line_length, .height = c.height});
    plax::set_line_length(c.line_length);
    plax::change_screen_info(&plax::ScreenInfo::lines, c.lines);
    plax::open_line_store();

    // Stored rows as decoding leaves them: unlocked, changed since any spill.
    const uint16_t stored = std::min<uint16_t>({c.height, c.lines, plax::SCRATCH_ROW});
    std::vector<std::vector<uint8_t>> rows;
    for (uint16_t i = 0; i < stored; ++i) {
        rows.push_back(random_bytes(c.line_length, 1000 + i));
        const plax::LineSlot* slot = plax::get_line(i);
        std::copy(rows.back().begin(), rows.back().end(), slot->buffer);
        plax::return_line(slot, plax::RowChange::changed);
    }

    hardware.clear_planes();
    plax::redraw_picture();

    for (int p = 0; p < 3; ++p) {
        for (uint32_t y = 0; y < SCREEN_LINES_IN_PLANE; ++y) {
            const uint32_t row = c.doubled ? y / 2 : y;
            const std::vector<uint8_t> expected =
                row < stored && y < c.lines
                    ? expected_line(rows[row], c.line_length, p, y, UNTOUCHED_LINE)
                    : UNTOUCHED_LINE;
            ASSERT_EQ(screen_line(hardware, p, y), expected) << "plane " << p << " line " << y;
        }
    }
    for (const plax::LineSlot& slot : plax::line_store.slots)
        EXPECT_EQ(slot.flags & plax::SLOT_LOCKED, 0);
    plax::close_line_store();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Redraw,
    ::testing::Values(RedrawCase{240, 480, 640, true, 0},     // half the lines: doubled
                      RedrawCase{241, 480, 640, false, 0},    // once; 241..479 untouched
                      RedrawCase{600, 480, 640, false, 0},    // taller: rows 0..479
                      RedrawCase{0, 480, 640, false, 0},      // nothing at all
                      RedrawCase{200, 400, 640, true, 0},     //
                      RedrawCase{201, 400, 640, false, 0},    //
                      RedrawCase{120, 240, 640, true, 0},     //
                      RedrawCase{121, 240, 640, false, 0},    //
                      RedrawCase{240, 480, 320, true, 0},     // doubled both ways
                      RedrawCase{300, 480, 1000, false, 0},   // wider than the screen
                      RedrawCase{32768, 480, 640, false, 0},  // 2 x height is 65536, not 0
                      RedrawCase{32900, 480, 640, false, 0},  // nor 264
                      RedrawCase{100, 0, 640, false, 0},      // no video mode
                      // A heap of 8 rows: the redraw reads spilled rows back.
                      RedrawCase{240, 480, 640, true, 8 * 640},
                      RedrawCase{480, 480, 640, false, 8 * 640}),
    [](const ::testing::TestParamInfo<RedrawCase>& info) {
        const RedrawCase& c = info.param;
        return "height" + std::to_string(c.height) + "_lines" + std::to_string(c.lines) +
               "_length" + std::to_string(c.line_length) + (c.heap != 0 ? "_spilled" : "");
    });

}  // namespace

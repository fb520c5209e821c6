// The viewing key loop with scripted keys: what is redrawn, with which
// patterns, and when the bell rings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/command_loop.h"
#include "app/run.h"
#include "display/patterns.h"
#include "display/video_mode.h"
#include "gif/rows.h"
#include "gif/stream.h"
#include "platform/platform.h"
#include "records/settings.h"
#include "store/line_store.h"
#include "tests/support/fake_machine.h"
#include "tests/support/test_support.h"

namespace {

using test_support::FakeMachine;

constexpr uint16_t HEIGHT = 240;  // doubled on the 480-line screen
constexpr size_t LINES_PER_REDRAW = 480;

enum class Table { global, local };

void set_map(Table table, const std::vector<std::array<uint8_t, 3>>& colours) {
    std::vector<uint8_t> rgb;
    for (const std::array<uint8_t, 3>& colour : colours)
        rgb.insert(rgb.end(), colour.begin(), colour.end());
    const auto count = static_cast<uint16_t>(colours.size());
    if (table == Table::global)
        plax::set_global_map(count, rgb.data(), uint32_t(rgb.size()));
    else
        plax::set_local_map(count, rgb.data());
}

std::vector<uint8_t> patterns_snapshot() {
    const uint8_t* begin = &plax::plane_patterns[0][0][0];
    return {begin, begin + sizeof plax::plane_patterns};
}

// The patterns a single build from program start makes.
std::vector<uint8_t> patterns_built(const plax::ColorMap& map, int16_t color, int16_t size) {
    const std::vector<uint8_t> kept = patterns_snapshot();
    const int16_t kept_count = plax::plane_count;
    plax::reset_patterns_state();
    plax::build_plane_patterns(&map, color, size);
    std::vector<uint8_t> built = patterns_snapshot();
    plax::set_plane_patterns(kept.data(), kept_count);
    return built;
}

class CommandLoop : public ::testing::Test {
  protected:
    // A decoded picture as the loop finds it: rows stored and unlocked, the
    // patterns of the image's colour table built, the planes drawn.
    void SetUp() override {
        plax::reset_program_state();
        plax::change_screen_info(&plax::ScreenInfo::colors, 8);
        plax::change_screen_info(&plax::ScreenInfo::lines, 480);
        plax::set_screen_descriptor({.width = 640, .height = HEIGHT});
        plax::set_line_length(640);
        set_map(Table::global, {{0, 0, 0}, {255, 255, 255}, {200, 40, 90}, {30, 180, 240}});
        plax::open_line_store();
        std::mt19937 random(7);
        for (uint16_t i = 0; i < HEIGHT; ++i) {
            const plax::LineSlot* slot = plax::get_line(i);
            for (uint16_t x = 0; x < 640; ++x) slot->buffer[x] = random() % 4;
            plax::return_line(slot, plax::RowChange::unchanged);
        }
    }
    void TearDown() override { plax::close_line_store(); }

    // Runs the loop as the run sequence does: the bell, then the keys.
    void run_loop(const std::string& keys) {
        const plax::ColorMap& map = plax::local_map.count != 0 ? plax::local_map : plax::global_map;
        plax::build_plane_patterns(&map, plax::settings.color_monitor, plax::settings.dither_size);
        hardware.keys.assign(keys.begin(), keys.end());
        hardware.output.clear();
        hardware.output_plane_writes.clear();
        plax::out_printf("\a");
        plax::command_loop();
    }

    size_t redraws() const {
        const size_t lines = std::count_if(hardware.port_writes.begin(), hardware.port_writes.end(),
                                           [](const auto& write) { return write.port == 0xD8; });
        EXPECT_EQ(lines % LINES_PER_REDRAW, 0u) << "a redraw drew only part of the picture";
        return lines / LINES_PER_REDRAW;
    }
    size_t bells_after_start() const {
        return std::count(hardware.output.begin(), hardware.output.end(), '\a') - 1;
    }

    test_support::ScratchDir scratch;
    FakeMachine hardware;
};

TEST_F(CommandLoop, KeyCases) {
    struct Case {
        const char* keys;
        int16_t quick;
        size_t bells, redraws;
        int16_t dither_size, color_monitor;  // the settings at the end
        int16_t drawn_size, drawn_color;     // what the patterns were last built for
    };
    const Case cases[] = {
        {"\x1b", 0, 0, 0, 1, 1, 1, 1},          // Escape first: nothing
        {"\r", 0, 1, 0, 1, 1, 1, 1},            // nothing changed: the bell only
        {"3\r", 0, 1, 1, 8, 1, 8, 1},           //
        {"30\r", 0, 1, 0, 1, 1, 1, 1},          // back to what is on the screen
        {"mc\r", 0, 1, 0, 1, 1, 1, 1},          //
        {"M\r", 0, 1, 1, 1, 0, 1, 0},           // grey at the same size
        {"m\r", 0, 1, 1, 1, 0, 1, 0},           //
        {"6m\r", 0, 1, 1, 64, 0, 64, 0},        //
        {"5\x1b", 0, 0, 0, 32, 1, 1, 1},        // Escape drops the pending change
        {"3\r", 1, 1, 0, 8, 1, 1, 1},           // quick: never redrawn
        {"3M\r6\r", 1, 2, 0, 64, 0, 1, 1},      //
        {"79x \b", 0, 0, 0, 1, 1, 1, 1},        // not keys: ignored, no bell
        {"3\r\r", 0, 2, 1, 8, 1, 8, 1},         //
        {"3\r3\r", 0, 2, 1, 8, 1, 8, 1},        // the same again: nothing to do
        {"3\r0\r", 0, 2, 2, 1, 1, 1, 1},        // back to 1: drawn again
        {"2\rC\r4c\r", 0, 3, 2, 16, 1, 16, 1},  //
        {"\x1b"
         "3\r",
         0, 0, 0, 1, 1, 1, 1},  // nothing after Escape is read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "keys \"" << ::testing::PrintToString(c.keys) << "\" quick " << c.quick);
        plax::reset_settings();
        plax::change_setting(&plax::Settings::quick, c.quick);
        hardware.port_writes.clear();
        hardware.key_reads = 0;
        run_loop(c.keys);

        EXPECT_EQ(bells_after_start(), c.bells);
        EXPECT_EQ(hardware.output.find_first_not_of('\a'), std::string::npos);
        EXPECT_EQ(redraws(), c.redraws);
        EXPECT_EQ(plax::settings.dither_size, c.dither_size);
        EXPECT_EQ(plax::settings.color_monitor, c.color_monitor);
        EXPECT_EQ(patterns_snapshot(),
                  patterns_built(plax::global_map, c.drawn_color, c.drawn_size));
        // Output is flushed before every wait, so each bell is heard at once.
        EXPECT_EQ(hardware.reads_with_unflushed_output, 0u);
        // The keys up to the first Escape are read, and no more.
        const std::string keys = c.keys;
        const size_t escape = keys.find('\x1b');
        EXPECT_EQ(hardware.key_reads, escape == std::string::npos ? keys.size() + 1 : escape + 1);
    }
}

TEST_F(CommandLoop, BellRingsAfterTheRedraw) {
    run_loop("3\r");
    ASSERT_EQ(redraws(), 1u);
    ASSERT_EQ(bells_after_start(), 1u);
    EXPECT_EQ(hardware.output_plane_writes.back(), hardware.plane_writes);
    EXPECT_GT(hardware.plane_writes, 0u);
}

TEST_F(CommandLoop, RebuildUsesTheLastImagesTable) {
    // Black for index 0 and 1 in the local table, white in the global one.
    set_map(Table::local, {{0, 0, 0}, {0, 0, 0}, {10, 250, 10}, {250, 10, 250}});
    run_loop("3\r");
    EXPECT_EQ(redraws(), 1u);
    EXPECT_EQ(patterns_snapshot(), patterns_built(plax::local_map, 1, 8));
    EXPECT_NE(patterns_snapshot(), patterns_built(plax::global_map, 1, 8));

    plax::set_local_map(0, nullptr);  // an image without a table of its own
    run_loop("6\r");
    EXPECT_EQ(patterns_snapshot(), patterns_built(plax::global_map, 1, 64));
}

}  // namespace

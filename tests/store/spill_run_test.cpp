// Whole runs that need the spill file: a 640 x 480 picture decoded with heap
// for a few rows keeps every row right, and a spill file that cannot be used
// ends the run with its exit code and leaves nothing behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/run.h"
#include "display/video_mode.h"
#include "gif/input_buffer.h"
#include "gif/stream.h"
#include "platform/platform.h"
#include "store/line_store.h"
#include "tests/support/pictures.h"
#include "tests/support/plax_session.h"
#include "tests/support/test_support.h"
#include "tools/gif_writer.h"

namespace {

using test_support::FaultFileSystem;
using test_support::PlaxSession;
using test_support::ScratchDir;

// The pictures are decoded at one byte per pixel, so WIDTH is also the number of heap bytes that
// one row takes in the budgets below.
constexpr uint16_t WIDTH = 640, HEIGHT = 480;
// The input buffer draws on the same heap budget as the rows, so the tight budgets are this block
// plus the rows that may stay resident.
constexpr uint32_t INPUT_BUFFER_BLOCK = plax::INPUT_BUFFER_BLOCK_BYTES;

uint8_t pixel(uint32_t x, uint32_t y) {
    // The product term sets rows apart that lie 256 apart: y * 7 alone repeats modulo 256 there.
    // Column 1 holds 3 in row 0, but 3 + 1792 + 4 = 1799, cut to 7, in row 256, so a row read back
    // from the wrong record shows up.
    return static_cast<uint8_t>(x * 3 + y * 7 + x * y / 64);
}

std::vector<uint8_t> large_picture(bool interlaced = false) {
    return test_support::single_image_picture(
        WIDTH, HEIGHT, gif_writer::gray_table(256),
        [](int x, int y) { return pixel(uint32_t(x), uint32_t(y)); }, interlaced);
}

// Decodes the picture with this heap budget, then fetches every row from the
// line store (reading spilled rows back) as a redraw does.
std::vector<std::vector<uint8_t>> decoded_rows(const std::vector<uint8_t>& picture, uint32_t budget,
                                               FaultFileSystem& files) {
    ScratchDir dir;
    test_support::write_file(dir.file("picture.gif"), picture);
    PlaxSession session(&files);
    // The budget has to stand before the picture and the line store are opened, because what they
    // allocate is counted against it.
    plax::set_heap_budget(budget);
    plax::open_picture_file("picture.gif");
    plax::open_line_store();
    plax::decode_stream();
    std::vector<std::vector<uint8_t>> rows;
    for (uint16_t r = 0; r < plax::screen_info.lines; ++r) {
        const plax::LineSlot* slot = plax::get_line(r);
        // The bytes are copied while the row is still lent. Once it is returned, the next get_line
        // may take its buffer for another row.
        rows.emplace_back(slot->buffer, slot->buffer + WIDTH);
        plax::return_line(slot, plax::RowChange::unchanged);
    }
    plax::close_line_store();
    return rows;
}

TEST(SpillRun, RowsSpilledDuringDecodingComeBackAsDecoded) {
    for (bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "not interlaced");
        std::vector<uint8_t> picture = large_picture(interlaced);
        FaultFileSystem roomy, tight;
        auto expected = decoded_rows(picture, plax::DEFAULT_HEAP_BYTES, roomy);
        auto rows = decoded_rows(picture, INPUT_BUFFER_BLOCK + 4 * WIDTH, tight);
        EXPECT_EQ(roomy.writes, 0);
        // Four buffers can leave at most four rows unsaved when decoding ends, so at least 476
        // were written by then. If it was exactly 476, the first row read back pushes out an
        // unsaved one, which makes 477.
        EXPECT_GT(tight.writes, HEIGHT - 4);
        ASSERT_EQ(rows.size(), HEIGHT);
        // A mismatch is reported as a plain false instead of two dumps of 307200 bytes. The loop
        // below then names the first wrong pixel, and it also catches an error that both runs
        // share.
        EXPECT_TRUE(rows == expected);
        for (uint32_t y = 0; y < HEIGHT; ++y)
            for (uint32_t x = 0; x < WIDTH; ++x)
                ASSERT_EQ(rows[y][x], pixel(x, y)) << "row " << y << " column " << x;
    }
}

struct RunFault {
    const char* name;
    // Runs once the session exists and before the picture is opened, so the fault is in place for
    // the whole run.
    void (*arm)(FaultFileSystem& files, const ScratchDir& dir);
    uint32_t budget;
    int exit_code;
    const char* message;
};

void PrintTo(const RunFault& fault, std::ostream* os) {
    *os << fault.name;
}

class SpillRunFaults : public testing::TestWithParam<RunFault> {};

TEST_P(SpillRunFaults, EndTheRunWithAMessageAndNoSpillFileLeft) {
    const RunFault& fault = GetParam();
    ScratchDir dir;
    test_support::write_file(dir.file("picture.gif"), large_picture());
    FaultFileSystem files;
    PlaxSession session(&files);
    fault.arm(files, dir);
    plax::set_heap_budget(fault.budget);
    EXPECT_EQ(session.run({"picture"}), fault.exit_code);
    // Only the end is compared, since display mode prints a newline for the image before the row
    // store gives up. Nothing may follow the message, not even the banner.
    EXPECT_TRUE(session.out().ends_with(fault.message)) << session.out();
    EXPECT_TRUE(files.still_open().empty());
    EXPECT_FALSE(test_support::file_exists(dir.file("raster.tmp")));
}

// With four row buffers the fifth row already has to spill, so a failed write and a failed create
// end in the same message. The last case is one byte short of a single row (639 after the input
// block), so memory runs out before spilling can help.
INSTANTIATE_TEST_SUITE_P(
    SpillRun, SpillRunFaults,
    testing::Values(RunFault{"write_fails",
                             [](FaultFileSystem& f, const ScratchDir&) { f.fail_writes = true; },
                             INPUT_BUFFER_BLOCK + 4 * WIDTH, plax::EXIT_SPILL_FAILED,
                             "cannot use the spill file raster.tmp\n"},
                    RunFault{"cannot_create",
                             [](FaultFileSystem& f, const ScratchDir&) { f.fail_create = true; },
                             INPUT_BUFFER_BLOCK + 4 * WIDTH, plax::EXIT_SPILL_FAILED,
                             "cannot use the spill file raster.tmp\n"},
                    RunFault{"no_row_buffer_at_all", [](FaultFileSystem&, const ScratchDir&) {},
                             INPUT_BUFFER_BLOCK + WIDTH - 1, plax::EXIT_OUT_OF_MEMORY,
                             "not enough memory for a picture row\n"}),
    [](const testing::TestParamInfo<RunFault>& info) { return std::string(info.param.name); });

TEST(SpillRun, APlantedSymbolicLinkIsNeitherFollowedNorDeleted) {
    ScratchDir dir;
    test_support::write_file(dir.file("picture.gif"), large_picture());
    test_support::write_file(dir.file("victim"), {1, 2, 3});
    // The link's target is relative and resolves inside the scratch directory, so a spill file
    // opened through it would overwrite victim.
    ASSERT_EQ(symlink("victim", dir.file("raster.tmp").c_str()), 0);
    PlaxSession session;
    plax::set_heap_budget(INPUT_BUFFER_BLOCK + 4 * WIDTH);
    EXPECT_EQ(session.run({"picture"}), plax::EXIT_SPILL_FAILED);
    EXPECT_TRUE(session.out().ends_with("cannot use the spill file raster.tmp\n"));
    EXPECT_TRUE(test_support::file_exists(dir.file("raster.tmp")));
    EXPECT_EQ(test_support::read_file(dir.file("victim")), (std::vector<uint8_t>{1, 2, 3}));

    // A picture that fits in memory needs no spill file: the run goes on.
    gif_writer::Gif small;
    // One row of eight pixels never needs a second buffer, so the spill file that cannot be
    // created is not missed and the same session ends normally.
    small.width = 8;
    small.height = 1;
    small.global_table = gif_writer::gray_table(2);
    gif_writer::Image image;
    image.width = 8;
    image.height = 1;
    image.min_code_size = 2;
    image.pixels.assign(8, 1);
    small.blocks.push_back(image);
    test_support::write_file(dir.file("small.gif"), gif_writer::encode(small));
    EXPECT_EQ(session.run({"small"}), plax::EXIT_NORMAL);
    EXPECT_TRUE(test_support::file_exists(dir.file("raster.tmp")));
    EXPECT_EQ(test_support::read_file(dir.file("victim")), (std::vector<uint8_t>{1, 2, 3}));
}

}  // namespace

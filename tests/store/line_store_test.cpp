// The line store: rows in heap buffers, then buffers taken from rows nobody
// holds, written to raster.tmp at row x W and read back; and its faults.
#include "store/line_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/run.h"
#include "gif/rows.h"
#include "gif/stream.h"
#include "platform/platform.h"
#include "tests/support/plax_session.h"
#include "tests/support/test_support.h"

namespace {

using plax::line_store;
using plax::SLOT_LOCKED;
using plax::SLOT_RESIDENT;
using plax::SLOT_SAVED;
using test_support::exit_code_of;
using test_support::FaultFileSystem;
using test_support::PlaxSession;
using test_support::ScratchDir;

uint8_t pixel(uint16_t row, uint16_t column) {
    return static_cast<uint8_t>(row * 31 + column);
}

// A line store for a logical screen `width` wide, with room in the heap for
// `buffers` row buffers and nothing else.
class LineStore : public testing::Test {
  protected:
    void open(uint16_t width, uint16_t length, uint32_t buffers, uint8_t background = 9) {
        plax::set_screen_descriptor({.width = width, .background = background});
        plax::set_line_length(width);
        ASSERT_EQ(plax::line_length, length);
        plax::set_heap_budget(buffers * length);
        plax::open_line_store();
    }
    // What the decoder does with a row: fetch it, fill it, release it changed.
    void fill_row(uint16_t index) {
        const plax::LineSlot* slot = plax::get_line(index);
        for (uint16_t x = 0; x < plax::line_length; ++x) slot->buffer[x] = pixel(index, x);
        plax::return_line(slot, plax::RowChange::changed);
    }
    void release(uint16_t index) {
        plax::return_line(&line_store.slots[index], plax::RowChange::unchanged);
    }
    uint16_t flags(uint16_t index) const { return line_store.slots[index].flags; }
    void expect_row(uint16_t index, uint16_t bytes) {
        const uint8_t* buffer = line_store.slots[index].buffer;
        ASSERT_NE(buffer, nullptr);
        for (uint16_t x = 0; x < bytes; ++x) ASSERT_EQ(buffer[x], pixel(index, x)) << "x " << x;
    }
    std::vector<uint8_t> spill_file() { return test_support::read_file(dir.file("raster.tmp")); }
    std::vector<uint8_t> record(uint16_t index, uint16_t width) {
        std::vector<uint8_t> bytes = spill_file();
        size_t at = size_t(index) * width;
        if (bytes.size() < at + width) return {};
        return std::vector<uint8_t>(bytes.begin() + long(at), bytes.begin() + long(at + width));
    }
    std::vector<uint8_t> expected_record(uint16_t index, uint16_t width) {
        std::vector<uint8_t> bytes;
        for (uint16_t x = 0; x < width; ++x) bytes.push_back(pixel(index, x));
        return bytes;
    }

    ScratchDir dir;
    FaultFileSystem files;
    PlaxSession session{&files};
};

TEST_F(LineStore, ARowAskedForTheFirstTimeHoldsTheBackgroundColour) {
    open(500, 640, 4, 0x5A);
    EXPECT_TRUE(test_support::file_exists(dir.file("raster.tmp")));
    const plax::LineSlot* slot = plax::get_line(7);
    EXPECT_EQ(slot, &line_store.slots[7]);
    EXPECT_EQ(slot->flags, SLOT_RESIDENT | SLOT_LOCKED);
    for (int x = 0; x < 640; ++x) ASSERT_EQ(slot->buffer[x], 0x5A);
    // A resident row keeps its content.
    slot->buffer[3] = 1;
    release(7);
    EXPECT_EQ(plax::get_line(7)->buffer[3], 1);
    EXPECT_EQ(files.writes, 0);
}

// Heap for two buffers while rows are decoded: every further row takes the
// buffer of the lowest resident unlocked row, which is written out first.
TEST_F(LineStore, RowsSpillToTheirRecordsAndComeBackUnchanged) {
    const uint16_t W = 500;
    open(W, 640, 2);
    for (uint16_t row = 0; row < 6; ++row) fill_row(row);
    EXPECT_EQ(files.writes, 4);
    EXPECT_EQ(files.seeks, (std::vector<int32_t>{0, 500, 1000, 1500}));
    for (uint16_t row = 0; row < 4; ++row) {
        EXPECT_EQ(flags(row), SLOT_SAVED) << row;
        EXPECT_EQ(line_store.slots[row].buffer, nullptr);
        EXPECT_EQ(record(row, W), expected_record(row, W)) << row;
    }
    EXPECT_EQ(flags(4), SLOT_RESIDENT);
    EXPECT_EQ(flags(5), SLOT_RESIDENT);

    // Row 0 again: row 4 (unsaved) is written to make room, row 0 read back.
    files.seeks.clear();
    plax::get_line(0);
    EXPECT_EQ(files.writes, 5);
    EXPECT_EQ(files.seeks, (std::vector<int32_t>{4 * W, 0}));
    EXPECT_EQ(flags(0), SLOT_RESIDENT | SLOT_SAVED | SLOT_LOCKED);
    expect_row(0, W);
    EXPECT_EQ(flags(4), SLOT_SAVED);
    release(0);

    // Row 1: row 0's copy on file is current, so its buffer goes without a write.
    files.seeks.clear();
    plax::get_line(1);
    EXPECT_EQ(files.writes, 5);
    EXPECT_EQ(files.seeks, (std::vector<int32_t>{W}));
    EXPECT_EQ(flags(0), SLOT_SAVED);
    expect_row(1, W);
}

TEST_F(LineStore, ASavedRowIsPreferredEvenWhenAnUnsavedOneComesFirst) {
    open(320, 320, 3);
    // Row 0 lent while rows 1 and 3 spill; row 1 is read back, saved.
    const plax::LineSlot* held = plax::get_line(0);
    fill_row(1);
    fill_row(3);
    fill_row(4);
    plax::return_line(plax::get_line(1), plax::RowChange::unchanged);
    plax::return_line(held, plax::RowChange::changed);
    ASSERT_EQ(flags(0), SLOT_RESIDENT);
    ASSERT_EQ(flags(1), SLOT_RESIDENT | SLOT_SAVED);
    const int writes = files.writes;
    fill_row(2);
    EXPECT_EQ(files.writes, writes);
    EXPECT_EQ(flags(0), SLOT_RESIDENT);
    EXPECT_EQ(flags(1), SLOT_SAVED);
    EXPECT_EQ(line_store.slots[1].buffer, nullptr);
}

TEST_F(LineStore, ALockedRowIsNeverTaken) {
    open(320, 320, 2);
    plax::get_line(0);  // stays locked
    fill_row(1);
    fill_row(2);
    EXPECT_EQ(flags(0), SLOT_RESIDENT | SLOT_LOCKED);
    EXPECT_EQ(flags(1), SLOT_SAVED);
    EXPECT_EQ(files.seeks, (std::vector<int32_t>{320}));
}

TEST_F(LineStore, TheScratchRowIsASlotLikeAnyOther) {
    const uint16_t W = 100;
    open(W, 320, 1);
    fill_row(plax::SCRATCH_ROW);
    fill_row(3);
    EXPECT_EQ(record(plax::SCRATCH_ROW, W), expected_record(plax::SCRATCH_ROW, W));
    plax::get_line(plax::SCRATCH_ROW);
    expect_row(plax::SCRATCH_ROW, W);
    EXPECT_EQ(record(3, W), expected_record(3, W));
}

TEST_F(LineStore, WithNoBufferAtAllTheRunEndsWithExitCode3) {
    open(320, 320, 2);
    plax::get_line(0);
    plax::get_line(1);
    EXPECT_EQ(exit_code_of([] { plax::get_line(2); }), plax::EXIT_OUT_OF_MEMORY);
    EXPECT_EQ(session.out(), "not enough memory for a picture row\n");
    plax::close_line_store();
    EXPECT_FALSE(test_support::file_exists(dir.file("raster.tmp")));
}

struct SpillFault {
    const char* name;
    void (*arm)(FaultFileSystem& files);
    bool on_read_back;  // the fault strikes when the row is read back, not written
};

void PrintTo(const SpillFault& fault, std::ostream* os) {
    *os << fault.name;
}

class SpillFaults : public LineStore, public testing::WithParamInterface<SpillFault> {};

// A row that cannot be kept in the spill file must not come back wrong: the
// run ends with exit code 4, and closing leaves no raster.tmp behind.
TEST_P(SpillFaults, EndTheRunWithExitCode4) {
    open(320, 320, 1);
    fill_row(0);
    if (GetParam().on_read_back) {
        fill_row(1);  // row 0 written out
        release(1);
    }
    GetParam().arm(files);
    int code = exit_code_of([&] {
        if (GetParam().on_read_back)
            plax::get_line(0);
        else
            fill_row(1);
    });
    EXPECT_EQ(code, plax::EXIT_SPILL_FAILED);
    EXPECT_EQ(session.out(), "cannot use the spill file raster.tmp\n");
    plax::close_line_store();
    EXPECT_FALSE(test_support::file_exists(dir.file("raster.tmp")));
}

INSTANTIATE_TEST_SUITE_P(
    LineStore, SpillFaults,
    testing::Values(
        SpillFault{"write_fails", [](FaultFileSystem& f) { f.fail_writes = true; }, false},
        SpillFault{"write_comes_up_short", [](FaultFileSystem& f) { f.short_writes = true; },
                   false},
        SpillFault{"read_fails", [](FaultFileSystem& f) { f.fail_reads = true; }, true},
        SpillFault{"read_comes_up_short", [](FaultFileSystem& f) { f.short_reads = true; }, true}),
    [](const testing::TestParamInfo<SpillFault>& info) { return std::string(info.param.name); });

TEST_F(LineStore, ASpillFileThatCouldNotBeCreatedIsNeededOnlyWhenRowsSpill) {
    plax::close_line_store();
    files.fail_create = true;
    open(320, 320, 2);
    fill_row(0);
    fill_row(1);
    EXPECT_EQ(exit_code_of([&] { fill_row(2); }), plax::EXIT_SPILL_FAILED);
    EXPECT_EQ(session.out(), "cannot use the spill file raster.tmp\n");
    EXPECT_EQ(files.writes, 0);
}

// A raster.tmp that is a planted symbolic link is neither followed nor deleted.
TEST_F(LineStore, APlantedSymbolicLinkIsLeftAloneAndItsTargetUntouched) {
    plax::close_line_store();
    test_support::write_file(dir.file("victim"), {1, 2, 3});
    ASSERT_EQ(symlink("victim", dir.file("raster.tmp").c_str()), 0);
    open(320, 320, 2);
    EXPECT_EQ(line_store.spill_fd, -1);
    fill_row(0);
    fill_row(1);
    EXPECT_EQ(exit_code_of([&] { fill_row(2); }), plax::EXIT_SPILL_FAILED);
    plax::close_line_store();
    EXPECT_TRUE(files.removed.empty());
    EXPECT_TRUE(test_support::file_exists(dir.file("raster.tmp")));
    EXPECT_EQ(test_support::read_file(dir.file("victim")), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(LineStore, ClosingDeletesTheSpillFileAndIsSafeToRepeat) {
    open(320, 320, 2);
    plax::close_line_store();
    EXPECT_FALSE(test_support::file_exists(dir.file("raster.tmp")));
    plax::close_line_store();
    EXPECT_EQ(files.removed, (std::vector<std::string>{"raster.tmp"}));
}

}  // namespace

// The far heap the rows come from: blocks of any size, one budget after
// another (raised while blocks are out, lowered, reset between runs), never
// overlap, are aligned for whole pieces, and hold what was put in them; the
// budget counts the bytes asked for, and a reset gives them all back.
TEST(FarHeap, BlocksNeverOverlapAndTheBudgetCountsTheirBytes) {
    struct Step {
        uint32_t budget;
        std::vector<uint32_t> sizes;
        bool reset_first;
    };
    const Step steps[] = {
        {655360, {8194, 640, 640, 1, 0, 320, 1000, 640}, true},
        {655360 + 200000, {100000, 99999, 1}, false},           // beyond the first chunk
        {4 * 640, {640, 640, 640, 640}, true},                  // a small heap filled exactly
        {17u << 20, {5u << 20, 5u << 20, 5u << 20, 17}, true},  // several large chunks
        {655360, {640, 640, 3, 640}, true},
    };
    struct Block {
        uint8_t* bytes;
        uint32_t size;
        uint8_t fill;
    };
    std::vector<Block> blocks;
    uint8_t fill = 1;
    for (const Step& step : steps) {
        if (step.reset_first) {
            plax::reset_heap();
            blocks.clear();
        }
        plax::set_heap_budget(step.budget);
        for (uint32_t size : step.sizes) {
            const uint32_t used = plax::heap_used();
            auto* bytes = static_cast<uint8_t*>(plax::far_alloc(size));
            ASSERT_NE(bytes, nullptr) << size;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(bytes) % 16, 0u) << size;
            EXPECT_EQ(plax::heap_used(), used + size);
            std::fill(bytes, bytes + size, fill);
            blocks.push_back({bytes, size, fill});
            fill = static_cast<uint8_t>(fill % 250 + 1);
        }
        EXPECT_EQ(plax::far_alloc(step.budget - plax::heap_used() + 1), nullptr);
        for (const Block& block : blocks)
            for (uint32_t i = 0; i < block.size; ++i)
                ASSERT_EQ(block.bytes[i], block.fill) << "block of " << block.size << " at " << i;
    }
    plax::reset_heap();
    EXPECT_EQ(plax::heap_used(), 0u);
    plax::set_heap_budget(plax::DEFAULT_HEAP_BYTES);
}

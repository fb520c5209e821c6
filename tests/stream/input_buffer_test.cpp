// The read-ahead buffer: first fill, refills that seek back over the
// unconsumed tail, end of file, read errors and a failed allocation.
#include "gif/input_buffer.h"

#include <gtest/gtest.h>

#include "app/run.h"
#include "platform/platform.h"
#include "tests/support/plax_session.h"
#include "tests/support/test_support.h"

namespace {

using test_support::FaultFileSystem;
using test_support::PlaxSession;
using test_support::ScratchDir;

// The offset / 251 term breaks the 256-byte period of offset * 7. Offsets 0 and 256 give 0 and 1,
// so a buffer loaded 256 bytes off does not pass for the right one.
uint8_t byte_at(int32_t offset) {
    return static_cast<uint8_t>(offset * 7 + offset / 251);
}

std::vector<uint8_t> patterned_file(int32_t size) {
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    for (int32_t i = 0; i < size; ++i) bytes[static_cast<size_t>(i)] = byte_at(i);
    return bytes;
}

// A failed ASSERT in this helper leaves the helper alone; the calling test goes on, with the
// failure recorded.
void open_file(const ScratchDir& dir, int32_t size) {
    test_support::write_file(dir.file("picture.gif"), patterned_file(size));
    plax::open_picture_file("picture.gif");
    ASSERT_GE(plax::input_buffer.fd, 0);
}

void consume(int16_t count) {
    plax::consume_input(static_cast<uint16_t>(count));
}

// Compares just the avail bytes, so an empty buffer passes whatever the offset is. After a load,
// next must be back at the start of data.
void expect_holds_file_from(int32_t offset) {
    const plax::InputBuffer& buffer = plax::input_buffer;
    ASSERT_EQ(buffer.next, buffer.data);
    for (int16_t i = 0; i < buffer.avail; ++i)
        ASSERT_EQ(buffer.next[i], byte_at(offset + i)) << "at buffer byte " << i;
}

// One first fill and one refill, with the buffer state expected after each.
struct RefillCase {
    const char* name;
    int32_t file_size;
    int16_t consumed;  // bytes consumed after the first fill, before the refill
    // at_eof is 1 once a read comes up short. A file of exactly 8192 bytes fills the buffer, so
    // its end is not yet known after the first fill.
    int16_t first_avail, first_at_eof;
    int16_t avail, at_eof;
    // The file offset just behind the loaded bytes, which is consumed + avail: 8190 + 1810 = 10000
    // for seek_back_by_two.
    int32_t file_pos;
};

void PrintTo(const RefillCase& c, std::ostream* os) {
    *os << c.name;
}

class Refill : public testing::TestWithParam<RefillCase> {};

TEST_P(Refill, ReloadsFromTheFirstUnconsumedByte) {
    const RefillCase& c = GetParam();
    ScratchDir dir;
    PlaxSession session;
    open_file(dir, c.file_size);

    plax::open_input_buffer();
    EXPECT_EQ(plax::input_buffer.avail, c.first_avail);
    EXPECT_EQ(plax::input_buffer.at_eof, c.first_at_eof);
    // The first fill starts at offset 0, so the position equals the number of bytes loaded.
    EXPECT_EQ(plax::input_buffer.file_pos, c.first_avail);
    expect_holds_file_from(0);

    consume(c.consumed);
    plax::refill_input_buffer();
    EXPECT_EQ(plax::input_buffer.avail, c.avail);
    EXPECT_EQ(plax::input_buffer.at_eof, c.at_eof);
    EXPECT_EQ(plax::input_buffer.file_pos, c.file_pos);
    // The buffer must now begin with the byte at offset consumed, not with the one where the
    // previous read stopped.
    expect_holds_file_from(c.consumed);
}

INSTANTIATE_TEST_SUITE_P(
    InputBuffer, Refill,
    testing::Values(
        // Shorter than the buffer: one fill is the whole file.
        RefillCase{"short_file", 1000, 1000, 1000, 1, 0, 1, 1000},
        // Exactly one buffer: the fill is full, the next refill finds nothing.
        RefillCase{"exactly_8192", 8192, 8192, 8192, 0, 0, 1, 8192},
        // Two bytes left (a length byte and one more): read again from there.
        RefillCase{"seek_back_by_two", 10000, 8190, 8192, 0, 1810, 1, 10000},
        RefillCase{"seek_back_full_again", 20000, 8190, 8192, 0, 8192, 0, 8190 + 8192},
        // Nothing left: the file continues where the last read stopped.
        RefillCase{"continue_at_end_of_fill", 20000, 8192, 8192, 0, 8192, 0, 16384},
        RefillCase{"continue_to_end_of_file", 12000, 8192, 8192, 0, 3808, 1, 12000},
        RefillCase{"empty_file", 0, 0, 0, 1, 0, 1, 0}),
    [](const testing::TestParamInfo<RefillCase>& info) { return std::string(info.param.name); });

// Five of the 8192 loaded bytes are left, so the refill goes back to 8187 and reads them again.
// The first fill makes a seek of its own, to 0.
TEST(InputBuffer, ARefillSeeksToTheFirstUnconsumedByte) {
    ScratchDir dir;
    FaultFileSystem files;
    PlaxSession session(&files);
    open_file(dir, 10000);
    plax::open_input_buffer();
    consume(8187);
    plax::refill_input_buffer();
    EXPECT_EQ(files.seeks, (std::vector<int32_t>{0, 8187}));
}

TEST(InputBuffer, AReadErrorIsTheEndOfTheFileWithNoBytes) {
    ScratchDir dir;
    FaultFileSystem files;
    PlaxSession session(&files);
    open_file(dir, 20000);
    plax::open_input_buffer();
    consume(8000);

    // Set after the first fill, so that the refill alone fails.
    files.fail_reads = true;
    plax::refill_input_buffer();
    // The 192 bytes that were not yet consumed are given up as well; the caller sees an empty
    // buffer at the end of the file.
    EXPECT_EQ(plax::input_buffer.avail, 0);
    EXPECT_EQ(plax::input_buffer.at_eof, 1);
    // The position stays at the refill's starting point, 8000, and does not keep the 8192 of the
    // first fill.
    EXPECT_EQ(plax::input_buffer.file_pos, 8000);
    EXPECT_EQ(plax::input_buffer.next, plax::input_buffer.data);
}

TEST(InputBuffer, AFailedAllocationEndsTheRunWithExitCode3) {
    ScratchDir dir;
    PlaxSession session;
    open_file(dir, 100);
    // One byte short of the 8192 data bytes plus the two spare ones in front.
    plax::set_heap_budget(8193);
    EXPECT_EQ(test_support::exit_code_of([] { plax::open_input_buffer(); }),
              plax::EXIT_OUT_OF_MEMORY);
    EXPECT_EQ(session.out(), "not enough memory for the input buffer\n");
    // open_file() opened the picture and no full run follows to close it, so the test does.
    plax::file_system().close(plax::input_buffer.fd);
}

TEST(InputBuffer, TheTwoSpareBytesLieInTheSameBlockInFrontOfTheData) {
    ScratchDir dir;
    PlaxSession session;
    open_file(dir, 100);
    plax::set_heap_budget(plax::INPUT_BUFFER_BLOCK_BYTES);
    plax::open_input_buffer();
    // The exact match shows that the data and the two spare bytes came from one allocation, with
    // nothing else taken.
    EXPECT_EQ(plax::heap_used(), plax::INPUT_BUFFER_BLOCK_BYTES);
    // The LZW decoder writes carried bytes here; AddressSanitizer checks the bounds.
    plax::input_buffer.data[-2] = 0xAA;
    // Together with the writes around it this touches the first and the last byte of the block.
    plax::input_buffer.data[-1] = 0xBB;
    plax::input_buffer.data[8191] = 0xCC;
    plax::file_system().close(plax::input_buffer.fd);
}

}  // namespace

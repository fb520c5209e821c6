// Row sequencing: where decoded pixels land, in which order rows are shown,
// and what the line store holds afterwards.
#include "gif/rows.h"

#include <gtest/gtest.h>

#include "gif/lzw.h"
#include "records/settings.h"
#include "tests/support/decode_session.h"
#include "tools/gif_writer.h"

namespace {

using test_support::DecodeSession;
constexpr uint8_t BG = DecodeSession::BACKGROUND;

// An image's data in which the k-th row of the file holds k + 1 in every column.
std::vector<uint8_t> numbered_rows(uint16_t width, uint16_t count) {
    std::vector<uint8_t> pixels;
    for (uint16_t k = 0; k < count; ++k) pixels.insert(pixels.end(), width, uint8_t(k + 1));
    return pixels;
}

struct OrderCase {
    const char* name;
    uint16_t top, height;
    bool interlaced;
    std::vector<uint16_t> order;  // picture rows in the order the file fills them
};

class RowOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(RowOrder, RowsAreFilledAndShownInPassOrder) {
    const OrderCase& c = GetParam();
    DecodeSession session(16, 481);  // too tall to double
    session.begin_image(2, c.top, 5, c.height, 5, c.interlaced);
    session.feed(gif_writer::lzw_encode(numbered_rows(5, c.height), 5));
    EXPECT_EQ(session.shown(), c.order);
    for (size_t k = 0; k < c.order.size(); ++k)
        EXPECT_EQ(DecodeSession::row(c.order[k], 0, 8),
                  (std::vector<uint8_t>{BG, BG, uint8_t(k + 1), uint8_t(k + 1), uint8_t(k + 1),
                                        uint8_t(k + 1), uint8_t(k + 1), BG}))
            << "picture row " << c.order[k];
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RowOrder,
    testing::Values(OrderCase{"interlaced_8", 0, 8, true, {0, 4, 2, 6, 1, 3, 5, 7}},
                    OrderCase{"interlaced_20_at_10", 10, 20, true, {10, 18, 26, 14, 22, 12, 16,
                                                                    20, 24, 28, 11, 13, 15, 17,
                                                                    19, 21, 23, 25, 27, 29}},
                    OrderCase{"interlaced_3", 0, 3, true, {0, 2, 1}},
                    OrderCase{"interlaced_2", 0, 2, true, {0, 1}},
                    OrderCase{"interlaced_4", 0, 4, true, {0, 2, 1, 3}},
                    OrderCase{"interlaced_1", 0, 1, true, {0}},
                    OrderCase{"interlaced_5_at_3", 3, 5, true, {3, 7, 5, 4, 6}},
                    OrderCase{"plain_5_at_3", 3, 5, false, {3, 4, 5, 6, 7}}),
    [](const testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

struct ShowCase {
    const char* name;
    uint16_t screen_height, lines, top, height;
    bool interlaced;
    std::vector<uint16_t> shown;
};

class RowShowing : public testing::TestWithParam<ShowCase> {};

TEST_P(RowShowing, RowsAreDoubledOnlyWhenTwiceTheScreenFits) {
    const ShowCase& c = GetParam();
    DecodeSession session(8, c.screen_height, c.lines);
    session.begin_image(0, c.top, 8, c.height, 5, c.interlaced);
    session.feed(gif_writer::lzw_encode(numbered_rows(8, c.height), 5));
    EXPECT_EQ(session.shown(), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RowShowing,
    testing::Values(ShowCase{"height_200_on_400", 200, 400, 0, 3, false, {0, 1, 2, 3, 4, 5}},
                    ShowCase{"height_240_on_480", 240, 480, 5, 2, false, {10, 11, 12, 13}},
                    ShowCase{"height_241_on_480", 241, 480, 0, 3, false, {0, 1, 2}},
                    // 2 x 32768 does not wrap to 0: no doubling.
                    ShowCase{"height_32768_on_480", 32768, 480, 0, 3, false, {0, 1, 2}},
                    ShowCase{"height_300_on_240", 300, 240, 237, 6, false, {237, 238, 239}},
                    ShowCase{"height_300_on_240_interlaced",
                             300,
                             240,
                             234,
                             9,
                             true,
                             {234, 238, 236, 235, 237, 239}}),
    [](const testing::TestParamInfo<ShowCase>& info) { return std::string(info.param.name); });

// A string longer than what is left of the row goes on at the image's left
// edge in the next row.
TEST(Rows, StringsCrossRowEnds) {
    DecodeSession session(10, 300);
    session.begin_image(2, 1, 3, 5, 2);
    // Strings of 1, 2, 3 and 4 pixels: 10 pixels of colour 1.
    session.feed(gif_writer::pack_codes({{4, 3}, {1, 3}, {6, 3}, {7, 3}, {8, 4}, {5, 4}}));
    for (uint16_t r = 1; r <= 3; ++r)
        EXPECT_EQ(DecodeSession::row(r, 0, 6), (std::vector<uint8_t>{BG, BG, 1, 1, 1, BG}));
    EXPECT_EQ(DecodeSession::row(4, 0, 6), (std::vector<uint8_t>{BG, BG, 1, BG, BG, BG}));
    EXPECT_EQ(plax::row_cursor.row, 4);
    EXPECT_EQ(plax::row_cursor.x, 3);
    EXPECT_EQ(session.shown(), (std::vector<uint16_t>{1, 2, 3}));
}

struct PlaceCase {
    const char* name;
    uint16_t screen_width, left, width;
    uint16_t line_length;
    uint16_t first_stored, stored;  // columns that receive pixels
};

class RowPlacing : public testing::TestWithParam<PlaceCase> {};

// Pixels at or beyond line_length are dropped, and rows still end where the
// image's rows end.
TEST_P(RowPlacing, OnlyColumnsInsideTheBufferAreStored) {
    const PlaceCase& c = GetParam();
    DecodeSession session(c.screen_width, 300);
    session.begin_image(c.left, 0, c.width, 3, 3);
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < std::max<int>(c.width, 1); ++x)
            pixels.push_back(uint8_t(1 + (x + y) % 7));
    session.feed(gif_writer::lzw_encode(pixels, 3));
    EXPECT_EQ(plax::line_length, c.line_length);
    EXPECT_EQ(session.shown(), (std::vector<uint16_t>{0, 1, 2}));
    for (uint16_t y = 0; y < 3; ++y) {
        std::vector<uint8_t> expected(c.line_length, BG);
        for (uint16_t i = 0; i < c.stored; ++i) {
            uint16_t x = uint16_t(c.first_stored + i);
            expected[x] = uint8_t(1 + (x - c.left + y) % 7);
        }
        EXPECT_EQ(DecodeSession::row(y, 0, c.line_length), expected) << "row " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RowPlacing,
    testing::Values(PlaceCase{"inside", 320, 10, 40, 320, 10, 40},
                    PlaceCase{"wider_than_the_buffer", 100, 0, 400, 320, 0, 320},
                    PlaceCase{"crossing_the_end", 320, 300, 40, 320, 300, 20},
                    PlaceCase{"beyond_the_end", 320, 400, 10, 320, 0, 0},
                    PlaceCase{"wide_screen", 700, 650, 100, 700, 650, 50},
                    PlaceCase{"crossing_column_65535", 640, 65530, 20, 640, 0, 0},
                    PlaceCase{"width_0_is_one_pixel_per_row", 320, 5, 0, 320, 5, 1}),
    [](const testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.name); });

// An image at or near the bottom of the 16-bit row range lies below the screen
// whatever its pass: nothing reaches the screen's rows, and the fetch of the
// rows above it ends.
TEST(Rows, ImageAtTop65535AndBeyondTheScreen) {
    for (uint16_t top : {65535, 65530, 480}) {
        for (bool interlaced : {false, true}) {
            SCOPED_TRACE(testing::Message() << "top " << top << " interlaced " << interlaced);
            DecodeSession session(8, 600);
            session.begin_image(0, top, 8, 16, 5, interlaced);
            session.feed(gif_writer::lzw_encode(numbered_rows(8, 16), 5));
            EXPECT_TRUE(session.shown().empty());
            for (uint16_t r = 0; r < 480; ++r)
                ASSERT_EQ(DecodeSession::row(r, 0, 8), std::vector<uint8_t>(8, BG)) << r;
            EXPECT_GE(plax::row_cursor.row, 480);
        }
    }
}

// Rows at or beyond the screen's line count share SCRATCH_ROW; an image that
// is not interlaced stops at the screen's last line.
TEST(Rows, RowsBeyondTheScreenGoToTheScratchRow) {
    for (bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced);
        DecodeSession session(8, 500);
        session.begin_image(0, 477, 8, 8, 5, interlaced);
        session.feed(gif_writer::lzw_encode(numbered_rows(8, 8), 5));
        // Interlaced: 477, (485), 481, 479, 483, 478, 480, 482, 484 -> rows 477..479 are
        // the 1st, 4th and 6th in the file.
        std::vector<uint8_t> rows_on_screen = {DecodeSession::row(477, 0, 1)[0],
                                               DecodeSession::row(478, 0, 1)[0],
                                               DecodeSession::row(479, 0, 1)[0]};
        std::vector<uint8_t> expected = {1, 2, 3};
        if (interlaced) expected = {1, 5, 3};
        EXPECT_EQ(rows_on_screen, expected);
        const plax::LineSlot& scratch = plax::line_store.slots[plax::SCRATCH_ROW];
        ASSERT_NE(scratch.buffer, nullptr);
        EXPECT_EQ(scratch.buffer[0], interlaced ? 8 : BG);  // the last row in the file: 484
        EXPECT_EQ(plax::row_cursor.row, interlaced ? 486 : 480);
    }
}

// Quick mode: every row is shown in its place, but all of them are written
// into the buffer of the image's first row.
TEST(Rows, QuickModeUsesOneBuffer) {
    DecodeSession session(8, 481);
    plax::change_setting(&plax::Settings::quick, 1);
    session.begin_image(0, 2, 8, 4, 5);
    session.feed(gif_writer::lzw_encode(numbered_rows(8, 4), 5));
    EXPECT_EQ(session.shown(), (std::vector<uint16_t>{2, 3, 4, 5}));
    EXPECT_EQ(DecodeSession::row(0, 0, 8), std::vector<uint8_t>(8, BG));
    EXPECT_EQ(DecodeSession::row(2, 0, 8), std::vector<uint8_t>(8, 4));
    for (uint16_t r = 3; r < 8; ++r) EXPECT_EQ(plax::line_store.slots[r].buffer, nullptr) << r;
    EXPECT_EQ(plax::line_store.slots[2].flags & plax::SLOT_LOCKED, 0);
}

// A damaged table can make a chain that never ends: the walk stops at 4096 pixels.
TEST(Rows, AnEndlessChainOutputs4096Pixels) {
    DecodeSession session(5000, 2);
    session.begin_image(0, 0, 5000, 1, 8);
    plax::set_lzw_entry(300, {.first = 7, .last = 7, .prefix = 300});
    plax::emit_code(300);
    std::vector<uint8_t> expected(4096, 7);
    expected.push_back(BG);
    EXPECT_EQ(DecodeSession::row(0, 0, 4097), expected);
    EXPECT_EQ(plax::row_cursor.x, 4096);
}

// Every image leaves its cursor's next row locked; that lock is let go when
// the next image begins and when decoding ends, so a file of many images
// does not lock every buffer of a small heap. Each begin prints "\n".
TEST(Rows, LocksDoNotPileUpAcrossImages) {
    DecodeSession session(320, 200);
    plax::set_heap_budget(4 * 320);  // four row buffers
    for (uint16_t i = 0; i < 40; ++i) {
        uint16_t top = uint16_t((i * 7) % 30);
        session.begin_image(0, top, 320, 1, 6);
        session.feed(gif_writer::lzw_encode(std::vector<uint8_t>(320, uint8_t(i + 1)), 6));
        int locked = 0;
        for (const plax::LineSlot& slot : plax::line_store.slots)
            locked += (slot.flags & plax::SLOT_LOCKED) != 0;
        ASSERT_EQ(locked, 1) << "after image " << i;
    }
    plax::end_image_rows();
    for (const plax::LineSlot& slot : plax::line_store.slots)
        EXPECT_EQ(slot.flags & plax::SLOT_LOCKED, 0);
    EXPECT_EQ(session.out(), std::string(40, '\n'));
    // The last image drawn on each row is what the store gives back.
    for (uint16_t i = 0; i < 40; ++i) {
        uint16_t top = uint16_t((i * 7) % 30);
        bool overdrawn = false;
        for (uint16_t j = uint16_t(i + 1); j < 40; ++j) overdrawn |= (j * 7) % 30 == top;
        if (overdrawn) continue;
        const plax::LineSlot* slot = plax::get_line(top);
        EXPECT_EQ(slot->buffer[319], i + 1) << "row " << top;
        plax::return_line(slot, plax::RowChange::unchanged);
    }
}

}  // namespace

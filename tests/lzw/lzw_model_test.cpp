// The decoder and row output against a plain model of them: the table walked
// code by code and every string placed pixel by pixel, as the decoder is
// described. Random streams of several images: valid codes, codes beyond
// next_code, clear codes anywhere, end codes in the middle, tables filled
// without a clear, stale entries across images of other code sizes, images
// wider than the buffer, rows below the screen, quick mode, random sub-blocks.
// After every image the rows and the decoder's state must be the model's.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "gif/lzw.h"
#include "records/settings.h"
#include "tests/support/decode_session.h"
#include "tools/gif_writer.h"

namespace {

using test_support::DecodeSession;

// Rows from 480 down have no slot of their own: index() sends each of them to the one at SCRATCH,
// just past the last real row.
constexpr uint16_t LINES = 480;
constexpr uint16_t SCRATCH = 480;

// One random image: its place on the screen, the packed code bytes, and the sub-block sizes by
// which both the decoder and the model get those bytes.
struct ImageCase {
    uint16_t left, top, width, height;
    bool interlaced;
    uint8_t min_code_size;
    std::vector<uint8_t> data;
    std::vector<int> sizes;
};

// The decoder and the row cursor done the slow, plain way.
class Model {
  public:
    Model(uint16_t screen_width, uint8_t background, bool quick)
        : screen_width_(screen_width), background_(background), quick_(quick) {}

    void begin_image(const ImageCase& image) {
        image_ = image;
        // Rows are 320 or 640 bytes long, or as wide as a wider screen: 333 gives 640, 1100 stays
        // 1100. run_case works out the same length for the comparison, so the two must change
        // together.
        line_length_ = screen_width_ <= 320 ? 320 : screen_width_ <= 640 ? 640 : screen_width_;
        row_ = image.top;
        x_ = image.left;
        step_ = image.interlaced ? 8 : 1;
        pass_ = 0;
        remaining_ = row_width();
        // The rows above the image get buffers too, since expect_same also compares which rows
        // exist. With top 485 the loop stops at 480, whose index is SCRATCH.
        for (uint32_t r = 0; r <= std::min<uint32_t>(image.top, LINES); ++r) get_line(index(r));
        slot_ = index(image.top);
        // lzw_init
        clear_ = uint16_t(1u << image.min_code_size);
        end_ = uint16_t(clear_ + 1);
        next_ = uint16_t(clear_ + 2);
        // Only the roots are rewritten. Entries from clear_ up keep what earlier images left, and
        // a prefix of end_ marks where a string's chain stops.
        for (uint16_t i = 0; i < clear_; ++i) table_[i] = {uint8_t(i), uint8_t(i), end_};
        width_ = uint16_t(image.min_code_size + 1);
        start_mask_ = mask_ = uint16_t((1u << width_) - 1);
        // Starting as if a clear had just been read makes the first code output its string without
        // defining an entry.
        old_ = clear_;
        bit_offset_ = 0;
        carry_count_ = 0;
    }

    void sub_block(std::vector<uint8_t> bytes) {
        // Once the end code is read, further sub-blocks are ignored until begin_image sets old_
        // again.
        if (old_ == end_) return;
        uint32_t n = 8 * uint32_t(bytes.size());
        if (carry_count_ > 0) {
            bytes.insert(bytes.begin(), carry_.begin(), carry_.begin() + carry_count_);
            // The bits already used in the first carried byte do not count. With 11-bit codes, 3
            // bytes leave 2 bits at offset 6; one more byte makes 8 + 8 - 6 = 10 bits, still too
            // few for a code.
            n += 8 * carry_count_ - bit_offset_;
            carry_count_ = 0;
        }
        uint32_t bit = bit_offset_;  // from bytes[0]'s bit 0
        // The width is read afresh for each code, because handle() may widen or reset it between
        // two codes of the same sub-block.
        while (n >= width_ && old_ != end_) {
            uint32_t code = 0;
            for (uint16_t i = 0; i < width_; ++i, ++bit)
                code |= uint32_t((bytes[bit / 8] >> (bit % 8)) & 1) << i;
            n -= width_;
            handle(uint16_t(code));
        }
        bit_offset_ = uint16_t(bit % 8);
        // Fewer than 12 bits can be left, so two bytes hold them: 10 bits left span two bytes, 8
        // or fewer lie in one.
        if (old_ != end_ && n > 0) {
            carry_[0] = bytes[bit / 8];
            if (n > 8) carry_[1] = bytes[bit / 8 + 1];
            carry_count_ = n > 8 ? 2 : 1;
        }
    }

    const std::map<uint16_t, std::vector<uint8_t>>& buffers() const { return buffers_; }
    uint16_t next_code() const { return next_; }
    uint16_t code_width() const { return width_; }
    uint16_t old_code() const { return old_; }
    uint16_t carry_count() const { return carry_count_; }
    uint16_t row() const { return row_; }
    uint16_t x() const { return x_; }

  private:
    struct Entry {
        uint8_t first, last;
        uint16_t prefix;
    };

    // A width of 0 counts as 1; otherwise remaining_ would start at 0 and wrap to 65535 on its
    // first decrement.
    uint16_t row_width() const { return image_.width == 0 ? 1 : image_.width; }
    static uint16_t index(uint32_t row) { return row < LINES ? uint16_t(row) : SCRATCH; }
    // Rows and columns stop at 65535. Wrapping to 0 would bring output back to the left edge or
    // the top row.
    static uint16_t saturate(uint32_t v) { return v > 0xFFFF ? 0xFFFF : uint16_t(v); }
    // A new row starts as background; an existing one keeps the pixels of earlier images.
    void get_line(uint16_t i) {
        if (!buffers_.count(i)) buffers_[i] = std::vector<uint8_t>(line_length_, background_);
    }

    void handle(uint16_t code) {
        if (code == end_) {
        } else if (code == clear_) {
            next_ = uint16_t(end_ + 1);
            width_ = uint16_t(image_.min_code_size + 1);
            mask_ = start_mask_;
        } else if (old_ == clear_) {
            emit(code);
        } else if (code != next_) {
            // Output comes before the new entry: a code above next_ may chain through the stale
            // entry at next_, which add() overwrites.
            emit(code);
            add(table_[code].first);
        } else {
            // The code names the entry about to be defined, so it must be added first. With min
            // code size 2, codes 4, 0, 6 define entry 6 as 0 behind root 0, then output 0 0.
            add(table_[old_].first);
            emit(code);
        }
        // add() takes old_ as the new entry's prefix, so it changes only after the code is
        // handled.
        old_ = code;
    }

    void add(uint8_t pixel) {
        if (next_ == 4096) return;  // full until the next clear
        table_[next_] = {table_[old_].first, pixel, old_};
        ++next_;
        // The width grows as soon as next_ no longer fits the mask: after entry 7, 8 & 7 is 0, so
        // the mask becomes 15 and the width 4. At 12 bits it stays.
        if (width_ < 12 && (next_ & mask_) != next_) {
            mask_ = uint16_t(mask_ | (1u << width_));
            ++width_;
        }
    }

    void emit(uint16_t code) {
        // A plain image never climbs back from below the screen, so its strings are dropped whole
        // and x_ and row_ stand still. Interlaced passes can return to visible rows, so they go on
        // counting.
        if (!image_.interlaced && row_ >= LINES) return;
        std::vector<uint8_t> string;
        // Stale entries can form a loop, hence the limit of 4096. With min code size 2 and an old
        // entry 7 whose prefix is 6, codes 4, 7, 1 give entry 6 the prefix 7, and the chain never
        // reaches end_.
        for (uint16_t c = code; c != end_ && string.size() < 4096; c = table_[c & 4095].prefix)
            string.push_back(table_[c & 4095].last);
        // The chain gives the last pixel first, so the string is placed in reverse.
        for (auto p = string.rbegin(); p != string.rend(); ++p) {
            // Pixels past the row's end are not stored, but still advance x_ and use up the
            // image's width.
            if (x_ < line_length_) buffers_[slot_][x_] = *p;
            x_ = saturate(uint32_t(x_) + 1);
            if (--remaining_ == 0) complete_row();
        }
    }

    void complete_row() {
        static constexpr uint8_t start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        x_ = image_.left;
        remaining_ = row_width();
        row_ = saturate(uint32_t(row_) + step_);
        // A loop, as short images skip whole passes: with height 2, row 8 is too low, as are
        // starts 4 and 2, and the last pass begins at row 1. Data beyond the last row of a plain
        // image enter these passes as well.
        while (pass_ < 4 && row_ >= uint32_t(image_.top) + image_.height) {
            ++pass_;
            if (pass_ < 4) {
                row_ = saturate(uint32_t(image_.top) + start[pass_]);
                step_ = step[pass_];
            }
        }
        // In quick mode every row overwrites the slot of the image's top row, while row_ still
        // moves on.
        if (!quick_) {
            slot_ = index(row_);
            get_line(slot_);
        }
    }

    uint16_t screen_width_;
    uint8_t background_;
    bool quick_;
    uint16_t line_length_ = 640;
    std::map<uint16_t, std::vector<uint8_t>> buffers_;
    ImageCase image_{};
    uint16_t row_ = 0, x_ = 0, step_ = 1, pass_ = 0, remaining_ = 1, slot_ = 0;
    // The table lives as long as the model, so codes of one image can reach strings defined by an
    // earlier one.
    std::array<Entry, 4096> table_{};
    uint16_t clear_ = 0, end_ = 0, next_ = 0, width_ = 0, mask_ = 0, start_mask_ = 0, old_ = 0;
    uint16_t bit_offset_ = 0, carry_count_ = 0;
    std::array<uint8_t, 2> carry_{};
};

// A stream of codes as a decoder would take them, mostly valid and now and
// then anything at all.
std::vector<uint8_t> random_codes(std::mt19937& random, uint8_t min_code_size, int count,
                                  bool fill_table) {
    const uint16_t clear = uint16_t(1u << min_code_size);
    std::vector<uint16_t> values;
    // The decoder's next_code, as gif_writer::with_widths follows it.
    int next = clear + 2, width = min_code_size + 1;
    bool first = true, full = false;
    auto pick = [&](int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random); };
    // One stream in four has no leading clear, which the decoder must take as if there were one.
    if (pick(4) != 0) values.push_back(clear);
    for (int i = 0; i < count; ++i) {
        const int kind = pick(1000);
        uint16_t value;
        if (!fill_table && kind < 25) {
            value = clear;
        } else if (kind < 28) {
            value = uint16_t(clear + 1);  // the end code, with more codes after it
        } else if (kind < 80) {
            value = uint16_t(pick(1 << width));  // anything the width holds
        } else if (kind < 200 && !full) {
            value = uint16_t(next);
        } else {
            // Clear and end codes are drawn again. Just after a clear with min code size 0 the
            // draw is from 0, 1 and 2, and only 0 passes.
            do value = uint16_t(pick(std::min(next, 4096)));
            while (value == clear || value == clear + 1);
        }
        values.push_back(value);
        // Judged by the value and not by the branch above, since the draw of any code can also
        // give a clear.
        if (value == clear) {
            next = clear + 2;
            width = min_code_size + 1;
            first = true;
            full = false;
        } else if (value != clear + 1) {
            if (first) {
                first = false;
            } else if (!full) {
                // This code defines entry 4095, the last one; next and width then stay put until a
                // clear.
                if (next == 4095) {
                    full = true;
                } else {
                    ++next;
                    if (next > (1 << width) - 1 && width < 12) ++width;
                }
            }
        }
    }
    // One stream in three simply runs out, so leftover bits and an old code other than the end
    // code are compared too.
    if (pick(3) != 0) values.push_back(uint16_t(clear + 1));
    return gif_writer::pack_codes(gif_writer::with_widths(values, min_code_size));
}

// With a small heap the rows not in memory are in the spill file: each is
// asked for, compared and let go again.
void expect_same(const Model& model, uint16_t line_length, int seed, int image, bool spilled) {
    for (uint16_t i = 0; i <= SCRATCH; ++i) {
        const plax::LineSlot& slot = plax::line_store.slots[i];
        auto found = model.buffers().find(i);
        // With spilled set, a row that is only saved counts as kept, though it may have no buffer
        // in memory.
        const bool kept = spilled ? (slot.flags & (plax::SLOT_RESIDENT | plax::SLOT_SAVED)) != 0
                                  : slot.buffer != nullptr;
        ASSERT_EQ(kept, found != model.buffers().end())
            << "seed " << seed << " image " << image << " row " << i;
        if (!kept) continue;
        const bool locked = (slot.flags & plax::SLOT_LOCKED) != 0;
        // Locked rows are read where they are, neither asked for nor returned, so the check leaves
        // their locks alone.
        if (spilled && !locked) plax::get_line(i);
        ASSERT_EQ(std::vector<uint8_t>(slot.buffer, slot.buffer + line_length), found->second)
            << "seed " << seed << " image " << image << " row " << i;
        if (spilled && !locked) plax::return_line(&slot, plax::RowChange::UNCHANGED);
    }
    const plax::LzwDecoder& d = plax::lzw_decoder;
    ASSERT_EQ(d.next_code, model.next_code()) << "seed " << seed << " image " << image;
    ASSERT_EQ(d.code_width, model.code_width()) << "seed " << seed << " image " << image;
    ASSERT_EQ(d.old_code, model.old_code()) << "seed " << seed << " image " << image;
    ASSERT_EQ(d.carry_count, model.carry_count()) << "seed " << seed << " image " << image;
    ASSERT_EQ(plax::row_cursor.row, model.row()) << "seed " << seed << " image " << image;
    ASSERT_EQ(plax::row_cursor.x, model.x()) << "seed " << seed << " image " << image;
}

void run_case(int seed, bool small_heap) {
    // The seed fixes the whole case through the order of the draws: adding or moving one changes
    // every later value for that seed.
    std::mt19937 random{static_cast<uint32_t>(seed)};
    auto pick = [&](int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random); };
    static constexpr uint16_t screen_widths[] = {7, 40, 100, 320, 333, 640, 1100};
    const uint16_t screen_width = screen_widths[pick(7)];
    const bool quick = pick(8) == 0;
    DecodeSession session(screen_width, 60);
    plax::change_setting(&plax::Settings::quick, quick ? 1 : 0);
    Model model(screen_width, DecodeSession::BACKGROUND, quick);
    const uint16_t line_length = screen_width <= 320   ? 320
                                 : screen_width <= 640 ? 640
                                                       : screen_width;

    const int images = 1 + pick(4);
    // Session and model both last over all the images, so rows and table entries carry over on
    // both sides.
    for (int n = 0; n < images; ++n) {
        ImageCase image;
        const int shape = pick(10);
        // One draw picks at most one oddity: shape 0 a width of 0 to 2, 1 a left edge at the row's
        // end, 2 a height up to 600, 3 a top between 470 and 489, around the last row.
        image.width = uint16_t(shape == 0 ? pick(3) : 1 + pick(std::min<int>(screen_width, 200)));
        image.left = uint16_t(shape == 1 ? line_length - pick(20) : pick(screen_width));
        image.height = uint16_t(1 + pick(shape == 2 ? 600 : 40));
        image.top = uint16_t(shape == 3 ? 470 + pick(20) : pick(30));
        image.interlaced = pick(3) == 0;
        const int sizes = pick(10);
        // One image in ten has size 0 or 1, two in ten 2 to 7, the rest 8.
        image.min_code_size = uint8_t(sizes == 0 ? pick(2) : sizes < 3 ? 2 + pick(6) : 8);
        const bool fill = pick(6) == 0;
        image.data =
            random_codes(random, image.min_code_size, fill ? 5000 + pick(3000) : pick(2500), fill);
        image.sizes = {1 + pick(255), 1 + pick(255), 1 + pick(255)};
        // Sub-blocks of one to three bytes make codes straddle their boundaries often.
        if (pick(4) == 0) image.sizes = {1 + pick(3)};

        session.begin_image(image.left, image.top, image.width, image.height, image.min_code_size,
                            image.interlaced);
        model.begin_image(image);
        session.feed(image.data, image.sizes);
        // The model must get the same cuts as the decoder, because carry_count depends on them.
        // Each block is a length byte and its data: length 3 at position 0 puts the next block at
        // 4.
        std::vector<uint8_t> blocks = gif_writer::sub_blocks(image.data, image.sizes, false);
        for (size_t pos = 0; pos < blocks.size(); pos += 1 + blocks[pos])
            model.sub_block(std::vector<uint8_t>(blocks.begin() + long(pos + 1),
                                                 blocks.begin() + long(pos + 1 + blocks[pos])));
        expect_same(model, line_length, seed, n, small_heap);
    }
    plax::end_image_rows();
}

class LzwModel : public testing::TestWithParam<int> {};

TEST_P(LzwModel, RowsAndStateAreTheModels) {
    run_case(GetParam(), false);
}

// The same streams with rows spilled to the file and read back while they
// are decoded.
TEST_P(LzwModel, RowsAndStateAreTheModelsWithASmallHeap) {
    run_case(GetParam(), true);
}

// The parameter is the seed; each one runs in both tests.
INSTANTIATE_TEST_SUITE_P(Lzw, LzwModel, testing::Range(0, 400));

}  // namespace

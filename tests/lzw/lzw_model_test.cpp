// The decoder and row output against a plain model of them: the table walked
// code by code and every string placed pixel by pixel, as the decoder is
// described. Random streams of several images: valid codes, codes beyond
// next_code, clear codes anywhere, end codes in the middle, tables filled
// without a clear, stale entries across images of other code sizes, images
// wider than the buffer, rows below the screen, quick mode, random sub-blocks.
// After every image the rows and the decoder's state must be the model's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "gif/lzw.h"
#include "records/settings.h"
#include "tests/model/lzw_model.h"
#include "tests/support/decode_session.h"
#include "tools/gif_writer.h"

namespace {

using test_support::DecodeSession;

constexpr uint16_t SCRATCH = lzw_model::SCRATCH_ROW;

struct ImageCase : lzw_model::Image {
    std::vector<uint8_t> data;
    std::vector<int> sizes;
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
void expect_same(const lzw_model::Model& model, uint16_t screen_width, uint16_t line_length,
                 int seed, int image, bool spilled) {
    for (uint16_t i = 0; i <= SCRATCH; ++i) {
        const plax::LineSlot& slot = plax::line_store.slots[i];
        auto found = model.buffers().find(i);
        const bool kept = spilled ? (slot.flags & (plax::SLOT_RESIDENT | plax::SLOT_SAVED)) != 0
                                  : slot.buffer != nullptr;
        ASSERT_EQ(kept, found != model.buffers().end())
            << "seed " << seed << " image " << image << " row " << i;
        if (!kept) continue;
        const bool locked = (slot.flags & plax::SLOT_LOCKED) != 0;
        if (spilled && !locked) plax::get_line(i);
        // A spill record keeps the logical screen's width of a row.
        const size_t columns = spilled ? std::min(screen_width, line_length) : line_length;
        ASSERT_EQ(
            std::vector<uint8_t>(slot.buffer, slot.buffer + columns),
            std::vector<uint8_t>(found->second.begin(), found->second.begin() + long(columns)))
            << "seed " << seed << " image " << image << " row " << i;
        if (spilled && !locked) plax::return_line(&slot, plax::RowChange::unchanged);
    }
    const plax::LzwDecoder& d = plax::lzw_decoder;
    ASSERT_EQ(d.next_code, model.next_code()) << "seed " << seed << " image " << image;
    ASSERT_EQ(d.code_width, model.code_width()) << "seed " << seed << " image " << image;
    ASSERT_EQ(d.old_code, model.old_code()) << "seed " << seed << " image " << image;
    ASSERT_EQ(d.carry_count, model.carry_count()) << "seed " << seed << " image " << image;
    ASSERT_EQ(plax::row_cursor.row, model.row()) << "seed " << seed << " image " << image;
    ASSERT_EQ(plax::row_cursor.x, model.x()) << "seed " << seed << " image " << image;
    for (uint16_t code = 0; code < lzw_model::TABLE_SIZE; ++code) {
        const plax::LzwEntry& entry = d.table[code];
        ASSERT_EQ((lzw_model::Entry{entry.first, entry.last, entry.prefix}), model.table()[code])
            << "seed " << seed << " image " << image << " entry " << code;
    }
}

// path: the path of every image, or with `mixed` each image's own at random.
void run_case(int seed, bool small_heap, plax::LzwPath path = plax::LzwPath::fast,
              bool mixed = false) {
    std::mt19937 random{static_cast<uint32_t>(seed)};
    auto pick = [&](int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random); };
    static constexpr uint16_t screen_widths[] = {7, 40, 100, 320, 333, 640, 1100};
    const uint16_t screen_width = screen_widths[pick(7)];
    const bool quick = pick(8) == 0;
    DecodeSession session(screen_width, 60);
    plax::change_setting(&plax::Settings::quick, quick ? 1 : 0);
    plax::choose_lzw_path(path);
    lzw_model::Model model(screen_width, DecodeSession::BACKGROUND, quick);
    const uint16_t line_length = screen_width <= 320   ? 320
                                 : screen_width <= 640 ? 640
                                                       : screen_width;
    // Room for four rows: the others go to the spill file.
    if (small_heap) plax::set_heap_budget(plax::heap_used() + 4u * line_length);

    const int images = 1 + pick(4);
    for (int n = 0; n < images; ++n) {
        ImageCase image;
        const int shape = pick(10);
        image.width = uint16_t(shape == 0 ? pick(3) : 1 + pick(std::min<int>(screen_width, 200)));
        image.left = uint16_t(shape == 1 ? line_length - pick(20) : pick(screen_width));
        image.height = uint16_t(1 + pick(shape == 2 ? 600 : 40));
        image.top = uint16_t(shape == 3 ? 470 + pick(20) : pick(30));
        image.interlaced = pick(3) == 0;
        const int sizes = pick(10);
        image.min_code_size = uint8_t(sizes == 0 ? pick(2) : sizes < 3 ? 2 + pick(6) : 8);
        const bool fill = pick(6) == 0;
        image.data =
            random_codes(random, image.min_code_size, fill ? 5000 + pick(3000) : pick(2500), fill);
        image.sizes = {1 + pick(255), 1 + pick(255), 1 + pick(255)};
        if (pick(4) == 0) image.sizes = {1 + pick(3)};

        if (mixed) plax::choose_lzw_path(pick(2) == 0 ? plax::LzwPath::fast : plax::LzwPath::plain);
        session.begin_image(image.left, image.top, image.width, image.height, image.min_code_size,
                            image.interlaced);
        model.begin_image(image);
        session.feed(image.data, image.sizes);
        std::vector<uint8_t> blocks = gif_writer::sub_blocks(image.data, image.sizes, false);
        for (size_t pos = 0; pos < blocks.size(); pos += 1 + blocks[pos])
            model.sub_block(std::vector<uint8_t>(blocks.begin() + long(pos + 1),
                                                 blocks.begin() + long(pos + 1 + blocks[pos])));
        expect_same(model, screen_width, line_length, seed, n, small_heap);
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

// The plain path, code by code, against the same model.
TEST_P(LzwModel, PlainPathRowsAndStateAreTheModels) {
    run_case(GetParam(), false, plax::LzwPath::plain);
}

// Each image on either path: what the fast path knows of earlier images'
// strings must not outlive a table the plain path changed in between.
TEST_P(LzwModel, EitherPathPerImageRowsAndStateAreTheModels) {
    run_case(GetParam(), false, plax::LzwPath::fast, true);
}

// The parameter is the seed; each one runs in both tests.
INSTANTIATE_TEST_SUITE_P(Lzw, LzwModel, testing::Range(0, 400));

}  // namespace

// Drives the decoder below the parser: a logical screen, an image, its data
// sub-blocks laid out as in a file, and the rows the line store then holds.
#pragma once

#include <cstdint>
#include <vector>

#include "display/row_display.h"
#include "display/video_mode.h"
#include "gif/lzw.h"
#include "gif/rows.h"
#include "gif/stream.h"
#include "store/line_store.h"
#include "tests/support/decoder_driver.h"
#include "tests/support/plax_session.h"
#include "tests/support/test_support.h"
#include "tools/gif_writer.h"

namespace test_support {

class DecodeSession {
  public:
    // Unwritten pixels keep the background, so 0xEE marks them.
    static constexpr uint8_t BACKGROUND = 0xEE;

    DecodeSession(uint16_t screen_width, uint16_t screen_height, uint16_t lines = 480) {
        recorder.query_answer = "2C";
        plax::bind_hardware(&recorder);
        plax::change_screen_info(&plax::ScreenInfo::lines, lines);
        plax::set_screen_descriptor(
            {.width = screen_width, .height = screen_height, .background = BACKGROUND});
        plax::open_line_store();
    }
    ~DecodeSession() { plax::close_line_store(); }
    DecodeSession(const DecodeSession&) = delete;
    DecodeSession& operator=(const DecodeSession&) = delete;

    void begin_image(uint16_t left, uint16_t top, uint16_t width, uint16_t height,
                     uint8_t min_code_size, bool interlaced = false) {
        begin_image_data(
            {left, top, width, height, uint8_t(interlaced ? plax::IMAGE_INTERLACED : 0)},
            min_code_size);
    }

    // The data as sub-blocks of these sizes, each handed to the decoder where
    // it lies behind its length byte, as the parser does.
    void feed(const std::vector<uint8_t>& data, const std::vector<int>& sizes = {255}) {
        feed_checked(data, sizes, [](size_t) {});
    }
    // Calls after_each with the sub-block's index after each one.
    template <typename Check>
    void feed_checked(const std::vector<uint8_t>& data, const std::vector<int>& sizes,
                      Check after_each) {
        std::vector<uint8_t> blocks = gif_writer::sub_blocks(data, sizes, false);
        bytes_.assign(2, 0);  // the input buffer's two spare bytes
        bytes_.insert(bytes_.end(), blocks.begin(), blocks.end());
        size_t index = 0;
        for (size_t pos = 2; pos < bytes_.size();) {
            size_t length = bytes_[pos];
            decode_sub_block_at(&bytes_[pos]);
            after_each(index++);
            pos += 1 + length;
        }
        // As the parser after an image's sub-blocks: what the decoder holds reaches the rows.
        plax::end_lzw_image();
    }

    // count bytes of a store index's buffer from column from; empty when the
    // row has no buffer.
    static std::vector<uint8_t> row(uint16_t store_index, uint16_t from, uint16_t count) {
        const plax::LineSlot& slot = plax::line_store.slots[store_index];
        if (slot.buffer == nullptr) return {};
        return std::vector<uint8_t>(slot.buffer + from, slot.buffer + from + count);
    }
    // The rectangle's pixels, row by row (rows below the screen are not kept).
    static std::vector<uint8_t> rect(uint16_t left, uint16_t top, uint16_t width, uint16_t height) {
        std::vector<uint8_t> out;
        for (uint16_t r = top; r < top + height; ++r) {
            std::vector<uint8_t> line = row(r, left, width);
            if (line.empty()) line.assign(width, 0);
            out.insert(out.end(), line.begin(), line.end());
        }
        return out;
    }

    const std::string& out() const { return recorder.output; }
    const std::vector<uint16_t>& shown() const { return recorder.green_lines; }

  private:
    ScratchDir dir_;  // first: the spill file is made inside it, and outlives the store
    std::vector<uint8_t> bytes_;

  public:
    FakeMachine recorder;
    PlaxSession plax;  // binds its own machine; the constructor binds the recorder instead
};

}  // namespace test_support

// A plain model of the LZW decoder and of the row output it feeds: the table
// walked code by code and every string placed pixel by pixel, as the decoder
// is described, with none of the product's shortcuts. Two decisions of the
// product are the model's too: a stream that does not begin with a clear code
// is read as if it did, and once entry 4095 is defined the table is full
// (nothing is defined until the next clear code). An image whose minimum code
// size is above 11 is not decoded.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace lzw_model {

constexpr uint16_t TABLE_SIZE = 4096;
constexpr uint16_t SCRATCH_ROW = 480;

struct Entry {
    uint8_t first = 0, last = 0;
    uint16_t prefix = 0;
    bool operator==(const Entry&) const = default;
};

struct Image {
    uint16_t left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    uint8_t min_code_size = 0;
};

class Model {
  public:
    // A logical screen of screen_width on a screen of `lines` lines; new rows
    // hold the background colour; quick: one row buffer for the whole image.
    Model(uint16_t screen_width, uint8_t background, bool quick, uint16_t lines = 480);

    void begin_image(const Image& image);
    // One data sub-block's bytes (1 to 255 of them).
    void sub_block(std::vector<uint8_t> bytes);
    // Whether the parser hands the image's next sub-block to the decoder: an
    // image that is not interlaced is decoded only down to the screen's bottom.
    bool takes_sub_blocks() const;

    // Store index -> the row's line_length bytes, for every row fetched.
    const std::map<uint16_t, std::vector<uint8_t>>& buffers() const { return buffers_; }
    const std::array<Entry, TABLE_SIZE>& table() const { return table_; }
    uint16_t line_length() const { return line_length_; }
    uint16_t next_code() const { return next_; }
    uint16_t code_width() const { return width_; }
    uint16_t old_code() const { return old_; }
    uint16_t bit_offset() const { return bit_offset_; }
    uint16_t carry_count() const { return carry_count_; }
    uint16_t row() const { return row_; }
    uint16_t x() const { return x_; }
    uint64_t codes_read() const { return codes_read_; }

    // A bound for a harness that limits its work per input: once the pixels
    // placed plus row_weight for each completed row pass `limit`, no further
    // code is read, and the model no longer follows the decoder.
    void stop_after_work(uint64_t limit, uint32_t row_weight);
    bool stopped() const { return work_ > work_limit_; }

  private:
    uint16_t row_width() const { return image_.width == 0 ? 1 : image_.width; }
    uint16_t index(uint32_t row) const { return row < lines_ ? uint16_t(row) : SCRATCH_ROW; }
    void get_line(uint16_t i);
    void handle(uint16_t code);
    void add(uint8_t pixel);
    void emit(uint16_t code);
    void complete_row();

    uint16_t screen_width_;
    uint8_t background_;
    bool quick_;
    uint16_t lines_;
    uint16_t line_length_ = 640;
    std::map<uint16_t, std::vector<uint8_t>> buffers_;
    Image image_{};
    uint16_t row_ = 0, x_ = 0, step_ = 1, pass_ = 0, remaining_ = 1, slot_ = 0;
    std::array<Entry, TABLE_SIZE> table_{};
    uint16_t clear_ = 0, end_ = 0, next_ = 0, width_ = 0, mask_ = 0, start_mask_ = 0, old_ = 0;
    uint16_t bit_offset_ = 0, carry_count_ = 0;
    std::array<uint8_t, 2> carry_{};
    uint64_t codes_read_ = 0;
    uint64_t work_ = 0, work_limit_ = UINT64_MAX;
    uint32_t row_weight_ = 0;
    std::array<uint8_t, TABLE_SIZE> string_{};  // the string being emitted, last pixel first
};

}  // namespace lzw_model

/*
 * Turns LZW codes into rows of pixels, while the table, bit position and row state stay readable
 * for comparison. begin_image must come first: it builds the root entries and picks the first row.
 * sub_block then cuts its bytes into codes, lowest bit first, and handle has emit place each
 * string and add define the next entry. emit calls complete_row when a row's width is used up.
 * old_ links the steps: it is the prefix of the next entry, and once it equals end_ decoding
 * stops.
 */
#include "tests/model/lzw_model.h"

#include <algorithm>

namespace lzw_model {

namespace {

uint16_t saturate(uint32_t v) {
    return v > 0xFFFF ? 0xFFFF : uint16_t(v);
}

}  // namespace

Model::Model(uint16_t screen_width, uint8_t background, bool quick, uint16_t lines)
    : screen_width_(screen_width), background_(background), quick_(quick), lines_(lines) {}

void Model::get_line(uint16_t i) {
    if (!buffers_.count(i)) buffers_[i] = std::vector<uint8_t>(line_length_, background_);
}

void Model::begin_image(const Image& image) {
    image_ = image;
    line_length_ = screen_width_ <= 320 ? 320 : screen_width_ <= 640 ? 640 : screen_width_;
    row_ = image.top;
    x_ = image.left;
    step_ = image.interlaced ? 8 : 1;
    pass_ = 0;
    remaining_ = row_width();
    for (uint32_t r = 0; r <= std::min<uint32_t>(image.top, lines_); ++r) get_line(index(r));
    slot_ = index(image.top);
    bit_offset_ = 0;
    carry_count_ = 0;
    if (image.min_code_size > 11) {
        // Not decoded: as if its end code had been read.
        clear_ = TABLE_SIZE;
        end_ = old_ = TABLE_SIZE + 1;
        next_ = TABLE_SIZE;
        width_ = 12;
        return;
    }
    clear_ = uint16_t(1u << image.min_code_size);
    end_ = uint16_t(clear_ + 1);
    next_ = uint16_t(clear_ + 2);
    // Roots have end_ as their prefix, which is what stops the walk in emit.
    for (uint16_t i = 0; i < clear_; ++i) table_[i] = {uint8_t(i), uint8_t(i), end_};
    width_ = uint16_t(image.min_code_size + 1);
    start_mask_ = mask_ = uint16_t((1u << width_) - 1);
    old_ = clear_;
}

void Model::stop_after_work(uint64_t limit, uint32_t row_weight) {
    work_limit_ = limit;
    row_weight_ = row_weight;
}

bool Model::takes_sub_blocks() const {
    return image_.interlaced || row_ < lines_;
}

void Model::sub_block(std::vector<uint8_t> bytes) {
    if (old_ == end_) return;
    uint32_t n = 8 * uint32_t(bytes.size());
    if (carry_count_ > 0) {
        bytes.insert(bytes.begin(), carry_.begin(), carry_.begin() + carry_count_);
        // The first bit_offset_ bits of the carried bytes were already read, so they are not
        // counted again.
        n += 8 * carry_count_ - bit_offset_;
        carry_count_ = 0;
    }
    uint32_t bit = bit_offset_;  // from bytes[0]'s bit 0
    while (n >= width_ && old_ != end_ && !stopped()) {
        uint32_t code = 0;
        for (uint16_t i = 0; i < width_; ++i, ++bit)
            code |= uint32_t((bytes[bit / 8] >> (bit % 8)) & 1) << i;
        n -= width_;
        ++codes_read_;
        handle(uint16_t(code));
    }
    bit_offset_ = uint16_t(bit % 8);
    if (old_ != end_ && n > 0) {
        carry_[0] = bytes[bit / 8];
        if (n > 8) carry_[1] = bytes[bit / 8 + 1];
        carry_count_ = n > 8 ? 2 : 1;
    }
}

void Model::handle(uint16_t code) {
    if (code == end_) {
    } else if (code == clear_) {
        next_ = uint16_t(end_ + 1);
        width_ = uint16_t(image_.min_code_size + 1);
        mask_ = start_mask_;
    } else if (old_ == clear_) {
        emit(code);
    } else if (code != next_) {
        emit(code);
        add(table_[code].first);
    } else {
        // The code names the entry about to be defined, so add has to run before emit. The new
        // string is old_'s string followed by its own first pixel.
        add(table_[old_].first);
        emit(code);
    }
    old_ = code;
}

void Model::add(uint8_t pixel) {
    if (next_ == TABLE_SIZE) return;  // full until the next clear
    table_[next_] = {table_[old_].first, pixel, old_};
    ++next_;
    // With min_code_size 2 the mask starts at 7. Defining entry 7 makes next_ 8, 8 & 7 is 0, and
    // codes grow from 3 to 4 bits.
    if (width_ < 12 && (next_ & mask_) != next_) {
        mask_ = uint16_t(mask_ | (1u << width_));
        ++width_;
    }
}

void Model::emit(uint16_t code) {
    if (!image_.interlaced && row_ >= lines_) return;
    uint16_t length = 0;
    // Prefixes lead from the last pixel back to the first, so string_ fills in reverse. The length
    // bound ends a chain that loops.
    for (uint16_t c = code; c != end_ && length < TABLE_SIZE; c = table_[c & 4095].prefix)
        string_[length++] = table_[c & 4095].last;
    std::vector<uint8_t>* row = &buffers_[slot_];
    work_ += length;
    while (length > 0) {
        const uint8_t pixel = string_[--length];
        if (x_ < line_length_) (*row)[x_] = pixel;
        x_ = saturate(uint32_t(x_) + 1);
        if (--remaining_ == 0) {
            complete_row();
            row = &buffers_[slot_];
        }
    }
}

void Model::complete_row() {
    static constexpr uint8_t start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    work_ += row_weight_;
    x_ = image_.left;
    remaining_ = row_width();
    row_ = saturate(uint32_t(row_) + step_);
    // A loop, because a low interlaced image has empty passes: with height 3, row 8 is outside,
    // pass 1 starts outside at 4, and pass 2 lands inside at 2.
    while (pass_ < 4 && row_ >= uint32_t(image_.top) + image_.height) {
        ++pass_;
        if (pass_ < 4) {
            row_ = saturate(uint32_t(image_.top) + start[pass_]);
            step_ = step[pass_];
        }
    }
    if (!quick_) {
        slot_ = index(row_);
        get_line(slot_);
    }
}

}  // namespace lzw_model

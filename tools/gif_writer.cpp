/*
 * Turns a description of a GIF held in memory into the bytes of the file. encode writes the screen
 * header, the global table, the blocks in their given order and the trailer. An image's pixels are
 * put into interlaced order if asked, turned into LZW codes with their widths, packed into bytes
 * and cut into sub-blocks. The code widths come from a model of the decoder's state, which has to
 * advance in step with the codes written. Fields the caller sets explicitly replace the computed
 * ones, so the output can contradict itself, and several inputs that can't be encoded raise
 * std::invalid_argument.
 */
#include "tools/gif_writer.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

namespace gif_writer {

namespace {

// The highest code that fits in 12 bits, the widest a GIF code can be.
constexpr int MAX_CODE = 4095;

// GIF stores numbers low byte first: 640 is 0x0280 and goes out as 0x80, 0x02.
void put16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

// A field of n stands for 2 << n entries, and the smallest that fits is chosen: 5 colours give 2,
// for 8 entries. The search stops at 7, so for more than 256 colours put_table has to refuse the
// table. A size given by the caller wins, cut to three bits.
int table_field(const ColorTable& table) {
    if (table.size_field >= 0) return table.size_field & 7;
    int field = 0;
    while (field < 7 && (2u << field) < table.colors.size()) ++field;
    return field;
}

void put_table(std::vector<uint8_t>& out, const ColorTable& table) {
    // The reader works out the table's length from the size field alone, so exactly this many
    // entries must follow. A shorter list is filled up with default colours: 5 colours still take
    // 8 x 3 = 24 bytes.
    size_t entries = size_t{2} << table_field(table);
    if (table.colors.size() > entries)
        throw std::invalid_argument("more colours than the table's size field holds");
    for (size_t i = 0; i < entries; ++i) {
        Color c = i < table.colors.size() ? table.colors[i] : Color{};
        out.push_back(c.r);
        out.push_back(c.g);
        out.push_back(c.b);
    }
}

// 0x80 says that a table follows and 0x20, as placed in an image descriptor, that it is sorted. A
// sorted table of 5 colours gives 0x80 + 0x20 + 2 = 0xA2.
uint8_t table_bits(const std::optional<ColorTable>& table) {
    if (!table) return 0;
    return static_cast<uint8_t>(0x80 | (table->sorted ? 0x20 : 0) | table_field(*table));
}

void put_image(std::vector<uint8_t>& out, const Image& image) {
    out.push_back(0x2C);
    put16(out, image.left);
    put16(out, image.top);
    put16(out, image.width);
    put16(out, image.height);
    uint8_t packed = table_bits(image.local_table);
    if (image.interlaced) packed |= 0x40;
    // A packed byte from the caller changes only this byte; whether a table follows still depends
    // on local_table.
    out.push_back(image.packed.value_or(packed));
    if (image.local_table) put_table(out, *image.local_table);
    out.push_back(image.min_code_size);
    std::vector<uint8_t> data;
    // Ready-made data skips both the encoder and the interlacing, but is still cut into sub-blocks
    // below.
    if (image.lzw_data) {
        data = *image.lzw_data;
    } else if (image.interlaced) {
        data = lzw_encode(interlace(image.pixels, image.width, image.height), image.min_code_size,
                          image.encoding);
    } else {
        data = lzw_encode(image.pixels, image.min_code_size, image.encoding);
    }
    std::vector<uint8_t> blocks =
        sub_blocks(data, image.encoding.sub_block_sizes, image.encoding.terminator);
    out.insert(out.end(), blocks.begin(), blocks.end());
}

void put_extension(std::vector<uint8_t>& out, const Extension& extension) {
    out.push_back(0x21);
    out.push_back(extension.label);
    for (const auto& block : extension.sub_blocks) {
        // The length is a single byte. An empty block passes this check and writes a 0, which a
        // reader takes for the end of the extension.
        if (block.size() > 255) throw std::invalid_argument("extension sub-block over 255 bytes");
        out.push_back(static_cast<uint8_t>(block.size()));
        out.insert(out.end(), block.begin(), block.end());
    }
    if (extension.terminator) out.push_back(0);
}

// The code width as a decoder sees it: it defines its entries one code later
// than the encoder, and widens after defining entry 2^width - 1.
struct DecoderView {
    int clear_code, min_width;
    int next = 0, width = 0;
    bool first = true;  // the next code is the first after a clear
    bool full = false;  // entry 4095 is defined

    // The two codes after the last pixel value are the clear and end codes, so entries start at
    // clear_code + 2.
    void reset() {
        next = clear_code + 2;
        width = min_width;
        first = true;
        full = false;
    }
    // The decoder has read a code that yields pixels.
    void read_code() {
        // The first code after a clear has no string before it to extend, so it defines no entry.
        if (first) {
            first = false;
            return;
        }
        if (full) return;
        // This code defines entry 4095, the last one. From here on next and width stay put until a
        // reset.
        if (next == MAX_CODE) {
            full = true;
            return;
        }
        // With min code size 2, next starts at 6 and the width at 3. The second code makes next 7
        // and the third makes it 8, past the limit of 7, so the fourth code is the first of 4
        // bits.
        ++next;
        // One bit per entry, as the decoder does; this matters only for min
        // code sizes 0 and 1, whose first next code lies beyond the start width.
        if (next > (1 << width) - 1 && width < 12) ++width;
    }
};

}  // namespace

std::vector<Code> lzw_codes(const std::vector<uint8_t>& pixels, uint8_t min_code_size,
                            const Encoding& encoding) {
    // The start width is one more than this, so 11 already gives the full 12 bits.
    if (min_code_size > 11) throw std::invalid_argument("min code size above 11");
    const int clear_code = 1 << min_code_size;
    const int end_code = clear_code + 1;
    for (uint8_t p : pixels)
        if (p >= clear_code) throw std::invalid_argument("pixel not below the clear code");

    std::vector<Code> codes;
    DecoderView view{clear_code, min_code_size + 1};
    view.reset();
    std::unordered_map<uint32_t, uint16_t> table;  // (prefix << 8 | pixel) -> code
    int next = clear_code + 2;                     // the encoder's next entry
    int since_clear = 0;

    // The width is read before the view moves on, because a code is read at the width that holds
    // before it takes effect.
    auto emit = [&](int code) {
        codes.push_back({static_cast<uint16_t>(code), uint8_t(view.width)});
    };
    // The clear code itself still goes out at the old width, so it must be emitted before the view
    // is reset. Encoder and decoder entries restart together; resetting only one would make later
    // codes mean different strings.
    auto clear = [&] {
        emit(clear_code);
        view.reset();
        table.clear();
        next = clear_code + 2;
        since_clear = 0;
    };
    auto emit_data = [&](int code) {
        emit(code);
        view.read_code();
        ++since_clear;
    };

    // Without an opening clear the view is already in its start state, so the first pixel code
    // gets the right width all the same.
    if (encoding.clear_at_start) clear();
    if (!pixels.empty()) {
        int prefix = pixels[0];
        // Extends the current string for as long as the table knows it. Pixels 1 1 1 1 with min
        // code size 2: 1 goes out and 6 is defined as "1 1", then 6 goes out for the next two
        // pixels, and the last 1 follows after the loop. With clear and end codes that is 4 1 6 1
        // 5.
        for (size_t i = 1; i < pixels.size(); ++i) {
            uint32_t key = uint32_t(prefix) << 8 | pixels[i];
            auto found = table.find(key);
            // A longer match is taken only if the decoder can read its code at
            // the current width; only min code sizes 0 and 1 ever say no.
            if (found != table.end() && found->second < (1 << view.width)) {
                prefix = found->second;
                continue;
            }
            emit_data(prefix);
            // Once entry 4095 exists nothing more is added, and unless the policy asks for a clear
            // the encoder goes on with the table as it is.
            if (next <= MAX_CODE) {
                // A string already held (its code was too wide) keeps its code,
                // but the decoder defines an entry all the same.
                table.try_emplace(key, static_cast<uint16_t>(next));
                ++next;
            }
            // The new prefix is a single pixel, whose code needs no table entry, so it stays valid
            // when a clear follows just below.
            prefix = pixels[i];
            bool full = next > MAX_CODE;
            if ((encoding.clear == ClearPolicy::when_full && full) ||
                (encoding.clear == ClearPolicy::every_n && encoding.clear_every > 0 &&
                 since_clear >= encoding.clear_every))
                clear();
        }
        // The string still held when the pixels run out; without this the last pixels would be
        // lost.
        emit_data(prefix);
    }
    if (encoding.end_code) emit(end_code);
    return codes;
}

// Gives a hand-picked list of codes the widths a decoder would use, without checking the values.
// For 4 1 6 7 2 with min code size 2 the first four get 3 bits and the last gets 4. The end code
// leaves the state alone.
std::vector<Code> with_widths(const std::vector<uint16_t>& values, uint8_t min_code_size) {
    const int clear_code = 1 << min_code_size;
    DecoderView view{clear_code, min_code_size + 1};
    view.reset();
    std::vector<Code> codes;
    for (uint16_t value : values) {
        codes.push_back({value, uint8_t(view.width)});
        if (value == clear_code)
            view.reset();
        else if (value != clear_code + 1)
            view.read_code();
    }
    return codes;
}

std::vector<uint8_t> pack_codes(const std::vector<Code>& codes) {
    std::vector<uint8_t> out;
    uint32_t bits = 0;
    int count = 0;
    for (const Code& code : codes) {
        // New codes go in above the bits still waiting, lowest bit first. The mask stops an
        // oversized value from spilling into the next code. At most 7 bits wait, so a 12-bit code
        // needs 19 of the 32. Codes 4, 1 and 6 at 3 bits make 0x18C: byte 0x8C goes out and one
        // bit stays.
        bits |= uint32_t(code.value & ((1u << code.width) - 1)) << count;
        count += code.width;
        while (count >= 8) {
            out.push_back(static_cast<uint8_t>(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    }
    // The last few bits still need a byte of their own, filled up with zeros at the top.
    if (count > 0) out.push_back(static_cast<uint8_t>(bits & 0xFF));
    return out;
}

std::vector<uint8_t> lzw_encode(const std::vector<uint8_t>& pixels, uint8_t min_code_size,
                                const Encoding& encoding) {
    return pack_codes(lzw_codes(pixels, min_code_size, encoding));
}

std::vector<uint8_t> sub_blocks(const std::vector<uint8_t>& data, const std::vector<int>& sizes,
                                bool terminator) {
    std::vector<uint8_t> out;
    size_t pos = 0, turn = 0;
    while (pos < data.size()) {
        // Sizes are used in turn and the last one repeats: with sizes 3 and 5, 14 bytes are cut
        // into 3, 5, 5 and 1. An empty list means full blocks of 255. Empty data gives no block,
        // just the terminator if wanted.
        int size = sizes.empty() ? 255 : sizes[std::min(turn, sizes.size() - 1)];
        ++turn;
        if (size < 1 || size > 255) throw std::invalid_argument("sub-block size outside 1..255");
        size_t length = std::min(data.size() - pos, size_t(size));
        out.push_back(static_cast<uint8_t>(length));
        out.insert(out.end(), data.begin() + long(pos), data.begin() + long(pos + length));
        pos += length;
    }
    if (terminator) out.push_back(0);
    return out;
}

// Every eighth row from 0, then from 4, every fourth from 2 and every second from 1, so each row
// comes once. Height 10 gives 0 8, 4, 2 6, 1 3 5 7 9. In low images some passes are simply empty.
std::vector<uint16_t> interlaced_row_order(uint16_t height) {
    static constexpr int start[4] = {0, 4, 2, 1};
    static constexpr int step[4] = {8, 8, 4, 2};
    std::vector<uint16_t> rows;
    for (int pass = 0; pass < 4; ++pass)
        for (int row = start[pass]; row < height; row += step[pass])
            rows.push_back(static_cast<uint16_t>(row));
    return rows;
}

std::vector<uint8_t> interlace(const std::vector<uint8_t>& pixels, uint16_t width,
                               uint16_t height) {
    // An exact size keeps every row copied below inside the vector.
    if (pixels.size() != size_t(width) * height)
        throw std::invalid_argument("an interlaced image needs exactly width x height pixels");
    std::vector<uint8_t> out;
    out.reserve(pixels.size());
    for (uint16_t row : interlaced_row_order(height)) {
        auto begin = pixels.begin() + long(size_t(row) * width);
        out.insert(out.end(), begin, begin + width);
    }
    return out;
}

ColorTable gray_table(int entries) {
    ColorTable table;
    for (int i = 0; i < entries; ++i) {
        // Spreads the levels evenly from black to white: 4 entries give 0, 85, 170 and 255. A
        // single entry is black, as the formula would divide by zero.
        auto level = static_cast<uint8_t>(entries > 1 ? i * 255 / (entries - 1) : 0);
        table.colors.push_back({level, level, level});
    }
    return table;
}

Extension comment(const std::string& text) {
    Extension extension{.label = 0xFE};
    // 600 characters become blocks of 255, 255 and 90; an empty text gives none.
    for (size_t pos = 0; pos < text.size(); pos += 255)
        extension.sub_blocks.emplace_back(text.begin() + long(pos),
                                          text.begin() + long(std::min(text.size(), pos + 255)));
    return extension;
}

// One block of four bytes, with the delay split low byte first as in put16.
Extension graphic_control(uint8_t packed, uint16_t delay, uint8_t transparent) {
    return Extension{.label = 0xF9,
                     .sub_blocks = {{packed, static_cast<uint8_t>(delay & 0xFF),
                                     static_cast<uint8_t>(delay >> 8), transparent}}};
}

std::vector<uint8_t> encode(const Gif& gif) {
    std::vector<uint8_t> out(gif.signature.begin(), gif.signature.end());
    put16(out, gif.width);
    put16(out, gif.height);
    // Colour resolution 8 bits, as most writers say.
    uint8_t packed = gif.global_table ? uint8_t(table_bits(gif.global_table) | 0x70) : 0x70;
    if (gif.global_table && gif.global_table->sorted) packed = uint8_t((packed & ~0x20) | 0x08);
    out.push_back(gif.packed.value_or(packed));
    out.push_back(gif.background);
    out.push_back(gif.aspect);
    if (gif.global_table) put_table(out, *gif.global_table);
    for (const Block& block : gif.blocks) {
        if (const auto* image = std::get_if<Image>(&block)) {
            put_image(out, *image);
        } else if (const auto* extension = std::get_if<Extension>(&block)) {
            put_extension(out, *extension);
        } else {
            // Raw bytes go in unchecked and without any framing, so they can be anything between
            // two blocks.
            const auto& raw = std::get<Raw>(block).bytes;
            out.insert(out.end(), raw.begin(), raw.end());
        }
    }
    // The byte that ends a GIF; leaving it out gives a file that just stops after its last block.
    if (gif.trailer) out.push_back(0x3B);
    return out;
}

}  // namespace gif_writer

// The project's own small GIF writer, with its own LZW encoder, for test
// fixtures and the sample picture. A file is described as a record and
// written in one call, so that a test says in a few lines what the file is:
//
//   gif_writer::Gif gif{.width = 8, .height = 2, .global_table = gif_writer::gray_table(4)};
//   gif.blocks.push_back(gif_writer::Image{.width = 8, .height = 2, .min_code_size = 2,
//                                          .pixels = pixels});
//   std::vector<uint8_t> bytes = gif_writer::encode(gif);
//
// Nothing is checked against the GIF format beyond what the writer needs to
// work: a description may be as malformed as a test wants it to be.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace gif_writer {

struct Color {
    uint8_t r = 0, g = 0, b = 0;
};

struct ColorTable {
    std::vector<Color> colors{};
    // The 3-bit size field N: the table holds 2^(N+1) entries, the colours
    // padded with black. -1: the smallest field that holds every colour.
    int size_field = -1;
    bool sorted = false;
};

enum class ClearPolicy {
    when_full,  // a clear code once the table is full (what encoders do)
    every_n,    // a clear code after every clear_every codes
    never,      // the table fills to 4095 and stays full (the deferred clear)
};

struct Encoding {
    bool clear_at_start = true;
    ClearPolicy clear = ClearPolicy::when_full;
    int clear_every = 0;  // with ClearPolicy::every_n
    bool end_code = true;
    // Lengths of the data sub-blocks, in turn, the last one repeating.
    std::vector<int> sub_block_sizes = {255};
    bool terminator = true;  // the zero-length sub-block that ends the data
};

struct Image {
    uint16_t left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;  // pixels stay in row order; the writer reorders them
    std::optional<ColorTable> local_table{};
    uint8_t min_code_size = 8;
    std::vector<uint8_t> pixels{};  // colour indices, top row first
    Encoding encoding{};
    // When set, these bytes are the image's LZW data verbatim (split into
    // sub-blocks as encoding says) and pixels are not encoded.
    std::optional<std::vector<uint8_t>> lzw_data{};
    std::optional<uint8_t> packed{};  // replaces the descriptor's packed byte
};

struct Extension {
    uint8_t label = 0;
    std::vector<std::vector<uint8_t>> sub_blocks{};  // each 0..255 bytes
    bool terminator = true;
};

struct Raw {
    std::vector<uint8_t> bytes{};  // written as they stand (a bad introducer, ...)
};

using Block = std::variant<Image, Extension, Raw>;

struct Gif {
    std::string signature = "GIF89a";  // written as it stands, whatever its length
    uint16_t width = 0, height = 0;
    uint8_t background = 0;
    uint8_t aspect = 0;
    std::optional<ColorTable> global_table{};
    std::optional<uint8_t> packed{};  // replaces the screen descriptor's packed byte
    std::vector<Block> blocks{};
    bool trailer = true;
};

// The whole file. A file cut short is encode(gif) resized.
std::vector<uint8_t> encode(const Gif& gif);

// ---- The LZW layer, for code-level fixtures ---------------------------------

struct Code {
    uint16_t value = 0;
    uint8_t width = 0;  // 1..16 bits
};

// The codes that encode these pixels, each with the width a decoder reads it
// with. Throws std::invalid_argument for a min code size above 11 or a pixel
// that is not below 2^min_code_size.
std::vector<Code> lzw_codes(const std::vector<uint8_t>& pixels, uint8_t min_code_size,
                            const Encoding& encoding = {});
// These code values with the widths a decoder reads them with (clear codes
// restart the widths), for hand-made code streams.
std::vector<Code> with_widths(const std::vector<uint16_t>& values, uint8_t min_code_size);
// Codes packed least significant bit first, the last byte padded with zeros.
std::vector<uint8_t> pack_codes(const std::vector<Code>& codes);
// pack_codes(lzw_codes(...)).
std::vector<uint8_t> lzw_encode(const std::vector<uint8_t>& pixels, uint8_t min_code_size,
                                const Encoding& encoding = {});
// Data split into sub-blocks of the given sizes (in turn, the last repeating),
// each led by its length byte; with terminator, the zero-length sub-block.
std::vector<uint8_t> sub_blocks(const std::vector<uint8_t>& data,
                                const std::vector<int>& sizes = {255}, bool terminator = true);

// ---- Helpers -------------------------------------------------------------

// Rows in the order an interlaced image stores them: every 8th row from 0,
// every 8th from 4, every 4th from 2, every 2nd from 1.
std::vector<uint8_t> interlace(const std::vector<uint8_t>& pixels, uint16_t width, uint16_t height);
// The picture rows in the order an interlaced image of this height stores them.
std::vector<uint16_t> interlaced_row_order(uint16_t height);

ColorTable gray_table(int entries);
Extension comment(const std::string& text);
Extension graphic_control(uint8_t packed, uint16_t delay, uint8_t transparent);

}  // namespace gif_writer

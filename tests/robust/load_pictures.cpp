#include "tests/robust/load_pictures.h"

#include <array>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "tools/gif_writer.h"

namespace robust_test {

namespace {

constexpr uint8_t MIN_CODE_SIZE = 2;
// There are only four kinds of row (band_pixel repeats every 128 rows in
// steps of 32), and each row's codes start with a clear code, so the codes
// of each kind are made once and the picture is their concatenation; only
// the clear code that starts a row is read at the width the row before left.
constexpr int ROW_KINDS = 4;

gif_writer::ColorTable four_colours() {
    gif_writer::ColorTable table;
    table.colors = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {255, 255, 255}};
    return table;
}

// Codes packed least significant bit first, written in sub-blocks as they fill.
class CodeStream {
  public:
    explicit CodeStream(std::ofstream& out) : out_(out) {}
    void put(const std::vector<gif_writer::Code>& codes) {
        for (const gif_writer::Code& code : codes) {
            bits_ |= uint64_t(code.value) << count_;
            count_ += code.width;
            while (count_ >= 8) {
                pending_.push_back(uint8_t(bits_));
                bits_ >>= 8;
                count_ -= 8;
            }
            if (pending_.size() >= 255 * 64) flush(false);
        }
    }
    void finish() {
        if (count_ > 0) pending_.push_back(uint8_t(bits_));
        count_ = 0;
        flush(true);
    }

  private:
    void flush(bool last) {
        size_t whole = last ? pending_.size() : pending_.size() / 255 * 255;
        std::vector<uint8_t> part(pending_.begin(), pending_.begin() + long(whole));
        std::vector<uint8_t> blocks = gif_writer::sub_blocks(part, {255}, last);
        out_.write(reinterpret_cast<const char*>(blocks.data()), std::streamsize(blocks.size()));
        pending_.erase(pending_.begin(), pending_.begin() + long(whole));
    }
    std::ofstream& out_;
    uint64_t bits_ = 0;
    int count_ = 0;
    std::vector<uint8_t> pending_;
};

void write_bytes(std::ofstream& out, const std::vector<uint8_t>& bytes) {
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

uint64_t finish_file(std::ofstream& out, const std::string& path) {
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return uint64_t(in.tellg());
}

}  // namespace

uint64_t write_interlaced_picture(const std::string& path, uint16_t width, uint16_t height) {
    std::array<std::vector<gif_writer::Code>, ROW_KINDS> rows, last_rows;
    for (int kind = 0; kind < ROW_KINDS; ++kind) {
        std::vector<uint8_t> pixels(width);
        for (uint32_t x = 0; x < width; ++x) pixels[x] = band_pixel(x, uint32_t(kind) * 32);
        gif_writer::Encoding encoding;
        encoding.end_code = false;
        rows[kind] = gif_writer::lzw_codes(pixels, MIN_CODE_SIZE, encoding);
        last_rows[kind] = gif_writer::lzw_codes(pixels, MIN_CODE_SIZE);
    }

    // The file up to the image data: the writer's own, from a description
    // whose image has no data of its own and nothing after it.
    gif_writer::Gif gif{.width = width, .height = height, .global_table = four_colours()};
    gif_writer::Image image{
        .width = width, .height = height, .interlaced = true, .min_code_size = MIN_CODE_SIZE};
    image.lzw_data = std::vector<uint8_t>{};
    image.encoding.terminator = false;
    gif.blocks.push_back(image);
    gif.trailer = false;

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    write_bytes(out, gif_writer::encode(gif));
    CodeStream stream(out);
    std::vector<uint16_t> order = gif_writer::interlaced_row_order(height);
    uint8_t width_left = MIN_CODE_SIZE + 1;
    for (size_t i = 0; i < order.size(); ++i) {
        int kind = (order[i] >> 5) & 3;
        std::vector<gif_writer::Code>& codes = i + 1 == order.size() ? last_rows[kind] : rows[kind];
        codes.front().width = width_left;
        stream.put(codes);
        // The end code is read at the width the next code would be.
        width_left = last_rows[kind].back().width;
    }
    stream.finish();
    write_bytes(out, {0x3B});
    return finish_file(out, path);
}

uint64_t write_many_images(const std::string& path, uint32_t count) {
    gif_writer::Gif gif{.width = 640, .height = 480, .global_table = four_colours()};
    gif_writer::ColorTable local = four_colours();
    std::swap(local.colors[0], local.colors[3]);
    for (uint32_t n = 0; n < count; ++n) {
        gif.blocks.push_back(gif_writer::graphic_control(0x04, uint16_t(n), 0));
        gif.blocks.push_back(gif_writer::comment("image " + std::to_string(n)));
        gif_writer::Image image{.left = uint16_t(n * 16 % 640),
                                .top = uint16_t(n * 16 / 640 * 16 % 480),
                                .width = 16,
                                .height = 16,
                                .min_code_size = MIN_CODE_SIZE};
        if (n % 2 == 1) image.local_table = local;
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 16; ++x) image.pixels.push_back(band_pixel(x + n, y));
        gif.blocks.push_back(image);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    write_bytes(out, gif_writer::encode(gif));
    return finish_file(out, path);
}

}  // namespace robust_test

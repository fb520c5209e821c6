#include "fuzz/seeds.h"

#include <functional>

#include "tests/support/pictures.h"
#include "tools/gif_writer.h"

namespace plax_fuzz {

namespace {

// The fixtures' pixels: a pattern of every index below `colors`.
std::function<int(int x, int y)> pattern(int colors) {
    return [colors](int x, int y) { return (x / 3 + y / 2 + x * y / 17) % colors; };
}

gif_writer::Image image(uint16_t left, uint16_t top, uint16_t width, uint16_t height, int colors,
                        uint8_t min_code_size, bool interlaced = false) {
    return test_support::placed_image(left, top, width, height, min_code_size, pattern(colors),
                                      interlaced);
}

}  // namespace

// The fixtures: small and large, interlaced, local tables, several images,
// extensions, images outside the screen, odd LZW streams.
std::vector<std::pair<std::string, std::vector<uint8_t>>> fixtures() {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> all;
    auto add = [&](const std::string& name, const gif_writer::Gif& gif) {
        all.emplace_back(name, gif_writer::encode(gif));
    };
    {
        gif_writer::Gif g = test_support::screen_picture(8, 2, 4);
        g.blocks.push_back(image(0, 0, 8, 2, 4, 2));
        add("tiny", g);
    }
    {
        gif_writer::Gif g = test_support::screen_picture(320, 200, 16);
        g.blocks.push_back(gif_writer::comment("a comment"));
        g.blocks.push_back(gif_writer::graphic_control(0x05, 10, 3));
        g.blocks.push_back(image(0, 0, 320, 200, 16, 4));
        add("doubled", g);
    }
    {
        gif_writer::Gif g = test_support::screen_picture(640, 480, 256);
        g.blocks.push_back(image(0, 0, 640, 480, 256, 8, true));
        add("interlaced-640x480", g);
    }
    {
        gif_writer::Gif g = test_support::screen_picture(640, 480, 2);
        g.blocks.push_back(image(0, 0, 640, 480, 2, 2));
        add("plain-640x480", g);
    }
    {
        gif_writer::Gif g = test_support::screen_picture(100, 60, 8);
        gif_writer::Image first = image(0, 0, 50, 30, 8, 3);
        gif_writer::Image second = image(40, 20, 60, 40, 4, 3, true);
        gif_writer::ColorTable local;
        local.colors = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
        second.local_table = local;
        g.blocks.push_back(first);
        g.blocks.push_back(second);
        add("two-images-local-table", g);
    }
    {
        gif_writer::Gif g = test_support::screen_picture(800, 500, 16);
        g.blocks.push_back(image(600, 470, 300, 60, 16, 4, true));
        add("beyond-the-screen", g);
    }
    {
        gif_writer::Gif g = test_support::screen_picture(40, 10, 4);
        gif_writer::Image i = image(0, 0, 40, 10, 4, 2);
        i.encoding.clear = gif_writer::ClearPolicy::never;
        i.encoding.sub_block_sizes = {1, 2, 254};
        g.blocks.push_back(i);
        gif_writer::Image odd = image(3, 2, 7, 5, 4, 2);
        odd.encoding.end_code = false;
        odd.encoding.clear_at_start = false;
        g.blocks.push_back(odd);
        add("odd-lzw", g);
    }
    {
        gif_writer::Gif g = test_support::screen_picture(16, 16, 2);
        for (int n = 0; n < 20; ++n) {
            g.blocks.push_back(gif_writer::graphic_control(0, uint16_t(n), 0));
            g.blocks.push_back(image(uint16_t(n % 8), uint16_t(n % 5), 8, 8, 2, 2));
        }
        g.blocks.push_back(gif_writer::Raw{{0x99}});
        add("many-images", g);
    }
    {
        gif_writer::Gif g = test_support::screen_picture(2000, 30, 4);
        g.blocks.push_back(image(0, 0, 2000, 30, 4, 2));
        add("wide", g);
    }
    {
        // No global table; a local one of 256 colours, which the cut at 40 falls in.
        gif_writer::Gif g;
        g.width = 16;
        g.height = 16;
        gif_writer::Image i = image(0, 0, 16, 16, 256, 8);
        i.local_table = gif_writer::gray_table(256);
        g.blocks.push_back(i);
        add("local-table", g);
    }
    return all;
}

// Command lines and machines each fixture is seeded with.
std::vector<std::pair<std::string, Header>> headers() {
    std::vector<std::pair<std::string, Header>> all;
    all.push_back({"display", Header{}});
    all.push_back({"report", Header{.switches = SWITCH_REPORT}});
    all.push_back(
        {"redraw", Header{.switches = SWITCH_DITHER,
                          .dither_text = 3,
                          .keys = {KEY_NUMBER_3, KEY_NUMBER_ENTER, 6, KEY_NUMBER_ENTER}}});
    all.push_back({"spill", Header{.heap = 6, .keys = {KEY_NUMBER_3, KEY_NUMBER_ENTER}}});
    all.push_back({"one-row-of-heap", Header{.heap = 5, .keys = {KEY_NUMBER_3, KEY_NUMBER_ENTER}}});
    all.push_back({"spill-full-disk", Header{.heap = 8, .spill_room = 6}});
    all.push_back({"quick-mono-240", Header{.switches = SWITCH_QUICK | SWITCH_MONOCHROME |
                                                        SWITCH_NO_INTERLACE | SWITCH_LOWER_CASE,
                                            .display_digit = 1,
                                            .keys = {5, KEY_NUMBER_ENTER}}});
    all.push_back({"refused-480", Header{.switches = SWITCH_ONE_PLANE, .class_letter = 1}});
    return all;
}

std::vector<Seed> fixture_seeds() {
    std::vector<Seed> seeds;
    for (const auto& [picture_name, picture] : fixtures()) {
        for (const auto& [header_name, header] : headers())
            seeds.push_back({picture_name + "-" + header_name, make_input(header, picture)});
        // Cut short: early (in a descriptor or a colour table), in the middle
        // of the data, and just before the trailer.
        for (size_t cut : {size_t(40), picture.size() / 2, picture.size() - 1}) {
            if (cut >= picture.size()) continue;
            std::vector<uint8_t> part(picture.begin(), picture.begin() + long(cut));
            seeds.push_back({picture_name + "-cut-" + std::to_string(cut), make_input({}, part)});
        }
    }
    // Findings of the fuzzer, kept as the inputs that found them.
    {
        // A redraw (M, a key that is none, 2, Enter) after a file cut inside its
        // colour table: no image has begun, so the rows are still 640 bytes
        // wide, although the screen is 8 pixels wide and the heap holds one
        // row of 320 beside the input buffer.
        gif_writer::Gif g = test_support::screen_picture(8, 2, 4);
        g.blocks.push_back(image(0, 0, 8, 2, 4, 2));
        std::vector<uint8_t> picture = gif_writer::encode(g);
        picture.resize(13 + 5);
        seeds.push_back(
            {"finding-redraw-before-any-image",
             make_input(Header{.heap = 4, .keys = {6, 12, 14, KEY_NUMBER_ENTER}}, picture)});
    }
    return seeds;
}

}  // namespace plax_fuzz

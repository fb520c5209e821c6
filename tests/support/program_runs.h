// What the tests of the programs as a whole share: a small picture, the
// programs run as a user runs them, reading the PNG and the trace a run leaves.
#pragma once

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/pictures.h"
#include "tests/support/png_reader.h"
#include "tests/support/test_support.h"
#include "tools/gif_writer.h"

namespace program_runs {

// A 64 x 32 picture of eight vertical stripes in the eight pure colours.
inline void write_picture(const std::string& path) {
    gif_writer::ColorTable table;
    for (int i = 0; i < 8; ++i) {
        table.colors.push_back({static_cast<uint8_t>(i & 2 ? 255 : 0),
                                static_cast<uint8_t>(i & 1 ? 255 : 0),
                                static_cast<uint8_t>(i & 4 ? 255 : 0)});
    }
    test_support::write_file(
        path, test_support::single_image_picture(64, 32, table, [](int x, int) { return x / 8; }));
}

// build/z100 and build/plax with these arguments, as a user runs them.
inline test_support::CommandResult z100(const std::vector<std::string>& args,
                                        int timeout_seconds = 30) {
    std::vector<std::string> argv = {test_support::z100_program()};
    argv.insert(argv.end(), args.begin(), args.end());
    return test_support::run_command(argv, timeout_seconds);
}

inline test_support::CommandResult plax(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {test_support::plax_program()};
    argv.insert(argv.end(), args.begin(), args.end());
    return test_support::run_command(argv);
}

using Png = test_support::RgbImage;
using test_support::read_png;

inline std::vector<std::string> read_lines(const std::string& path) {
    std::vector<uint8_t> bytes = test_support::read_file(path);
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace program_runs

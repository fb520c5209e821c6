// Two runs in one directory at once share the name raster.tmp. The one that
// comes second must not take over the first one's spill file: that would
// silently give the first run the second one's rows when it reads its own
// back. The first run keeps its file; the second has none, and ends with code
// 4 only if it has rows to spill.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/robust/pictures.h"
#include "tests/support/child_process.h"
#include "tests/support/test_support.h"
#include "tools/gif_writer.h"

namespace {

using test_support::ScratchDir;

using test_support::BANNER;

// Another picture of the same size, so that its records would fit the first's.
std::vector<uint8_t> other_picture() {
    gif_writer::Gif gif{.width = 640, .height = 480, .global_table = gif_writer::gray_table(256)};
    gif_writer::Image image{.width = 640, .height = 480};
    for (uint32_t y = 0; y < 480; ++y)
        for (uint32_t x = 0; x < 640; ++x) image.pixels.push_back(uint8_t(255 - (x ^ y)));
    gif.blocks.push_back(image);
    return gif_writer::encode(gif);
}

std::vector<std::string> z100(const std::vector<std::string>& options, const std::string& name) {
    std::vector<std::string> argv = {test_support::z100_program(), "--headless"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back("--");
    argv.push_back(name);
    return argv;
}

TEST(TwoRunsInOneDirectory, TheSecondDoesNotTakeTheFirstsSpillFile) {
    ScratchDir dir;
    test_support::write_file(dir.file("first.gif"), robust_test::large_picture());
    test_support::write_file(dir.file("second.gif"), other_picture());
    test_support::write_file(dir.file("small.gif"), robust_test::small_picture());

    // What the first picture looks like redrawn at dither size 8, run alone.
    test_support::ChildResult alone = test_support::run_child(
        {.argv = z100({"--heap=12000", "--keys=3\\r", "--planes=alone.planes"}, "first"),
         .directory = dir.path()});
    ASSERT_EQ(alone.exit_code, 0);

    // The first run decodes, spilling nearly every row, and waits for keys
    // on its terminal with raster.tmp open.
    test_support::Child first({.argv = z100({"--heap=12000", "--planes=first.planes"}, "first"),
                               .directory = dir.path(),
                               .on_terminal = true});
    ASSERT_TRUE(first.started());
    for (int i = 0; i < 3000 && first.out().find('\a') == std::string::npos; ++i) first.pump(10);
    ASSERT_NE(first.out().find('\a'), std::string::npos) << "the first run never waited for keys";

    // Meanwhile, in the same directory: a picture that spills, and one that does not.
    test_support::ChildResult second = test_support::run_child(
        {.argv = z100({"--heap=12000", "--keys=3\\r"}, "second"), .directory = dir.path()});
    EXPECT_EQ(second.exit_code, 4);
    EXPECT_TRUE(second.out.ends_with("cannot use the spill file raster.tmp\n")) << second.out;
    test_support::ChildResult small =
        test_support::run_child({.argv = z100({"--keys=3\\r"}, "small"), .directory = dir.path()});
    EXPECT_EQ(small.exit_code, 0);
    EXPECT_TRUE(test_support::file_exists(dir.file("raster.tmp"))) << "the first run's file";

    // The first run redraws from its own rows.
    first.type("3\r\x1b");
    test_support::ChildResult result = first.finish();
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_TRUE(result.out.ends_with(BANNER.substr(0, BANNER.size() - 1) + "\r\n"))
        << result.out.substr(result.out.size() > 200 ? result.out.size() - 200 : 0);
    std::vector<uint8_t> expected = test_support::read_file(dir.file("alone.planes"));
    ASSERT_EQ(expected.size(), 3u * 65536);
    EXPECT_TRUE(test_support::read_file(dir.file("first.planes")) == expected)
        << "the first run showed rows that are not its own";
    EXPECT_FALSE(test_support::file_exists(dir.file("raster.tmp")));
}

}  // namespace

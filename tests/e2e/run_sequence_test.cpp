// What a user of build/z100 sees of the command line and the run sequence:
// standard output, the exit code, the machine's trace and the files left in
// the working directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/pictures.h"
#include "tests/support/test_support.h"
#include "tools/gif_writer.h"

namespace {

using test_support::ScratchDir;

using test_support::BANNER;

// Encodes a 16-grey test picture whose value steps up by one every 7 pixels, counted across row
// ends, and by one more per row, modulo 16 so that it stays inside the colour table. At width 64,
// x 0 of row 1 is pixel 64: 64 / 7 + 64 / 64 = 9 + 1 = 10.
std::vector<uint8_t> picture(uint16_t width, uint16_t height) {
    return test_support::single_image_picture(
        width, height, gif_writer::gray_table(16), [width](int x, int y) {
            const uint32_t i = uint32_t(y) * width + uint32_t(x);
            return int((i / 7 + i / width) % 16);
        });
}

// Puts the emulator's options before the "--" and PLAX's arguments after it. No directory is
// passed, so relative names such as picture or trace.txt are looked up in the working directory;
// the tests create their ScratchDir first and look for the results there.
test_support::CommandResult z100(const std::vector<std::string>& options,
                                 const std::vector<std::string>& plax_arguments) {
    std::vector<std::string> argv = {test_support::z100_program(), "--headless"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back("--");
    argv.insert(argv.end(), plax_arguments.begin(), plax_arguments.end());
    return test_support::run_command(argv);
}

std::string text_of(const std::string& path) {
    std::vector<uint8_t> bytes = test_support::read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

TEST(EndToEnd, NoArgumentShowsTheUsageAndExits1) {
    ScratchDir dir;
    auto result = z100({}, {});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(result.out.starts_with(BANNER + " \nPLAX fname [options]\n"));
    EXPECT_TRUE(result.out.ends_with("         but the picture is not displayed.\n"));
    EXPECT_FALSE(test_support::file_exists(dir.file("raster.tmp")));
}

// The exact match on the output shows that nothing is said about /X once the open has failed, and
// that .gif is added to a bare name.
TEST(EndToEnd, AFileThatCannotBeOpenedIsReportedBeforeAnySwitch) {
    ScratchDir dir;
    auto result = z100({}, {"nofile", "/X"});
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.out, "bad file : nofile.gif \n");
}

TEST(EndToEnd, ReportModeTouchesNeitherConsoleNorPorts) {
    ScratchDir dir;
    test_support::write_file(dir.file("picture.gif"), picture(64, 32));
    auto result = z100({"--trace=trace.txt"}, {"picture", "/?"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out,
              " File Signature: GIF89a \n Logical Screen: 64*32 with 16 colors\n"
              " Image: 64 by 32, origin at 0,0 \n\n" +
                  BANNER);
    // An empty trace is the evidence here: a console call would have left a line such as putc 1B.
    EXPECT_EQ(text_of(dir.file("trace.txt")), "");
    EXPECT_FALSE(test_support::file_exists(dir.file("raster.tmp")));
}

TEST(EndToEnd, DisplayModeEndsWithTheConsoleResetTheTimeAndTheBanner) {
    ScratchDir dir;
    test_support::write_file(dir.file("picture.gif"), picture(64, 32));
    auto result = z100({"--trace=trace.txt"}, {"picture", "/d4"});
    EXPECT_EQ(result.exit_code, 0);
    // The seconds vary from run to run, so only the text before and after them is compared.
    ASSERT_TRUE(result.out.starts_with("\n\a\x1Bzpicture.gif:  ")) << result.out;
    EXPECT_TRUE(result.out.ends_with(" seconds to decode.\n" + BANNER));
    // The console was asked which display is fitted (ESC i 0).
    EXPECT_NE(text_of(dir.file("trace.txt")).find("putc 1B\nputc 69\nputc 30\n"),
              std::string::npos);
    EXPECT_FALSE(test_support::file_exists(dir.file("raster.tmp")));
}

// One way for a run to end. The heap is kept as text because it is pasted into --heap=, and
// last_line is compared with the end of the output only.
struct ExitPath {
    const char* name;
    std::string heap;
    bool plant_link;
    int exit_code;
    std::string last_line;
};

// googletest finds this by argument-dependent lookup and prints the case's name in its messages.
void PrintTo(const ExitPath& path, std::ostream* os) {
    *os << path.name;
}

class EndToEndExits : public testing::TestWithParam<ExitPath> {};

TEST_P(EndToEndExits, EndWithTheirCodeAndLeaveNoSpillFile) {
    const ExitPath& path = GetParam();
    ScratchDir dir;
    test_support::write_file(dir.file("picture.gif"), picture(640, 480));
    if (path.plant_link) {
        test_support::write_file(dir.file("victim"), {7});
        // The target is relative, so the link leads to the victim file beside it.
        ASSERT_EQ(symlink("victim", dir.file("raster.tmp").c_str()), 0);
    }
    auto result = z100({"--heap=" + path.heap}, {"picture"});
    EXPECT_EQ(result.exit_code, path.exit_code);
    EXPECT_TRUE(result.out.ends_with(path.last_line)) << result.out;
    // One comparison covers both outcomes: a spill file the run made must be gone, while a planted
    // link must still be there.
    EXPECT_EQ(test_support::file_exists(dir.file("raster.tmp")), path.plant_link);
    if (path.plant_link) {
        // The single byte 7 would be lost if the run had written through the link or truncated its
        // target.
        EXPECT_EQ(test_support::read_file(dir.file("victim")), std::vector<uint8_t>{7});
    }
}

// The heap sizes bracket the allocations: 8000 fails at the input buffer, 8500 gets past it but
// fails at the picture row, and 12000 is enough for the run to finish. Both failures exit with 3,
// so the last line tells them apart.
INSTANTIATE_TEST_SUITE_P(EndToEnd, EndToEndExits,
                         testing::Values(ExitPath{"spilling_normally", "12000", false, 0, BANNER},
                                         ExitPath{"no_input_buffer", "8000", false, 3,
                                                  "not enough memory for the input buffer\n"},
                                         ExitPath{"no_row_buffer", "8500", false, 3,
                                                  "not enough memory for a picture row\n"},
                                         ExitPath{"spill_file_is_a_planted_link", "12000", true, 4,
                                                  "cannot use the spill file raster.tmp\n"}),
                         [](const testing::TestParamInfo<ExitPath>& info) {
                             // The name becomes part of the test's name, so it must be unique and
                             // hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

}  // namespace

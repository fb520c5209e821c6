// build/z100 and build/plax as a user runs them: options and their errors,
// what the screenshot, planes and trace files hold, and what the mode setup
// does as seen in the trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/program_runs.h"
#include "tests/support/test_support.h"

namespace {

using program_runs::read_lines;
using program_runs::read_png;
using test_support::CommandResult;
using test_support::ScratchDir;
using Args = std::vector<std::string>;
using program_runs::z100;

// A scratch directory holding pic.gif.
struct WithPicture {
    // The dir member is built before this body runs, so the picture lands in a scratch directory
    // that already exists and that the programs run in.
    WithPicture() { program_runs::write_picture(dir.file("pic.gif")); }
    ScratchDir dir;
};

size_t count(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

// An empty name marks a command line that the launcher must pass on rather than refuse.
struct BadOption {
    Args args;
    std::string named;  // what the message must name
};

// Each case must be stopped by the launcher itself, before PLAX prints anything, and with a
// message that the user can trace to one option.
TEST(Options, BadOnesEndWithOneLineNamingThemAndExit64) {
    WithPicture with;
    for (const BadOption& bad : std::vector<BadOption>{
             {{"--bogus", "pic"}, "--bogus"},
             {{"-x", "pic"}, "-x"},
             {{"--config", "0", "pic"}, "--config"},
             {{"--config", "XB", "pic"}, "--config"},
             {{"--config", "0BB", "pic"}, "--config"},
             {{"--config=0?", "pic"}, "--config"},
             {{"--heap", "lots", "pic"}, "--heap"},
             {{"--heap", "-1", "pic"}, "--heap"},
             {{"--heap", "4294967296", "pic"}, "--heap"},
             {{"--monitor", "green", "pic"}, "--monitor"},
             {{"--keys", "\\q", "pic"}, "--keys"},
             {{"--typeahead", "\\x4", "pic"}, "--typeahead"},
             {{"--screenshot", "", "pic"}, "--screenshot"},
             {{"--headless=yes", "pic"}, "--headless"},
             {{"--window=yes", "pic"}, "--window"},
             {{"--scale", "0", "pic"}, "--scale"},
             {{"--scale", "11", "pic"}, "--scale"},
             {{"--scale=two", "pic"}, "--scale"},
             {{"--pace", "0", "pic"}, "--pace"},
             {{"--pace", "0.09", "pic"}, "--pace"},
             {{"--pace", "3600.5", "pic"}, "--pace"},
             {{"--pace", "-1", "pic"}, "--pace"},
             {{"--pace", "1e2", "pic"}, "--pace"},
             {{"--pace=", "pic"}, "--pace"},
             {{"--record", "", "pic"}, "--record"},
             {{"pic", "--keys"}, ""},  // after the file name: PLAX's, not ours
             {{"--trace"}, "--trace"},
         }) {
        CommandResult result = z100(bad.args);
        std::string shown = bad.args[0] + (bad.args.size() > 1 ? " " + bad.args[1] : "");
        // Searching for an empty name would match any message, so this case is judged by the exit
        // code alone: whatever PLAX answers is accepted, as long as it is not the launcher's 64.
        if (bad.named.empty()) {
            EXPECT_NE(result.exit_code, 64) << shown;
            continue;
        }
        EXPECT_EQ(result.exit_code, 64) << shown;
        EXPECT_NE(result.err.find(bad.named), std::string::npos) << shown << ": " << result.err;
        // Exactly one newline means that no usage text follows the message.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(result.out, "") << shown;
        EXPECT_FALSE(test_support::file_exists(with.dir.file("raster.tmp")));
    }
}

TEST(Options, HelpNamesEveryOption) {
    CommandResult result = z100({"--help"});
    EXPECT_EQ(result.exit_code, 0);
    for (const char* option :
         {"--keys", "--typeahead", "--config", "--heap", "--screenshot", "--monitor", "--planes",
          "--trace", "--headless", "--pace", "--record", "--help"})
        EXPECT_NE(result.out.find(option), std::string::npos) << option;
}

TEST(Options, HeapBecomesTheMachinesMemory) {
    WithPicture with;
    // No room for the input buffer: PLAX ends with its own code.
    EXPECT_EQ(z100({"--heap", "0", "pic"}).exit_code, 3);
    // The value may follow as a word of its own, as above, or after an equals sign, as here.
    EXPECT_EQ(z100({"--heap=1000000", "pic"}).exit_code, 0);
}

TEST(Options, EverythingAfterTheFileNameOrADoubleDashIsPlaxs) {
    WithPicture with;
    // After the double dash even an option's name is a file name, so PLAX looks for --heap.gif,
    // and its own exit code 2 comes back instead of the launcher's 64.
    CommandResult result = z100({"--", "--heap"});
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.out, "bad file : --heap.gif \n");
    // The file name ends the launcher's options: --bogus, refused with 64 when it stands first,
    // now goes to PLAX, which only reports because of the /? switch.
    EXPECT_EQ(z100({"pic", "/?", "--bogus"}).exit_code, 0);
    EXPECT_EQ(z100({}).exit_code, 1);  // PLAX's usage
}

// Runs both programs on a picture, a report, a missing file, no arguments and an odd switch.
// Standard error is not compared, because plax may add advice about a display there.
TEST(Plax, IsZ100WithTheDefaultOptions) {
    WithPicture with;
    for (const Args& args :
         std::vector<Args>{{"pic"}, {"pic", "/?"}, {"nofile"}, {}, {"pic", "/x"}}) {
        Args plax = {test_support::plax_program()};
        plax.insert(plax.end(), args.begin(), args.end());
        // The double dash keeps z100 from reading any of the case's arguments as its own options.
        Args z = {"--"};
        z.insert(z.end(), args.begin(), args.end());
        CommandResult by_plax = test_support::run_command(plax);
        CommandResult by_z100 = z100(z);
        EXPECT_EQ(by_plax.exit_code, by_z100.exit_code) << (args.empty() ? "" : args[0]);
        // The seconds spent decoding can differ between two runs of the same picture, so they are
        // taken out before the comparison.
        EXPECT_EQ(test_support::without_decoding_time(by_plax.out),
                  test_support::without_decoding_time(by_z100.out))
            << (args.empty() ? "" : args[0]);
    }
}

struct Geometry {
    Args args;
    uint32_t height;
};

TEST(Screenshot, HasTheGeometryTheRegistersGive) {
    WithPicture with;
    for (const Geometry& geometry : std::vector<Geometry>{
             {{"pic"}, 480},
             {{"--config", "0A", "pic"}, 400},  // 480 refused, 400 taken
             {{"pic", "/I"}, 240},
             {{"--config", "0A", "pic", "/i"}, 240},
             {{"pic", "/?"}, 225},  // report mode sets no mode: the power-on screen
             {{"nofile"}, 225},
         }) {
        // The screenshot option has to come first, since anything after the file name belongs to
        // PLAX. The case's own arguments therefore start at args[2], and each case needs at least
        // one for the messages below.
        Args args = {"--screenshot", "shot.png"};
        args.insert(args.end(), geometry.args.begin(), geometry.args.end());
        // The exit code is not checked, because the run with the missing file fails and must still
        // leave a screenshot.
        CommandResult result = z100(args);
        program_runs::Png png = read_png(with.dir.file("shot.png"));
        ASSERT_FALSE(png.rgb.empty()) << args[2] << ": " << result.err;
        EXPECT_EQ(png.width, 640u);
        EXPECT_EQ(png.height, geometry.height) << args[2];
    }
}

// In the modes PLAX sets, screen line y is the 80 bytes at y x 128 of each plane.
void expect_shows_the_planes(const program_runs::Png& png, const std::vector<uint8_t>& planes) {
    // The loop indexes the planes without further checks, so the size must be right first. The
    // last byte read for 480 lines is 479 x 128 + 79 = 61391, inside a plane of 65536.
    ASSERT_EQ(planes.size(), 3u * 65536u);
    size_t lit = 0, wrong = 0;
    for (uint32_t y = 0; y < png.height; ++y) {
        for (uint32_t x = 0; x < 640; ++x) {
            size_t at = y * 128 + x / 8;
            int bit = 7 - static_cast<int>(x % 8);
            uint8_t green = (planes[at] >> bit) & 1 ? 255 : 0;
            uint8_t red = (planes[65536 + at] >> bit) & 1 ? 255 : 0;
            uint8_t blue = (planes[2 * 65536 + at] >> bit) & 1 ? 255 : 0;
            // The planes file holds green, red, blue, but the picture's pixels are red, green,
            // blue, so the comparison below crosses the order.
            const uint8_t* shown = &png.rgb[(y * 640 + x) * 3];
            wrong += shown[0] != red || shown[1] != green || shown[2] != blue;
            lit += green || red || blue;
        }
    }
    EXPECT_EQ(wrong, 0u);
    // Without this an entirely dark screen with dark planes would pass.
    EXPECT_GT(lit, 0u);
}

TEST(Screenshot, ShowsThePlanesBitsWhereTheyStand) {
    WithPicture with;
    for (const Args& args : std::vector<Args>{{"pic"}, {"pic", "/I"}, {"--config", "0A", "pic"}}) {
        Args all = {"--screenshot", "shot.png", "--planes", "planes.bin"};
        all.insert(all.end(), args.begin(), args.end());
        ASSERT_EQ(z100(all).exit_code, 0);
        program_runs::Png png = read_png(with.dir.file("shot.png"));
        ASSERT_FALSE(png.rgb.empty());
        expect_shows_the_planes(png, test_support::read_file(with.dir.file("planes.bin")));
    }
}

TEST(Screenshot, ReportModeLeavesThePowerOnScreen) {
    WithPicture with;
    ASSERT_EQ(z100({"--screenshot", "shot.png", "--planes", "planes.bin", "pic", "/?"}).exit_code,
              0);
    std::vector<uint8_t> planes = test_support::read_file(with.dir.file("planes.bin"));
    // Comparing whole vectors checks the size together with the contents, here and for the picture
    // below.
    EXPECT_EQ(planes, std::vector<uint8_t>(3 * 65536, 0));
    program_runs::Png png = read_png(with.dir.file("shot.png"));
    EXPECT_EQ(png.rgb, std::vector<uint8_t>(640 * 225 * 3, 0));
}

// Stops at the first pixel that is neither black nor white, so the count in white is complete only
// when the result is true. A picture without pixels also gives true, with a count of 0, which is
// why the caller checks the count too.
bool black_or_white(const program_runs::Png& png, size_t& white) {
    white = 0;
    for (size_t i = 0; i < png.rgb.size(); i += 3) {
        uint8_t r = png.rgb[i], g = png.rgb[i + 1], b = png.rgb[i + 2];
        if (r != g || g != b || (r != 0 && r != 255)) return false;
        white += r == 255;
    }
    return true;
}

TEST(Screenshot, TheMonochromeDisplayShowsTwoColours) {
    WithPicture with;
    ASSERT_EQ(z100({"--config", "1B", "--screenshot", "shot.png", "pic"}).exit_code, 0);
    program_runs::Png png = read_png(with.dir.file("shot.png"));
    ASSERT_EQ(png.height, 480u);
    size_t white = 0;
    EXPECT_TRUE(black_or_white(png, white));
    EXPECT_GT(white, 0u);
}

TEST(Screenshot, TheMonoMonitorShowsGreys) {
    WithPicture with;
    ASSERT_EQ(z100({"--monitor", "mono", "--screenshot", "shot.png", "pic"}).exit_code, 0);
    program_runs::Png png = read_png(with.dir.file("shot.png"));
    std::vector<uint8_t> levels;
    for (size_t i = 0; i < png.rgb.size(); i += 3) {
        // An assertion rather than an expectation, so that a coloured picture fails once and not
        // for each of its pixels.
        ASSERT_EQ(png.rgb[i], png.rgb[i + 1]);
        ASSERT_EQ(png.rgb[i + 1], png.rgb[i + 2]);
        // Each grey is kept once. Three planes, on or off, give 2 x 2 x 2 = 8 mixes, and two mixes
        // shown as the same grey would leave fewer than eight levels.
        if (std::find(levels.begin(), levels.end(), png.rgb[i]) == levels.end())
            levels.push_back(png.rgb[i]);
    }
    // The eight plane mixes of the eight pure colours: eight greys.
    EXPECT_EQ(levels.size(), 8u);
}

TEST(OutputFiles, ThatCannotBeWrittenAreReported) {
    WithPicture with;
    for (const char* option : {"--screenshot", "--planes", "--trace"}) {
        // The first path cannot be opened, as its directory does not exist. The second opens but
        // refuses the data, so the error appears only on writing or closing.
        for (const char* path : {"missing/out", "/dev/full"}) {
            CommandResult result = z100({option, path, "pic"});
            EXPECT_NE(result.exit_code, 0) << option << " " << path;
            EXPECT_NE(result.err.find(path), std::string::npos) << option << ": " << result.err;
        }
    }
    // PLAX's own failure keeps its code.
    EXPECT_EQ(z100({"--screenshot", "missing/out", "nofile"}).exit_code, 2);
}

TEST(Planes, AreThreeTimes65536Bytes) {
    WithPicture with;
    ASSERT_EQ(z100({"--planes", "planes.bin", "pic"}).exit_code, 0);
    // The file holds the planes whole, 196608 bytes, including the parts that no screen line
    // shows.
    EXPECT_EQ(test_support::read_file(with.dir.file("planes.bin")).size(), 3u * 65536u);
}

TEST(Trace, EveryLineIsAConsoleOrPortOperation) {
    WithPicture with;
    ASSERT_EQ(z100({"--trace", "trace.txt", "--keys", "3\\r", "pic"}).exit_code, 0);
    std::vector<std::string> lines = read_lines(with.dir.file("trace.txt"));
    ASSERT_FALSE(lines.empty());
    // Port operations carry a port and a value, console operations a single byte, and a poll that
    // finds no key shows two dashes. The whole line must match.
    std::regex line("(out|in) [0-9A-F]{2} [0-9A-F]{2}|(putc|getc|poll) [0-9A-F]{2}|poll --");
    for (const std::string& text : lines) ASSERT_TRUE(std::regex_match(text, line)) << text;
    // It opens with the console exchange of the mode setup.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 9),
              (std::vector<std::string>{"poll --", "putc 1B", "putc 69", "putc 30", "getc 1B",
                                        "getc 69", "getc 45", "getc 30", "getc 42"}));
    // The scripted keys, one per wait, then Escape.
    std::vector<std::string> keys;
    // The first nine lines are skipped because their getc lines are the console's answer, not
    // keys.
    for (size_t i = 9; i < lines.size(); ++i)
        if (lines[i].rfind("getc", 0) == 0) keys.push_back(lines[i]);
    EXPECT_EQ(keys, (std::vector<std::string>{"getc 33", "getc 0D", "getc 1B"}));
}

TEST(Trace, ReportModeTouchesNoPort) {
    WithPicture with;
    ASSERT_EQ(z100({"--trace", "trace.txt", "pic", "/?"}).exit_code, 0);
    // An empty trace rules out console operations as well as ports, so the mode setup did not run
    // at all.
    EXPECT_EQ(read_lines(with.dir.file("trace.txt")), std::vector<std::string>{});
}

TEST(ModeSetup, Config0AFallsBackFrom480To400Lines) {
    WithPicture with;
    ASSERT_EQ(z100({"--config", "0A", "--trace", "trace.txt", "pic"}).exit_code, 0);
    std::vector<std::string> lines = read_lines(with.dir.file("trace.txt"));
    // Two exchanges, the first refused before any port is touched.
    const std::vector<std::string> exchange = {"poll --", "putc 1B", "putc 69",
                                               "putc 30", "getc 1B", "getc 69",
                                               "getc 45", "getc 30", "getc 41"};
    // Both ranges below need 18 lines, and the register writes must come after them.
    ASSERT_GT(lines.size(), 2 * exchange.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 9), exchange);
    // The second exchange follows the first directly, with no out line between them, which shows
    // that the refusal came before any port was written.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 9, lines.begin() + 18), exchange);
    // The 400-line table: R4 1Fh, R5 04h, R7 1Dh, R6 19h.
    std::vector<std::string> crtc;
    // Collects the first eight values sent to port DD in the order they were written. The third to
    // sixth are the four named above, with R7 written before R6.
    for (size_t i = 18; i < lines.size() && crtc.size() < 8; ++i)
        if (lines[i].rfind("out DD", 0) == 0) crtc.push_back(lines[i]);
    EXPECT_EQ(crtc, (std::vector<std::string>{"out DD 6F", "out DD 58", "out DD 1F", "out DD 04",
                                              "out DD 1D", "out DD 19", "out DD 03", "out DD 0E"}));
}

TEST(ModeSetup, DiscardsTypeahead) {
    WithPicture with;
    // Without typeahead, and with 3 Enter typed ahead: the keys are drained by
    // the mode setup's polls and never reach the viewing keys, so both runs
    // draw the same rows and read only the one Escape that ends them.
    std::vector<std::vector<std::string>> runs;
    for (const char* typeahead : {"", "3\\r"}) {
        // No viewing keys are scripted, so a typed-ahead 3 and Enter that survived the setup would
        // change the dither and draw the picture again.
        ASSERT_EQ(z100({"--typeahead", typeahead, "--trace", "trace.txt", "pic"}).exit_code, 0);
        runs.push_back(read_lines(with.dir.file("trace.txt")));
    }
    // Each poll takes one waiting key, and the question to the console starts only after a poll
    // finds none. A key left over would be read as part of the answer.
    EXPECT_EQ(std::vector<std::string>(runs[1].begin(), runs[1].begin() + 4),
              (std::vector<std::string>{"poll 33", "poll 0D", "poll --", "putc 1B"}));
    for (const std::vector<std::string>& lines : runs) {
        EXPECT_EQ(count(lines, "getc 1B"), 2u);  // the answer's ESC, then the Escape key
        EXPECT_EQ(count(lines, "getc 33"), 0u);
    }
    EXPECT_EQ(count(runs[0], "out D8 78"), count(runs[1], "out D8 78"));
    // Apart from the two polls that took the keys, the runs must agree line for line.
    EXPECT_EQ(std::vector<std::string>(runs[1].begin() + 2, runs[1].end()), runs[0]);
}

}  // namespace

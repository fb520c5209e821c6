// The command line and the run sequence: usage, exit codes, switches, the
// order of the steps and what every way out leaves behind.
#include "app/run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "gif/input_buffer.h"
#include "gif/stream.h"
#include "platform/platform.h"
#include "records/gif_records.h"
#include "records/settings.h"
#include "store/line_store.h"
#include "tests/support/pictures.h"
#include "tests/support/plax_session.h"
#include "tests/support/test_support.h"
#include "tools/gif_writer.h"

namespace {

using test_support::FaultFileSystem;
using test_support::PlaxSession;
using test_support::ScratchDir;

using test_support::BANNER;

// Compared character for character with the program's output, so a change to the usage wording
// there has to be made here too. The text starts with the banner.
const std::string USAGE = BANNER +
                          " \n"
                          "PLAX fname [options]\n"
                          " \n"
                          " fname:   GIF file name, without .GIF extension.\n"
                          " \n"
                          " Options:\n"
                          "   /I\t- Don't use interlace mode.\n"
                          "   /M   - Assume monochrome monitor.\n"
                          "   /Dn  - Set number of dither pixels, valid values of n are:\n"
                          "          1  - 1 by 1 pattern (no dithering, default)\n"
                          "          2  - 2 by 1 pattern\n"
                          "          4  - 2 by 2 pattern\n"
                          "          8  - 4 by 2 pattern\n"
                          "         16  - 4 by 4 pattern\n"
                          "         32  - 8 by 4 pattern\n"
                          "         64  - 8 by 8 pattern\n"
                          "   /Q  - Don't save image while decoding.\n"
                          "         Disables changing dither size/monitor type and redisplaying.\n"
                          "   /?  - Displays information about the picture,\n"
                          "         but the picture is not displayed.\n";

// Four greys in two rows of eight, stored row by row: the pixel at x 3, y 1 is entry 1 * 8 + 3 =
// 11, value 1. The table is static, so the lambda can use it without a capture.
std::vector<uint8_t> small_picture() {
    static const uint8_t PIXELS[16] = {0, 1, 2, 3, 3, 2, 1, 0, 1, 1, 1, 1, 2, 2, 2, 2};
    return test_support::single_image_picture(8, 2, gif_writer::gray_table(4),
                                              [](int x, int y) { return PIXELS[y * 8 + x]; });
}

// Tied to small_picture: its size and number of colours appear here as literals, so the two change
// together.
const std::string REPORT =
    " File Signature: GIF89a \n Logical Screen: 8*2 with 4 colors\n"
    " Image: 8 by 2, origin at 0,0 \n\n";

// What a case expects of plax::settings. The defaults are written out again rather than taken from
// plax::Settings, so a changed program default fails the cases instead of moving with them.
struct Settings {
    int16_t dither_size = 1, use_interlace = 1, color_monitor = 1, info_only = 0, quick = 0,
            single_plane = 0;
};

struct CommandLineCase {
    const char* name;
    std::vector<std::string> arguments;
    int exit_code;
    std::string out;  // exactly; "" when a display run (checked elsewhere) ends normally
    Settings settings;
};

// Found by googletest through the argument's namespace, so it has to stay in the same one as the
// struct. A failure then shows the case's name instead of its raw bytes.
void PrintTo(const CommandLineCase& c, std::ostream* os) {
    *os << c.name;
}

// Starts from the defaults, so a case states just the fields its switches change. The parameter is
// a plain function pointer, which a lambda without captures converts to.
Settings with(void (*change)(Settings&)) {
    Settings settings;
    change(settings);
    return settings;
}

// The names become parts of test names, so they must be unique and consist of letters, digits and
// underscores. Exit code 1 goes with the usage text and 2 with a bad file. A missing file followed
// by a bad switch gives 2, which fixes the order: the file is tried before the switches are
// judged.
const CommandLineCase COMMAND_LINE_CASES[] = {
    {"no_argument", {}, 1, USAGE, {}},
    {"switch_alone", {"/?"}, 1, USAGE, {}},
    {"switch_before_the_name", {"/D4", "picture"}, 1, USAGE, {}},
    {"name_with_extension", {"picture.gif"}, 2, "bad file : picture.gif.gif \n", {}},
    {"missing_file_before_a_bad_switch", {"nofile", "/X"}, 2, "bad file : nofile.gif \n", {}},
    {"directory", {"folder"}, 2, "bad file : folder.gif \n", {}},
    {"unknown_switch", {"picture", "/X"}, 1, USAGE, {}},
    {"lone_slash", {"picture", "/"}, 1, USAGE, {}},
    {"unknown_switch_after_good_ones", {"picture", "/Q", "/Z"}, 1, USAGE, with([](Settings& s) {
         // Switches take effect as they are read: /Q has already been stored when /Z ends the run.
         s.quick = 1;
     })},
    {"lower_case_switches", {"picture", "/d16", "/i", "/m", "/q"}, 0, "", with([](Settings& s) {
         s.dither_size = 16;
         s.use_interlace = 0;
         s.color_monitor = 0;
         s.quick = 1;
     })},
    {"report", {"picture", "/?"}, 0, REPORT + BANNER, with([](Settings& s) { s.info_only = 1; })},
    {"single_plane", {"picture", "/1"}, 0, "", with([](Settings& s) { s.single_plane = 1; })},
    {"only_the_first_letter_counts", {"picture", "/IM"}, 0, "", with([](Settings& s) {
         s.use_interlace = 0;
     })},
    {"a_word_ends_the_switches", {"picture", "other", "/I", "/X"}, 0, "", {}},
    {"dither_without_digits", {"picture", "/D"}, 0, "", {}},
    {"dither_with_a_sign", {"picture", "/D-3"}, 0, "", {}},
    {"dither_3", {"picture", "/D3"}, 0, "", with([](Settings& s) { s.dither_size = 3; })},
    {"dither_stops_at_a_letter", {"picture", "/D8x"}, 0, "", with([](Settings& s) {
         s.dither_size = 8;
     })},
    {"dither_leading_zeros", {"picture", "/D0064"}, 0, "", with([](Settings& s) {
         // Leading zeros do not make the number octal: 0064 gives 64, not 52.
         s.dither_size = 64;
     })},
    {"dither_zero", {"picture", "/D0"}, 0, "", with([](Settings& s) { s.dither_size = 0; })},
    {"dither_last_one_wins", {"picture", "/D4", "/d2"}, 0, "", with([](Settings& s) {
         s.dither_size = 2;
     })},
    {"dither_largest_16_bit", {"picture", "/D32767"}, 0, "", with([](Settings& s) {
         s.dither_size = 32767;
     })},
    // A number too large for 16 bits matches no dither size.
    {"dither_beyond_16_bits", {"picture", "/D32768"}, 0, "", with([](Settings& s) {
         // Stored as it is, 32768 would wrap to -32768 in an int16_t; 0 is expected instead. In
         // the next case that 0 also replaces the 4 set by the earlier switch.
         s.dither_size = 0;
     })},
    {"dither_far_beyond",
     {"picture", "/D4", "/D99999999999999999999999"},
     0,
     "",
     with([](Settings& s) { s.dither_size = 0; })},
};

class CommandLine : public testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, GivesTheExitCodeTheTextAndTheSettings) {
    const CommandLineCase& c = GetParam();
    ScratchDir dir;
    test_support::write_file(dir.file("picture.gif"), small_picture());
    // A directory that does carry the .gif name, so the directory case cannot pass merely because
    // nothing of that name exists.
    ASSERT_EQ(mkdir(dir.file("folder.gif").c_str(), 0700), 0);
    // Declared before the session, which holds a pointer to it: locals are destroyed in reverse
    // order, so the session goes first.
    FaultFileSystem files;
    PlaxSession session(&files);

    EXPECT_EQ(session.run(c.arguments), c.exit_code);
    // An empty expected text skips the comparison for successful runs alone; a failing case with
    // no text would still be compared.
    if (!c.out.empty() || c.exit_code != 0) {
        EXPECT_EQ(session.out(), c.out);
    }
    // Read after the run has ended, so the run has to leave its settings in place; resetting them
    // is left to the start of the next one.
    EXPECT_EQ(plax::settings.dither_size, c.settings.dither_size);
    EXPECT_EQ(plax::settings.use_interlace, c.settings.use_interlace);
    EXPECT_EQ(plax::settings.color_monitor, c.settings.color_monitor);
    EXPECT_EQ(plax::settings.info_only, c.settings.info_only);
    EXPECT_EQ(plax::settings.quick, c.settings.quick);
    EXPECT_EQ(plax::settings.single_plane, c.settings.single_plane);
    // Checked for successes and failures alike: whichever way the run ends, no handle stays open
    // and no spill file stays on the disk.
    EXPECT_TRUE(files.still_open().empty());
    EXPECT_FALSE(test_support::file_exists(dir.file("raster.tmp")));
    if (c.exit_code != 0) {
        EXPECT_EQ(files.creates, 0) << "no spill file before the switches";
    }
}

INSTANTIATE_TEST_SUITE_P(Run, CommandLine, testing::ValuesIn(COMMAND_LINE_CASES),
                         [](const testing::TestParamInfo<CommandLineCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(Run, DisplayModeRingsTheBellResetsTheConsoleAndTellsTheTime) {
    ScratchDir dir;
    test_support::write_file(dir.file("picture.gif"), small_picture());
    FaultFileSystem files;
    PlaxSession session(&files);
    ASSERT_EQ(session.run({"picture"}), 0);

    const std::string& out = session.out();
    // Four characters: newline, bell, escape and z. The hex escape stops before the z, which is
    // not a hex digit.
    EXPECT_EQ(out.substr(0, 4), "\n\a\x1Bz");
    // The measured time is put into the expected text, so the comparison does not depend on how
    // fast the machine is.
    EXPECT_EQ(out.substr(4), "picture.gif:  " + std::to_string(plax::decode_seconds) +
                                 " seconds to decode.\n" + BANNER);
    EXPECT_GE(plax::decode_seconds, 0);
    EXPECT_LE(plax::decode_seconds, 1);
    // The file is opened first, the spill file created before decoding reads
    // the picture, the picture closed before the spill file goes.
    EXPECT_EQ(files.events, (std::vector<std::string>{"open picture.gif", "create raster.tmp",
                                                      "close picture.gif", "close raster.tmp",
                                                      "remove raster.tmp"}));
    // Reads are counted apart from the events, which is why the exact list above can leave them
    // out.
    EXPECT_GT(files.reads, 0);
}

TEST(Run, ReportModeClosesAndRemovesTheSpillFileToo) {
    ScratchDir dir;
    test_support::write_file(dir.file("picture.gif"), small_picture());
    FaultFileSystem files;
    PlaxSession session(&files);
    ASSERT_EQ(session.run({"picture", "/?"}), 0);
    EXPECT_EQ(session.out(), REPORT + BANNER);
    // The same five steps as a display run: report mode changes what is printed, not what is
    // opened and cleaned up.
    EXPECT_EQ(files.events, (std::vector<std::string>{"open picture.gif", "create raster.tmp",
                                                      "close picture.gif", "close raster.tmp",
                                                      "remove raster.tmp"}));
}

TEST(Run, ANameLongerThanTheOldLimitWorks) {
    ScratchDir dir;
    // The length is split between a folder and a file because common file systems limit one name
    // component to 255 bytes. Together they make 200 + 1 + 150 = 351 characters before the
    // extension.
    std::string folder(200, 'f');
    ASSERT_EQ(mkdir(dir.file(folder).c_str(), 0700), 0);
    std::string name = folder + "/" + std::string(150, 'p');
    test_support::write_file(dir.file(name + ".gif"), small_picture());
    PlaxSession session;
    ASSERT_EQ(session.run({name, "/?"}), 0);
    EXPECT_EQ(session.out(), REPORT + BANNER);
}

TEST(Run, ANameTooLongForTheBufferIsABadFileAndNothingIsOpened) {
    ScratchDir dir;
    FaultFileSystem files;
    PlaxSession session(&files);
    // The lengths lie on both sides of the limit, with one far beyond it; the extension still has
    // to be added to each of them.
    for (size_t length : {4095u, 4096u, 100000u}) {
        SCOPED_TRACE(length);
        std::string name(length, 'n');
        // The three runs share one file system object, so the events of the previous length have
        // to go first.
        files.events.clear();
        EXPECT_EQ(session.run({name, "/?"}), plax::EXIT_BAD_FILE);
        EXPECT_EQ(session.out(), "bad file : " + name + ".gif \n");
        // At 4095 an attempt to open the file is allowed, so the events are not checked there;
        // from 4096 on there must be none.
        if (length > 4095) {
            EXPECT_TRUE(files.events.empty());
        }
    }
}

TEST(Run, NoMemoryForTheInputBufferEndsWithExitCode3AndLeavesNothingBehind) {
    ScratchDir dir;
    test_support::write_file(dir.file("picture.gif"), small_picture());
    FaultFileSystem files;
    PlaxSession session(&files);
    // Too small for the input buffer, the allocation this test wants to fail. It is set before the
    // run, so it has to survive the run's own start.
    plax::set_heap_budget(8000);
    EXPECT_EQ(session.run({"picture"}), plax::EXIT_OUT_OF_MEMORY);
    EXPECT_EQ(session.out(), "not enough memory for the input buffer\n");
    EXPECT_TRUE(files.still_open().empty());
    EXPECT_FALSE(test_support::file_exists(dir.file("raster.tmp")));
    // The handle must be forgotten as well as closed, or later code could use a number that no
    // longer belongs to the picture.
    EXPECT_EQ(plax::input_buffer.fd, -1);
}

TEST(Run, EachRunStartsFromProgramStartState) {
    ScratchDir dir;
    test_support::write_file(dir.file("picture.gif"), small_picture());
    PlaxSession session;
    // Moves two settings off their defaults; the second run names neither, so finding both at 1
    // again shows that nothing was carried over.
    ASSERT_EQ(session.run({"picture", "/D8", "/M", "/?"}), 0);
    ASSERT_EQ(session.run({"picture", "/?"}), 0);
    EXPECT_EQ(plax::settings.dither_size, 1);
    EXPECT_EQ(plax::settings.color_monitor, 1);
    // One report, not two: the session's output covers the latest run.
    EXPECT_EQ(session.out(), REPORT + BANNER);
}

// ---- The one list of resets ---------------------------------------------------

// A module's reset that the list lacks would leave its state to the next run.
TEST(ProgramState, EveryResetAPlaxHeaderDeclaresIsInTheOneList) {
    std::set<std::string> listed;
    for (size_t i = 0; i < plax::state_reset_count; ++i) {
        ASSERT_NE(plax::state_resets[i].reset, nullptr) << plax::state_resets[i].name;
        // insert gives false in second for a name already in the set, which is how a duplicate
        // entry shows up.
        EXPECT_TRUE(listed.insert(plax::state_resets[i].name).second)
            << plax::state_resets[i].name << " is listed twice";
    }
    // Matches a declaration with empty parentheses, such as "void reset_settings();", and captures
    // the name. A reset that takes parameters or is defined inline in the header is not found.
    const std::regex declaration(R"(\bvoid\s+(reset_\w+)\s*\(\s*\)\s*;)");
    size_t declared = 0;
    // A new source directory has to be added here, or its resets go unchecked. Headers in
    // subdirectories are not visited either.
    for (const char* layer : {"app", "display", "gif", "platform", "records", "store"}) {
        for (const auto& entry :
             std::filesystem::directory_iterator(std::string(PLAX_SOURCE_DIR) + "/" + layer)) {
            if (entry.path().extension() != ".h") continue;
            std::ifstream in(entry.path());
            // The extra parentheses around the first argument keep this from being parsed as a
            // function declaration.
            const std::string text((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
            for (std::sregex_iterator it(text.begin(), text.end(), declaration), end; it != end;
                 ++it) {
                const std::string name = (*it)[1];
                // This one resets the whole program rather than one module, so it is neither
                // looked up nor counted.
                if (name == "reset_program_state") continue;
                ++declared;
                EXPECT_TRUE(listed.count(name))
                    << name << " (" << entry.path().string() << ") is not in plax::state_resets";
            }
        }
    }
    // Guards against an empty success: if the pattern or the paths stopped matching, the loop
    // would find nothing to complain about.
    EXPECT_GE(declared, 10u);
}

TEST(ProgramState, TheResetsTakeARunsStateBackToProgramStart) {
    ScratchDir dir;
    test_support::write_file(dir.file("picture.gif"), small_picture());
    PlaxSession session;
    ASSERT_EQ(session.run({"picture", "/D8", "/M", "/?"}), 0);
    // Makes sure the run left something behind, so that the empty name after the reset proves
    // something.
    ASSERT_NE(plax::file_name[0], '\0');
    plax::reset_program_state();
    EXPECT_EQ(plax::file_name[0], '\0');
    EXPECT_EQ(plax::settings.dither_size, 1);
    EXPECT_EQ(plax::settings.color_monitor, 1);
    EXPECT_EQ(plax::screen_descriptor.width, 0);
    // A screen 8 wide gives rows of 320 bytes by line_length_for, so the 640 of program start can
    // be told from what the run left.
    EXPECT_EQ(plax::line_length, plax::LINE_LENGTH_AT_START);
}

}  // namespace

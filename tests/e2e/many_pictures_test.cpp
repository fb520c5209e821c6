// build/z100 and build/plax with several pictures, as a user runs them: each
// picture's run is exactly its single run (standard output, planes, trace),
// whether it ends on Escape, on the slideshow's time or on a paging key typed
// on the terminal; today's command lines keep their outcome; outputs go into
// folders and never over a picture.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/program_runs.h"
#include "tests/support/pty.h"
#include "tests/support/test_support.h"

namespace {

using test_support::CommandResult;
using test_support::ScratchDir;
using Args = std::vector<std::string>;
using program_runs::plax;
using program_runs::z100;

gif_writer::ColorTable eight_colours() {
    gif_writer::ColorTable table;
    for (int i = 0; i < 8; ++i)
        table.colors.push_back({static_cast<uint8_t>(i & 2 ? 255 : 0),
                                static_cast<uint8_t>(i & 1 ? 255 : 0),
                                static_cast<uint8_t>(i & 4 ? 255 : 0)});
    return table;
}

// A folder "show" of three pictures that leave different planes behind: a
// large one first (which fills most of the screen), then a small one and a
// mid-sized interlaced one, so that a leftover of one run would show in the
// next.
struct Show {
    Show() {
        std::filesystem::create_directories(dir.file("show"));
        test_support::write_file(
            dir.file("show/1-large.gif"),
            test_support::single_image_picture(600, 400, eight_colours(),
                                               [](int x, int y) { return (x / 40 + y / 25) % 8; }));
        test_support::write_file(
            dir.file("show/2-small.gif"),
            test_support::single_image_picture(16, 8, eight_colours(),
                                               [](int x, int y) { return (x + y) % 8; }));
        test_support::write_file(
            dir.file("show/10-mid.GIF"),
            test_support::single_image_picture(
                200, 120, eight_colours(), [](int x, int y) { return (x * y / 64) % 8; }, true));
    }
    ScratchDir dir;
    const std::vector<std::string> names = {"1-large", "2-small", "10-mid"};  // natural order
};

struct SingleRun {
    std::string out;
    std::vector<uint8_t> planes;
    std::vector<uint8_t> trace;
};

SingleRun single_run(const Show& show, const std::string& name, const Args& before,
                     const Args& switches) {
    Args args = before;
    args.insert(args.end(), {"--planes", show.dir.file("single.planes"), "--trace",
                             show.dir.file("single.trace"), "--", "show/" + name});
    args.insert(args.end(), switches.begin(), switches.end());
    CommandResult result = z100(args);
    EXPECT_EQ(result.exit_code, 0) << name << result.err;
    return SingleRun{test_support::without_decoding_time(result.out),
                     test_support::read_file(show.dir.file("single.planes")),
                     test_support::read_file(show.dir.file("single.trace"))};
}

// Each picture's standard output, planes and trace from a run of the whole
// folder, against its single run with the same keys.
void expect_as_single_runs(const Show& show, const Args& options, const Args& single_options,
                           const Args& switches) {
    Args args = options;
    args.insert(args.end(), {"--planes", "out/", "--trace", "out/", "--", "show"});
    args.insert(args.end(), switches.begin(), switches.end());
    CommandResult whole = z100(args);
    ASSERT_EQ(whole.exit_code, 0) << whole.err;
    std::string outs;
    for (const std::string& name : show.names) {
        SCOPED_TRACE(name);
        SingleRun single = single_run(show, name, single_options, switches);
        outs += single.out;
        EXPECT_TRUE(test_support::read_file(show.dir.file("out/" + name + ".planes")) ==
                    single.planes);
        EXPECT_TRUE(test_support::read_file(show.dir.file("out/" + name + ".trace")) ==
                    single.trace);
    }
    EXPECT_EQ(test_support::without_decoding_time(whole.out), outs);
    EXPECT_FALSE(test_support::file_exists(show.dir.file("raster.tmp")));
}

TEST(ManyPictures, EachRunOfAFolderIsItsSingleRun) {
    Show show;
    // Keys start again for each picture: each is drawn at 1, then redrawn at 8.
    expect_as_single_runs(show, {"--keys", "3\\r"}, {"--keys", "3\\r"}, {"/M"});
    // With a heap so small that rows spill, and in the 240-line mode.
    expect_as_single_runs(show, {"--keys=", "--heap", "12000"}, {"--keys=", "--heap", "12000"},
                          {"/I"});
}

TEST(ManyPictures, ASlideshowEndsEachRunByItselfAsEscapeWould) {
    Show show;
    // No keys at all: each picture stays its time, then Escape.
    expect_as_single_runs(show, {"--headless", "--slideshow", "0.1"}, {"--keys="}, {"/D4"});
    // Scripted keys first; the slideshow's Escape once they are used up.
    expect_as_single_runs(show, {"--keys", "6\\r", "--slideshow", "0.1"}, {"--keys", "6\\r"}, {});
}

TEST(ManyPictures, TodaysCommandLinesKeepTheirOutcome) {
    ScratchDir dir;
    program_runs::write_picture(dir.file("pic.gif"));
    std::filesystem::create_directories(dir.file("empty"));
    const std::string usage = test_support::BANNER + " \nPLAX fname [options]\n";
    const std::string shown = "\n\a\x1bzpic.gif:  N seconds to decode.\n" + test_support::BANNER;
    struct Case {
        Args args;
        int exit_code;
        std::string out;  // how it begins, the decoding time blanked
    };
    for (const Case& c : std::vector<Case>{
             {{}, 1, usage},
             {{"/?"}, 1, usage},
             {{"/D8"}, 1, usage},
             {{"pic", "/"}, 1, usage},
             {{"pic", "/Z"}, 1, usage},
             {{"nofile"}, 2, "bad file : nofile.gif \n"},
             {{"nofile", "pic"}, 2, "bad file : nofile.gif \n"},
             {{"/D8", "pic"}, 1, usage},
             // Words after the first that names no picture are PLAX's.
             {{"pic", "other", "/?"}, 0, shown},
             {{"pic", "/D8", "pic"}, 0, shown},
             {{"empty"}, 2, "bad file : empty.gif \n"},
         }) {
        std::string line;
        for (const std::string& arg : c.args) line += arg + " ";
        SCOPED_TRACE(line);
        CommandResult result = plax(c.args);  // no terminal: Escape at once
        EXPECT_EQ(result.exit_code, c.exit_code);
        std::string out = test_support::without_decoding_time(result.out);
        EXPECT_TRUE(out.starts_with(c.out)) << out;
    }
}

TEST(ManyPictures, OutputsGoIntoFoldersNamedAfterThePictures) {
    ScratchDir dir;
    std::filesystem::create_directories(dir.file("other"));
    program_runs::write_picture(dir.file("pic.gif"));
    program_runs::write_picture(dir.file("other/PIC.gif"));
    program_runs::write_picture(dir.file("b.gif"));
    CommandResult result = z100({"--keys=", "--screenshot", "shots/", "--planes", "shots", "--",
                                 "pic", "other/PIC", "b", "pic"});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    for (const char* made : {"pic.png", "PIC-2.png", "b.png", "pic-3.png", "pic.planes",
                             "PIC-2.planes", "b.planes", "pic-3.planes"})
        EXPECT_TRUE(test_support::file_exists(dir.file(std::string("shots/") + made))) << made;
    // Each renamed output is said once.
    EXPECT_NE(result.err.find("PIC-2"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("pic-3"), std::string::npos) << result.err;
}

TEST(ManyPictures, OutputsThatCannotBeWrittenAsAskedAreRefusedBeforeAnyRun) {
    ScratchDir dir;
    program_runs::write_picture(dir.file("a.gif"));
    program_runs::write_picture(dir.file("b.gif"));
    program_runs::write_picture(dir.file("a-recording.gif"));
    const std::vector<uint8_t> a_before = test_support::read_file(dir.file("a.gif"));
    for (const Args& args : std::vector<Args>{
             {"--screenshot", "shot.png", "--", "a", "b"},
             {"--trace", "t.txt", "--", "a", "a"},
             {"--record", "r.gif", "--", "a", "b"},
             {"--screenshot", "a.gif", "--", "a"},
             {"--record", "a.gif", "--", "b", "a"},
             {"--record", "./", "--", "a-recording", "a"},
         }) {
        std::string line;
        for (const std::string& arg : args) line += arg + " ";
        SCOPED_TRACE(line);
        Args with = {"--keys="};
        with.insert(with.end(), args.begin(), args.end());
        CommandResult result = z100(with);
        EXPECT_EQ(result.exit_code, 64);
        EXPECT_EQ(result.out, "") << "a run started";
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
    EXPECT_TRUE(test_support::read_file(dir.file("a.gif")) == a_before);
}

// The paging keys typed on a terminal: Page Down, End, Left, then Escapes.
TEST(ManyPictures, PagingKeysTypedOnTheTerminalChooseThePicture) {
    Show show;
    test_support::OnTerminal terminal(test_support::z100_program(), {"--", "show"});
    ASSERT_TRUE(terminal.started());
    size_t bells = 0;
    for (const char* typed : {"\x1b[6~", "\x1b[F", "\x1b[D", "\x1b", "\x1b"}) {
        SCOPED_TRACE(typed + 1);
        ASSERT_TRUE(terminal.wait_for_bells(++bells)) << terminal.shown;
        terminal.type(typed);
    }
    int status = terminal.wait_end();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The pictures shown, in turn, by the names PLAX printed at their ends.
    std::string order;
    for (size_t at = 0; (at = terminal.shown.find(".gif:", at)) != std::string::npos; ++at) {
        size_t start = terminal.shown.rfind('z', at) + 1;
        order += terminal.shown.substr(start, at - start) + " ";
    }
    EXPECT_EQ(order, "1-large 2-small 10-mid 2-small 10-mid ");
    test_support::expect_same_modes(terminal.now(), terminal.before());
    EXPECT_EQ(terminal.unread_input(), 0);
}

}  // namespace

// build/plax and build/z100 with and without a display: what the window shows
// against the headless screenshot of the same run, keys typed into it,
// closing it, paging through a folder in it, the note when there is no
// display, and the terminal given back however a run without a window ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/pictures.h"
#include "tests/support/pty.h"
#include "tests/support/screen_compare.h"
#include "tests/support/test_support.h"
#include "tests/support/x_client.h"
#include "tests/support/xvfb.h"
#include "tools/gif_writer.h"

namespace {

using test_support::CommandResult;
using xvfb_support::Image;

// The three escaped bytes are a UTF-8 dash. A run on a single picture has no count in its title,
// unlike the "(1 of 3)" that a folder run shows.
const char TITLE[] = "PLAX on Z-100 \xE2\x80\x94 pic.gif";

// 320 x 240 of smooth colour: shown doubled on a 480-line screen, and
// visibly different once dithered.
void write_picture(const std::string& path) {
    gif_writer::ColorTable table;
    // Entry i holds i, 255 - i and 5i modulo 256, so entry 100 is 100, 155, 244. Neighbouring
    // entries stay close except where the third value wraps.
    for (int i = 0; i < 256; ++i) {
        table.colors.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                                static_cast<uint8_t>((i * 5) & 255)});
    }
    // Eight bits is the GIF code size for pixels that index a table of 256 colours.
    gif_writer::Image image{.width = 320, .height = 240, .min_code_size = 8};
    // The index climbs along the diagonal. x + y is at most 319 + 239 = 558, so dividing by 558
    // makes the last pixel exactly 255 and keeps each index inside the table.
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            image.pixels.push_back(static_cast<uint8_t>((x + y) * 255 / 558));
    gif_writer::Gif gif{.width = 320, .height = 240, .global_table = table};
    gif.blocks.push_back(image);
    test_support::write_file(path, gif_writer::encode(gif));
}

// The arguments are taken by value, so putting the program's path in front leaves the caller's
// list unchanged.
CommandResult z100(std::vector<std::string> args) {
    args.insert(args.begin(), test_support::z100_program());
    return test_support::run_command(args, 120);
}

// What the headless run with these keys leaves on the screen.
Image headless_screen(const test_support::ScratchDir& dir, const std::string& keys,
                      const std::vector<std::string>& plax_args) {
    // What precedes "--" is for z100 and what follows is for plax. Keys travel as text: the
    // callers' "3\\r" arrives as the characters 3, backslash and r, standing for 3 and Enter.
    std::vector<std::string> args = {
        "--headless", "--keys", keys, "--screenshot", dir.file("headless.png"), "--"};
    args.insert(args.end(), plax_args.begin(), plax_args.end());
    CommandResult result = z100(args);
    // This has to be EXPECT and not ASSERT, because a googletest ASSERT returns without a value
    // and so cannot stand in a function that returns an Image.
    EXPECT_EQ(result.exit_code, 0) << result.err;
    // The picture is returned as pixels in memory, so a later call in the same folder may
    // overwrite headless.png without disturbing an earlier result.
    return xvfb_support::read_png(dir.file("headless.png"));
}

// Waits, within a generous bound, for something a running program will do.
bool eventually(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The condition is tried before the clock is looked at, so one that already holds returns at
    // once. It runs again about every 20 ms, so it must bear repeating; one that blocks can
    // outlast the bound, which is checked only between tries.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A program running beside the test, its output into files; killed if the
// test ends before it does.
test_support::ChildOptions beside_the_test(const std::vector<std::string>& argv,
                                           const std::string& out, const std::string& err) {
    // Because the output goes to files, a test can read it with text_of while the program is still
    // running, as the folder test does after each saved screen.
    return {.argv = argv, .cpu_limit_seconds = 0, .output_file = out, .error_file = err};
}

std::string text_of(const std::string& path) {
    std::vector<uint8_t> bytes = test_support::read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

// ---- With a display -----------------------------------------------------------

TEST(PlaxInAWindow, DrawsThePictureRedrawsItOnKeysTypedThereAndClosesAsEscape) {
    // The server comes first because all that follows needs its display. Locals are destroyed in
    // reverse order, so the running program goes before the X connection, the scratch folder and
    // the server it depends on.
    xvfb_support::Xvfb server;
    SKIP_WITHOUT_XVFB(server);
    test_support::ScratchDir dir;
    write_picture(dir.file("pic.gif"));
    // Both reference screens are made before the windowed run starts, so the headless runs do not
    // share the folder's files with it. The picture is named without its folder or its .gif
    // ending.
    Image decoded = headless_screen(dir, "", {"pic"});
    Image dithered = headless_screen(dir, "3\\r", {"pic"});
    // If the two were equal, the check after typing 3 and Enter would pass even when the keys did
    // nothing.
    ASSERT_NE(decoded, dithered) << "the fixture must change when dithered";

    xvfb_support::XClient x;
    ASSERT_TRUE(x.connected());
    test_support::Child plax(beside_the_test({test_support::plax_program(), "pic"},
                                             dir.file("out.txt"), dir.file("err.txt")));
    unsigned long window = 0;
    // The wait also stops when the program ends, so a failed start is reported by the next line,
    // with its error output, instead of after the full minute. The window stays 0 in that case.
    ASSERT_TRUE(eventually([&] { return (window = x.find_window(TITLE)) != 0 || plax.ended(); }));
    ASSERT_NE(window, 0u) << "no window titled " << TITLE << "; " << text_of(dir.file("err.txt"));

    std::string why;
    // The lambda keeps the latest difference in why, and an empty string means a match. The
    // message is put together only after the wait has failed, so it tells of the last capture.
    EXPECT_TRUE(eventually([&] {
        return (why = xvfb_support::differs_from_stretched(x.capture(window), decoded)).empty();
    })) << "the decoded picture: "
        << why;
    EXPECT_TRUE(test_support::file_exists(dir.file("raster.tmp")));  // it is waiting for keys

    // The keys are sent only once the undithered picture has been seen, so the later match with
    // the dithered one must come from a redraw.
    x.type(window, "3");
    x.type(window, "Return");
    EXPECT_TRUE(eventually([&] {
        return (why = xvfb_support::differs_from_stretched(x.capture(window), dithered)).empty();
    })) << "after 3 and Enter: "
        << why;

    x.ask_to_close(window);
    ASSERT_TRUE(eventually([&] { return plax.ended(); }));
    // WEXITSTATUS has a meaning only for a process that exited by itself, so that is settled
    // first. A close request must end the run normally with 0, not kill it.
    ASSERT_TRUE(WIFEXITED(plax.status()));
    EXPECT_EQ(WEXITSTATUS(plax.status()), 0);
    EXPECT_NE(text_of(dir.file("out.txt")).find("seconds to decode"), std::string::npos);
    EXPECT_EQ(text_of(dir.file("err.txt")), "");
    // The file was there while the program waited for keys, so its absence now shows that closing
    // the window cleans up as well.
    EXPECT_FALSE(test_support::file_exists(dir.file("raster.tmp")));
}

// One row of the table below. The width must be a multiple of 640, because the test derives the
// zoom from it: 1280 / 640 is 2.
struct WindowedRun {
    const char* name;
    std::vector<std::string> launcher;  // options before the picture
    std::vector<std::string> plax;
    unsigned width;  // of the window
};

TEST(Z100InAWindow, ShowsWhatTheHeadlessScreenshotShowsStretchedToFourByThree) {
    xvfb_support::Xvfb server;
    SKIP_WITHOUT_XVFB(server);
    test_support::ScratchDir dir;
    write_picture(dir.file("pic.gif"));
    // The rows with no scale expect zoom 2: on a screen of 1280 x 1024, a 640 x 480 picture
    // doubled is 1280 x 960 and still fits, while tripled it would be 1920 wide.
    const WindowedRun runs[] = {
        {"480 lines, zoom that fits", {}, {"pic"}, 1280},
        {"480 lines, --scale 1", {"--scale", "1"}, {"pic"}, 640},
        {"400 lines stretched", {"--config", "0A"}, {"pic", "/D4"}, 1280},
        {"240 lines stretched", {"--scale=1"}, {"pic", "/I"}, 640},
        {"monochrome display", {"--config", "1B"}, {"pic"}, 1280},
        {"grey monitor", {"--monitor", "mono", "--scale", "2"}, {"pic", "/M"}, 1280},
    };
    for (const WindowedRun& run : runs) {
        SCOPED_TRACE(run.name);
        // Each row runs three times with the same launcher options, keys and plax arguments. Only
        // the way of capturing differs, so a mismatch can be laid to the window or the stretching.
        std::vector<std::string> headless = run.launcher;
        headless.insert(headless.end(), {"--headless", "--keys", "3\\r", "--screenshot",
                                         dir.file("shot.png"), "--"});
        headless.insert(headless.end(), run.plax.begin(), run.plax.end());
        std::vector<std::string> windowed = run.launcher;
        windowed.insert(windowed.end(), {"--window", "--keys", "3\\r", "--window-dump",
                                         dir.file("dump.png"), "--"});
        windowed.insert(windowed.end(), run.plax.begin(), run.plax.end());

        // This third run differs from the first only in asking for the 4:3 shape, which allows an
        // exact comparison with the window's own pixels.
        std::vector<std::string> four_by_three = run.launcher;
        four_by_three.insert(four_by_three.end(), {"--headless", "--keys", "3\\r", "--aspect=4:3",
                                                   "--screenshot", dir.file("shot43.png"), "--"});
        four_by_three.insert(four_by_three.end(), run.plax.begin(), run.plax.end());

        CommandResult shot = z100(headless);
        CommandResult shot43 = z100(four_by_three);
        CommandResult dump = z100(windowed);
        // A failed run ends the whole test here, so the comparisons below do not read a picture
        // that was not written.
        ASSERT_EQ(shot43.exit_code, 0) << shot43.err;
        ASSERT_EQ(shot.exit_code, 0) << shot.err;
        ASSERT_EQ(dump.exit_code, 0) << dump.err;
        // The time taken to decode varies from run to run and is removed before comparing; the
        // rest of the output must agree.
        EXPECT_EQ(test_support::without_decoding_time(dump.out),
                  test_support::without_decoding_time(shot.out));  // the same run
        EXPECT_EQ(dump.err, "");
        // The dump is checked twice: against the native screenshot, with the stretching left to
        // the comparison, and against the 4:3 screenshot, enlarged by a whole factor and matched
        // exactly.
        Image shown = xvfb_support::read_png(dir.file("dump.png"));
        EXPECT_EQ(shown.width, run.width);
        EXPECT_EQ(
            xvfb_support::differs_from_stretched(shown, xvfb_support::read_png(dir.file("shot.png"))),
            "");
        // The 4:3 screenshot is what the window shows, pixel for pixel at zoom 1.
        EXPECT_TRUE(shown == xvfb_support::zoomed(xvfb_support::read_png(dir.file("shot43.png")),
                                                 run.width / 640))
            << "the window against the 4:3 screenshot";
        EXPECT_FALSE(test_support::file_exists(dir.file("raster.tmp")));
    }
}

TEST(Z100InAWindow, F9SwapsTheMonitorAndF11AndAltEnterFillTheScreenWithTheFourByThreePicture) {
    xvfb_support::Xvfb server;
    SKIP_WITHOUT_XVFB(server);
    // Filling the screen is something a window asks of a window manager, and the bare X server has
    // none. The manager needs the display, so it is started after the server.
    xvfb_support::WindowManager manager;
    if (!manager.running()) GTEST_SKIP() << manager.why_not();
    test_support::ScratchDir dir;
    write_picture(dir.file("pic.gif"));
    // What the monitor shows at the end: the undithered picture (3 is typed,
    // and no Enter ever comes), in grey.
    CommandResult grey_run = z100({"--headless", "--keys=", "--monitor=mono", "--aspect=4:3",
                                   "--screenshot", dir.file("grey.png"), "--", "pic"});
    ASSERT_EQ(grey_run.exit_code, 0) << grey_run.err;
    Image grey = xvfb_support::read_png(dir.file("grey.png"));
    // This one is the native screen, which is what differs_from_stretched takes as its second
    // argument.
    Image colour = headless_screen(dir, "", {"pic"});

    xvfb_support::XClient x;
    ASSERT_TRUE(x.connected());
    // No --keys is given, so the keys come from the window. The screenshot and the window dump are
    // both read after the run has ended.
    test_support::Child z100_run(beside_the_test(
        {test_support::z100_program(), "--window", "--scale=1", "--aspect=4:3", "--screenshot",
         dir.file("shot.png"), "--window-dump", dir.file("dump.png"), "--", "pic"},
        dir.file("out.txt"), dir.file("err.txt")));
    unsigned long window = 0;
    ASSERT_TRUE(
        eventually([&] { return (window = x.find_window(TITLE)) != 0 || z100_run.ended(); }));
    ASSERT_NE(window, 0u) << "no window titled " << TITLE << "; " << text_of(dir.file("err.txt"));
    std::string why;
    // F9 must wait for the colour picture. Otherwise a window that was grey from the start would
    // pass the check that follows.
    ASSERT_TRUE(eventually([&] {
        return (why = xvfb_support::differs_from_stretched(x.capture(window), colour)).empty();
    })) << why;

    x.type(window, "F9");
    EXPECT_TRUE(eventually([&] { return x.capture(window) == grey; })) << "grey after F9";
    // The 3 is left pending without an Enter. Should Alt+Enter pass its Enter on to the program,
    // the picture would be dithered and the comparisons with grey would fail.
    x.type(window, "3");
    const std::pair<unsigned, unsigned> whole{1280, 1024}, windowed{640, 480};
    // At 4:3 a width of 1280 gives a height of 960, twice the grey reference each way. That leaves
    // 64 of the 1024 rows to be black.
    const z100::Rect letterbox = z100::picture_rect(1280, 1024);
    // The steps go full screen, back to the window and full screen again, so both keys are seen to
    // enter and F11 to leave. The last step leaves the window full for the checks after the run.
    const struct {
        const char* key;
        bool alt;
        std::pair<unsigned, unsigned> size;
    } toggles[] = {{"Return", true, whole}, {"F11", false, windowed}, {"F11", false, whole}};
    for (const auto& toggle : toggles) {
        SCOPED_TRACE(toggle.key);
        x.type(window, toggle.key, toggle.alt);
        EXPECT_TRUE(eventually([&] { return x.size(window) == toggle.size; }))
            << x.size(window).first << " x " << x.size(window).second;
        Image shown;
        EXPECT_TRUE(eventually([&] {
            shown = x.capture(window);
            // In the window the capture must equal the reference exactly. On the full screen the
            // size is tested before cropping, since the rectangle only suits a 1280 x 1024 capture
            // and the window may still be changing.
            if (toggle.size == windowed) return shown == grey;
            return shown.width == 1280 && shown.height == 1024 &&
                   xvfb_support::cropped(shown, letterbox) == xvfb_support::zoomed(grey, 2) &&
                   xvfb_support::black_around(shown, letterbox);
        })) << "the picture at 4:3, black around it";
    }

    x.type(window, "Escape");  // ends the run with the window still filling the screen
    ASSERT_TRUE(eventually([&] { return z100_run.ended(); }));
    ASSERT_TRUE(WIFEXITED(z100_run.status()));
    EXPECT_EQ(WEXITSTATUS(z100_run.status()), 0);
    // The comparison is with the whole error output, so it also shows that F9 acted once and that
    // the other keys reported nothing.
    EXPECT_EQ(text_of(dir.file("err.txt")), "z100: the monitor is now monochrome\n");
    // The screenshot shows what the monitor shows, undithered: Alt+Enter sent
    // no Enter after the 3.
    EXPECT_EQ(xvfb_support::read_png(dir.file("shot.png")), grey);
    // The screenshot stays at 640 x 480 whatever the window does, while the dump is the window
    // itself, with its black border.
    Image dump = xvfb_support::read_png(dir.file("dump.png"));
    ASSERT_EQ(dump.width, 1280u) << "the window fills the screen at the end";
    ASSERT_EQ(dump.height, 1024u);
    EXPECT_TRUE(xvfb_support::cropped(dump, letterbox) == xvfb_support::zoomed(grey, 2));
    EXPECT_TRUE(xvfb_support::black_around(dump, letterbox));
}

// The URI a file manager drops for `path`: every byte but the unreserved
// ones and the slashes percent-encoded.
std::string file_uri(const std::string& path) {
    std::string uri = "file://";
    // The bytes are read as unsigned because isalnum is undefined for negative values, which bytes
    // above 127 would be where char is signed.
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::strchr("/-._~", c) != nullptr) {
            uri += static_cast<char>(c);
        } else {
            // Room for the percent sign, two hex digits and the terminating null; a space becomes
            // %20.
            char code[4];
            std::snprintf(code, sizeof code, "%%%02X", c);
            uri += code;
        }
    }
    return uri;
}

TEST(Z100InAWindow, PagesThroughAFolderByItsKeysAndADropTheTitleFollowingAndEachShotItsOwnRun) {
    xvfb_support::Xvfb server;
    SKIP_WITHOUT_XVFB(server);
    test_support::ScratchDir dir;
    // Three pictures that leave different planes behind (a leftover of one
    // run would show in the next), in natural order, and one more to drop,
    // from a folder whose name a URI must encode.
    gif_writer::ColorTable colours;
    // Entry i takes its three values from bits 1, 0 and 2 of i, each fully on or off: entry 6 is
    // 255, 0, 255.
    for (int i = 0; i < 8; ++i)
        colours.colors.push_back({static_cast<uint8_t>(i & 2 ? 255 : 0),
                                  static_cast<uint8_t>(i & 1 ? 255 : 0),
                                  static_cast<uint8_t>(i & 4 ? 255 : 0)});
    std::filesystem::create_directories(dir.file("show"));
    std::filesystem::create_directories(dir.file("to drop"));
    // Sorted as plain text, 10-mid would come before 2-small, so the expected order shows that the
    // numbers are compared as numbers. The picture to drop uses indexes 1 to 7 only: at x = 35, y
    // = 20 it is 3 * 20 / 10 % 7 + 1 = 7.
    const struct {
        std::string path;
        uint16_t width, height;
        std::function<int(int, int)> index;
    } pictures[] = {
        {"show/1-large", 600, 400, [](int x, int y) { return (x / 40 + y / 25) % 8; }},
        {"show/2-small", 16, 8, [](int x, int y) { return (x + y) % 8; }},
        {"show/10-mid", 200, 120, [](int x, int y) { return (x * y / 64) % 8; }},
        {"to drop/extra", 100, 60, [](int x, int y) { return (x / 10 * y / 10) % 7 + 1; }},
    };
    std::map<std::string, Image> single;  // each picture's single run's screen
    // Each picture is first run alone. A page in the folder run must match that screen exactly, so
    // whatever an earlier picture left behind would show up as a difference.
    for (const auto& picture : pictures) {
        test_support::write_file(dir.file(picture.path + ".gif"),
                                 test_support::single_image_picture(picture.width, picture.height,
                                                                    colours, picture.index));
        CommandResult run = z100(
            {"--headless", "--keys=", "--screenshot", dir.file("single.png"), "--", picture.path});
        ASSERT_EQ(run.exit_code, 0) << picture.path << ": " << run.err;
        single[picture.path] = xvfb_support::read_png(dir.file("single.png"));
    }

    xvfb_support::XClient x;
    ASSERT_TRUE(x.connected());
    test_support::Child z100_run(
        beside_the_test({test_support::z100_program(), "--window", "--", "show"},
                        dir.file("out.txt"), dir.file("err.txt")));
    // The count is of the pictures in the folder given, without the one to be dropped. The space
    // after the dash also ends the hex escape, which would otherwise swallow the 1.
    const std::string first = "PLAX on Z-100 \xE2\x80\x94 1-large.gif (1 of 3)";
    unsigned long window = 0;
    ASSERT_TRUE(
        eventually([&] { return (window = x.find_window(first)) != 0 || z100_run.ended(); }));
    ASSERT_NE(window, 0u) << "no window titled " << first << "; " << text_of(dir.file("err.txt"));

    // A dropped list of URIs ends its lines with a carriage return and a line feed.
    const std::string drop = file_uri(dir.file("to drop/extra.gif")) + "\r\n";
    // The steps depend on their order. The drop is made at picture 2 of 3, so the new one becomes
    // 3 of 4 and 10-mid moves from 3 to 4. The first step has no key because its picture is
    // already showing.
    const struct {
        const char* done;  // to the picture before
        std::string picture, title;
    } steps[] = {
        {"", "show/1-large", "1-large.gif (1 of 3)"},
        {"Escape", "show/2-small", "2-small.gif (2 of 3)"},
        {"End", "show/10-mid", "10-mid.gif (3 of 3)"},
        {"Prior", "show/2-small", "2-small.gif (2 of 3)"},  // Page Up
        {"drop", "to drop/extra", "extra.gif (3 of 4)"},    // shown next
        {"Next", "show/10-mid", "10-mid.gif (4 of 4)"},     // Page Down
        // The keypad's Home and End, Num Lock off.
        {"KP_Home", "show/1-large", "1-large.gif (1 of 4)"},
        {"KP_End", "show/10-mid", "10-mid.gif (4 of 4)"},
    };
    // This gathers the error output expected so far, one line for each saved screen, and is
    // compared with the whole file each time.
    std::string said;
    int shots = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string("after ") + step.done + ": " + step.title);
        // The key is a plain C string, so it is turned into a std::string to compare the text and
        // not the pointers.
        if (std::string(step.done) == "drop") {
            ASSERT_TRUE(x.drop(window, drop)) << "the window took no drop of " << drop;
        } else if (*step.done != '\0') {
            x.type(window, step.done);
        }
        const std::string title = "PLAX on Z-100 \xE2\x80\x94 " + step.title;
        // The title and the picture are waited for separately, so the test does not depend on
        // which of them changes first.
        EXPECT_TRUE(eventually([&] { return x.title(window) == title; })) << x.title(window);
        std::string why;
        ASSERT_TRUE(eventually([&] {
            return (why = xvfb_support::differs_from_stretched(x.capture(window),
                                                              single[step.picture]))
                .empty();
        })) << why;
        // F12 is pressed only once the right picture is showing, so the saved screen belongs to
        // this step.
        x.type(window, "F12");
        char shot[32];
        // The counter is raised before it is used and is not reset between pictures, so the eight
        // steps save 001 to 008.
        std::snprintf(shot, sizeof shot, "z100-screen-%03d.png", ++shots);
        said += std::string("z100: saved the screen as ") + shot + "\n";
        // Waiting for the message keeps the shots in step with the pages. The file is read
        // directly afterwards, so the program must have finished writing it before it reports it.
        ASSERT_TRUE(eventually([&] { return text_of(dir.file("err.txt")) == said; }))
            << text_of(dir.file("err.txt"));
        EXPECT_EQ(xvfb_support::read_png(dir.file(shot)), single[step.picture]);
    }

    // Escape on the last picture: the program ends.
    x.type(window, "Escape");
    ASSERT_TRUE(eventually([&] { return z100_run.ended(); }));
    ASSERT_TRUE(WIFEXITED(z100_run.status()));
    EXPECT_EQ(WEXITSTATUS(z100_run.status()), 0);
    EXPECT_EQ(text_of(dir.file("err.txt")), said);
    std::string out = text_of(dir.file("out.txt"));
    size_t runs = 0;
    // Moving one character past each match lets the search go on to the next. There must be one
    // decoding per step, so going back to a picture counts as a new run.
    for (size_t at = 0; (at = out.find("seconds to decode", at)) != std::string::npos; ++at) ++runs;
    EXPECT_EQ(runs, std::size(steps)) << out;
}

TEST(Z100Screenshot, AtFourByThreeEveryModeIs640x480InTheWindowsLineMappingWithItsEightColours) {
    test_support::ScratchDir dir;
    write_picture(dir.file("pic.gif"));
    // The rows cover the three line counts, with 240 in colour and on the monochrome display. Each
    // is the height expected of the native screenshot, before it is stretched to 480.
    const struct {
        const char* name;
        std::vector<std::string> launcher, plax;
        unsigned lines;
    } modes[] = {
        {"480 lines", {}, {"pic", "/D8"}, 480},
        {"400 lines", {"--config", "0A"}, {"pic", "/D8"}, 400},
        {"240 lines", {}, {"pic", "/D8", "/I"}, 240},
        {"240 lines on the monochrome display", {"--config", "1B"}, {"pic", "/I"}, 240},
    };
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.name);
        // Both shots of a mode go through this one function, so they differ only in the aspect and
        // the file name.
        auto shoot = [&](const std::string& aspect, const std::string& file) {
            std::vector<std::string> args = mode.launcher;
            args.insert(args.end(),
                        {"--headless", "--keys=", "--aspect", aspect, "--screenshot", file, "--"});
            args.insert(args.end(), mode.plax.begin(), mode.plax.end());
            CommandResult result = z100(args);
            EXPECT_EQ(result.exit_code, 0) << result.err;
            EXPECT_EQ(result.err, "");
        };
        shoot("native", dir.file("native.png"));
        shoot("4:3", dir.file("43.png"));
        Image native = xvfb_support::read_png(dir.file("native.png"));
        Image picture = xvfb_support::read_png(dir.file("43.png"));
        ASSERT_EQ(native.height, mode.lines);
        ASSERT_EQ(picture.width, 640u);
        ASSERT_EQ(picture.height, 480u);
        // The assertion ends the test at the first wrong row, which keeps one bad mapping from
        // being reported hundreds of times.
        for (uint16_t row = 0; row < 480; ++row) {
            // line_shown gives the screen line that an output row repeats. A row is 640 * 3 = 1920
            // bytes, so row 10 begins at byte 19200.
            size_t line = z100::line_shown(row, static_cast<uint16_t>(mode.lines));
            ASSERT_TRUE(std::equal(&native.rgb[line * 640 * 3], &native.rgb[(line + 1) * 640 * 3],
                                   &picture.rgb[row * 640 * 3]))
                << "row " << row << " is not screen line " << line;
        }
        // The colours are asked of the file and not of the Image, whose plain RGB pixels do not
        // tell how the PNG stored them. The eight are expected on the monochrome display too.
        EXPECT_EQ(xvfb_support::png_colours(dir.file("43.png")), 8u) << "indexed, eight colours";
    }
}

TEST(Z100InAWindow, HeadlessForbidsTheWindowEvenWithADisplay) {
    xvfb_support::Xvfb server;
    SKIP_WITHOUT_XVFB(server);
    test_support::ScratchDir dir;
    write_picture(dir.file("pic.gif"));
    // Both options are given, and --headless prevails although it comes second. The dump then has
    // no window to show, which is an error and not something to pass over quietly.
    CommandResult result = z100({"--window", "--headless", "--window-dump", "dump.png", "pic"});
    EXPECT_EQ(result.exit_code, 73);
    EXPECT_EQ(result.err, "z100: --window-dump: there is no window\n");
    EXPECT_FALSE(test_support::file_exists(dir.file("dump.png")));
}

TEST(Z100Options, HelpTellsOfTheWindowAndItsKeys) {
    CommandResult help = z100({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    // The texts are looked for one by one, so the help may be reworded or reordered as long as
    // each of them still appears.
    for (const char* told : {"--window", "--headless", "--scale N", "--aspect native|4:3", "F9",
                             "F10", "F11", "Alt+Enter", "F12", "Escape"})
        EXPECT_NE(help.out.find(told), std::string::npos) << told;
    CommandResult plax_help = test_support::run_command({test_support::plax_program(), "--help"});
    EXPECT_EQ(plax_help.exit_code, 0);
    for (const char* told : {"F9", "F10", "F11", "Alt+Enter", "F12"})
        EXPECT_NE(plax_help.out.find(told), std::string::npos) << "plax --help: " << told;
    EXPECT_EQ(help.out.find("--window-dump"), std::string::npos) << "a test's option, not a user's";
}

// ---- Without a display ----------------------------------------------------------

// $DISPLAY and the like unset for the object's life.
class NoDisplay {
  public:
    // The programs inherit this process's environment, so the object must exist before they are
    // started. The value is copied into a string before unsetenv, which may invalidate the pointer
    // getenv returned.
    NoDisplay() {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
            if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
            unsetenv(name);
        }
    }
    ~NoDisplay() {
        // Only variables that were set have been saved, so one that was unset before stays unset
        // and does not come back as an empty string.
        for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
    }

  private:
    std::vector<std::pair<std::string, std::string>> saved_;
};

// Splits at white space, which also drops a final newline, and knows nothing of quotes. It suits a
// command whose words contain no spaces; a blank line gives an empty list.
std::vector<std::string> words_of(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

TEST(NoDisplay, PlaxSaysOnceHowToSaveTheScreenAndTheWayItSaysWorks) {
    NoDisplay no_display;
    test_support::ScratchDir dir;
    write_picture(dir.file("pic.gif"));
    CommandResult run = test_support::run_command({test_support::plax_program(), "pic", "/D8"});
    EXPECT_EQ(run.exit_code, 0);
    // The program still succeeds without a display, and its advice must be exactly one line, since
    // the rest of that output is taken as the command.
    ASSERT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    const std::string marker = "instead: ";
    ASSERT_NE(run.err.find("no display found"), std::string::npos) << run.err;
    size_t at = run.err.find(marker);
    ASSERT_NE(at, std::string::npos) << run.err;

    // The command it gives: the z100 program beside plax, with the same picture.
    std::vector<std::string> command = words_of(run.err.substr(at + marker.size()));
    // At least five words are needed before the first one and the last two are picked out, or the
    // iterators below could reach outside the list.
    ASSERT_GE(command.size(), 5u) << run.err;
    EXPECT_EQ(command[0], test_support::z100_program());
    EXPECT_EQ(std::vector<std::string>(command.end() - 2, command.end()),
              (std::vector<std::string>{"pic", "/D8"}));
    // The advice is not only read but carried out, word for word, in the same folder. It must
    // write screen.png and print what the first run did, apart from the decoding time.
    CommandResult saved = test_support::run_command(command);
    EXPECT_EQ(saved.exit_code, 0) << saved.err;
    EXPECT_EQ(saved.err, "");
    EXPECT_EQ(test_support::without_decoding_time(saved.out),
              test_support::without_decoding_time(run.out));
    Image screen = xvfb_support::read_png(dir.file("screen.png"));
    EXPECT_EQ(screen.width, 640u);
    EXPECT_EQ(screen.height, 480u);
    EXPECT_EQ(screen, headless_screen(dir, "", {"pic", "/D8"}));
}

TEST(NoDisplay, NothingIsSaidWhereNothingWasToBeShownOrTheUserChoseHeadless) {
    NoDisplay no_display;
    test_support::ScratchDir dir;
    write_picture(dir.file("pic.gif"));
    const std::vector<std::vector<std::string>> runs = {
        {test_support::plax_program(), "pic", "/?"},  // a report sets up no screen
        {test_support::plax_program(), "nofile"},     // nor does a missing picture
        {test_support::plax_program()},               // nor the usage text
        {test_support::z100_program(), "pic"},        // z100's user has the options
        {test_support::z100_program(), "--headless", "pic"},
    };
    for (const auto& args : runs) {
        CommandResult run = test_support::run_command(args);
        // The last argument labels a failure, so no row of the table may be empty.
        EXPECT_EQ(run.err, "") << args.back();
    }
}

TEST(NoDisplay, WindowDemandedWhereNoneCanOpenIsOneLineAndExit69) {
    NoDisplay no_display;
    test_support::ScratchDir dir;
    write_picture(dir.file("pic.gif"));
    CommandResult run = z100({"--window", "pic"});
    EXPECT_EQ(run.exit_code, 69);
    // A reverse search limited to position 0 can only match at the start, so this tests the
    // prefix. The reason after it is left open.
    EXPECT_EQ(run.err.rfind("z100: --window: cannot open a window: ", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    // With a window demanded there is no falling back to a run without one: no output and no
    // raster.tmp show that the picture was not decoded.
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(test_support::file_exists(dir.file("raster.tmp")));
}

// ---- The terminal, without a window -----------------------------------------------

// build/plax on a new pseudo-terminal, as its controlling terminal.
class OnTerminal : public test_support::OnTerminal {
  public:
    // The program is fixed to plax and only its arguments vary. The base class is named in full
    // because this class has the same name.
    explicit OnTerminal(const std::vector<std::string>& args)
        : test_support::OnTerminal(test_support::plax_program(), args) {}
};

using test_support::expect_same_modes;

struct Ending {
    const char* name;
    std::vector<std::string> args;
    std::string keys;  // typed once the viewing keys are awaited; empty: a signal
    int signal;        // sent instead of keys, 0 for none
    int exit_code;     // when it exits rather than being killed
};

TEST(TerminalKeys, TheTerminalAndTheFolderAreLeftAsTheyWereHoweverTheRunEnds) {
    NoDisplay no_display;
    // These are real control bytes, typed on the terminal: carriage return, escape and Ctrl-C. An
    // exit code of -1 marks a run that must be killed by a signal.
    const Ending endings[] = {
        {"Escape", {"pic"}, "3\r\x1b", 0, 0},
        {"Ctrl-C", {"pic"}, "\x03", 0, -1},
        {"SIGTERM", {"pic"}, "", SIGTERM, -1},
        {"SIGHUP", {"pic"}, "", SIGHUP, -1},
        {"a picture that cannot be opened", {"nofile"}, "", 0, 2},
        {"a bad switch", {"pic", "/X"}, "", 0, 1},
    };
    // Each ending gets its own folder and terminal, so one that leaves the modes or files changed
    // cannot affect the next.
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        test_support::ScratchDir dir;
        write_picture(dir.file("pic.gif"));
        OnTerminal terminal(ending.args);
        ASSERT_TRUE(terminal.started());
        // An exit code of 0 or -1 means the run gets as far as waiting for keys. The rows with 1
        // and 2 stop on an error before that, and waiting for their bell would be in vain.
        bool waits = ending.exit_code <= 0;
        if (waits) {
            // The bell: decoding is over, the keys are awaited in raw mode.
            ASSERT_TRUE(terminal.wait_for("\a")) << terminal.shown;
            // This shows that the modes really were changed, without which finding them unchanged
            // at the end would prove nothing.
            EXPECT_EQ(terminal.now().c_lflag & (ICANON | ECHO), 0u);
            EXPECT_TRUE(test_support::file_exists(dir.file("raster.tmp")));
            // Keys and signals are sent only after the bell, when raw mode is on and raster.tmp
            // exists, so there is something to put back and to delete.
            if (!ending.keys.empty()) terminal.type(ending.keys);
            if (ending.signal != 0) terminal.signal(ending.signal);
        }
        int status = terminal.wait_end();
        if (ending.exit_code >= 0) {
            ASSERT_TRUE(WIFEXITED(status)) << terminal.shown;
            EXPECT_EQ(WEXITSTATUS(status), ending.exit_code);
        } else {
            ASSERT_TRUE(WIFSIGNALED(status)) << terminal.shown;
            // The process must die of the signal itself and not turn it into an exit code. Ctrl-C
            // is a typed key with no signal in its row, so SIGINT is expected there.
            EXPECT_EQ(WTERMSIG(status), ending.signal != 0 ? ending.signal : SIGINT);
        }
        // Read after the process has gone, so the modes compared are the ones a shell would find
        // on taking the terminal back.
        expect_same_modes(terminal.now(), terminal.before());
        EXPECT_FALSE(test_support::file_exists(dir.file("raster.tmp")));
    }
}

}  // namespace

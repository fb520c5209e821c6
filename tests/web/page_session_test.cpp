// A run for a web page, with a page in memory: what the page is sent adds up
// to what the machine shows, whenever PLAX waits and at the end, and it comes
// while PLAX decodes, not only at the end.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>

#include "host/machine_hardware.h"
#include "host/web_session.h"
#include "tests/support/test_support.h"
#include "z100/machine.h"

namespace {

// What the page shows: RGBA lines, as a canvas holds them.
struct Screen {
    // A height of zero matches no real frame, so the first lines sent must go through the
    // whole-frame branch of show_lines, which sizes the buffer.
    uint16_t height = 0;
    std::vector<uint8_t> rgba;
};

// Puts the lines it is sent together into a screen, as the page's canvas does.
class MemoryPage final : public host::Page {
  public:
    // The keys are handed out one per wait. With none given, the very first wait is answered with
    // Escape.
    explicit MemoryPage(std::vector<uint8_t> keys = {}) : keys_(keys.begin(), keys.end()) {}

    // Here `rgba` holds `count` lines of SCREEN_WIDTH pixels at four bytes each, and they replace
    // the screen's lines from `first` on. A failed ASSERT leaves only this function: the run goes
    // on, but the test is marked as failed and the screen stays as it was.
    void show_lines(uint16_t height, uint16_t first, uint16_t count, const uint8_t* rgba) override {
        constexpr size_t LINE = size_t{z100::SCREEN_WIDTH} * 4;
        if (height != screen.height) {
            ASSERT_EQ(first, 0);
            ASSERT_EQ(count, height) << "a frame of a new height comes whole";
            screen.height = height;
            screen.rgba.assign(height * LINE, 0);
        }
        // This has to come before the copy, which would otherwise write past the end of the
        // buffer.
        ASSERT_LE(first + count, height);
        ASSERT_GT(count, 0) << "nothing is sent when nothing changed";
        std::copy(rgba, rgba + count * LINE, screen.rgba.begin() + first * LINE);
        ++updates;
    }
    void show_output(const char* data, size_t length) override { output.append(data, length); }
    void show_console(const char* data, size_t length) override { console.append(data, length); }
    void ring_bell() override { ++bells; }
    // Keys are given only in answer to a wait, so the number of waits depends on the keys alone
    // and not on when PLAX happens to poll.
    std::optional<uint8_t> typed_key() override { return std::nullopt; }
    // The screen and the update count are noted before the key is chosen, so entry n shows what
    // the page had been sent when PLAX began its wait n, counted from zero.
    uint8_t wait_key() override {
        screens_at_waits.push_back(screen);
        updates_at_waits.push_back(updates);
        // Once the keys are used up each further wait gets Escape, so a run is told to leave
        // instead of waiting for good.
        if (keys_.empty()) return z100::KEY_ESCAPE;
        uint8_t key = keys_.front();
        keys_.pop_front();
        return key;
    }
    // By default time moves only when it is asked for: the first look gives 1, the second 2. That
    // makes the number of updates depend on the work done and not on the speed of the host.
    double now_ms() override {
        if (!steady_clock) return clock_ms += 1;  // each look at the clock a millisecond
        using Milliseconds = std::chrono::duration<double, std::milli>;
        return Milliseconds(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    Screen screen;
    std::string output;
    std::string console;
    int bells = 0;
    int updates = 0;
    std::vector<Screen> screens_at_waits;
    std::vector<int> updates_at_waits;
    double clock_ms = 0;
    bool steady_clock = false;  // the host's clock, for paced runs

  private:
    std::deque<uint8_t> keys_;
};

// These are values taken from the machine, so they outlast it when desktop_run returns.
struct DesktopRun {
    int code;
    std::string output;
    z100::Frame frame;
    uint32_t bells;
};

// The same run as the desktop program makes it, keys scripted.
DesktopRun desktop_run(const std::vector<std::string>& arguments,
                       const std::vector<uint8_t>& keys) {
    z100::Machine machine;
    z100::ScriptedKeys script(keys);
    machine.keyboard().attach(&script);
    std::string output;
    int code = host::run_on_machine(machine, arguments, &output);
    // The keyboard was given a pointer to `script`, which is destroyed before `machine` because it
    // was declared after it, so it is detached first.
    machine.keyboard().attach(nullptr);
    return {code, output, machine.frame(), machine.terminal().bells()};
}

// The desktop's frame is turned into the canvas's form: each three bytes of colour get an opaque
// alpha, so 10, 20, 30 becomes 10, 20, 30, 255.
void expect_same_frame(const Screen& page, const z100::Frame& desktop, const char* what) {
    std::vector<uint8_t> rgb = z100::frame_rgb(desktop);
    std::vector<uint8_t> rgba;
    for (size_t i = 0; i < rgb.size(); i += 3) {
        rgba.insert(rgba.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 0xFF});
    }
    EXPECT_EQ(page.height, desktop.height) << what;
    // The vectors are compared inside EXPECT_TRUE so that a mismatch doesn't print the bytes of
    // two whole screens.
    EXPECT_TRUE(page.rgba == rgba) << what;
}

// PLAX's name for a corpus picture, run in `dir`.
std::string picture(const char* name, const test_support::ScratchDir& dir) {
    return test_support::plax_name(test_support::corpus_dir() + "/real/" + name, dir.path());
}

TEST(PageSession, WhatThePageIsSentIsWhatTheMachineShowsAtEveryWaitAndAtTheEnd) {
    SKIP_WITHOUT_CORPUS();
    test_support::ScratchDir dir;
    for (const char* name : {"pillow-hopper.gif", "giflib-treescap-interlaced.gif"}) {
        SCOPED_TRACE(name);
        std::vector<std::string> arguments = {picture(name, dir), "/D4"};
        // Two commands of a letter or digit and an Enter each: the waits numbered 0 to 3 take
        // these four keys, and wait 4 gets the Escape that ends the run.
        MemoryPage page({'6', '\r', 'm', '\r'});
        host::LaunchOptions options;
        options.plax_arguments = arguments;
        EXPECT_EQ(host::run_for_page(options, page), 0);

        // This must be an ASSERT, since the indexes up to 4 below would otherwise read past the
        // end of a shorter list.
        ASSERT_EQ(page.screens_at_waits.size(), 5u);  // after decoding, each Enter, then Escape
        // A desktop run given just the keys typed before a wait ends on the screen that wait
        // should show. Wait 0 comes before any key and wait 2 after the first Enter.
        expect_same_frame(page.screens_at_waits[0], desktop_run(arguments, {}).frame, "decoded");
        expect_same_frame(page.screens_at_waits[2], desktop_run(arguments, {'6', '\r'}).frame,
                          "redrawn at 64");
        DesktopRun last = desktop_run(arguments, {'6', '\r', 'm', '\r'});
        expect_same_frame(page.screens_at_waits[4], last.frame, "redrawn in grey");
        expect_same_frame(page.screen, last.frame, "at the end");
        // The page's run names the picture by its plain name, as the desktop's does.
        std::string expected = last.output;
        // Everything up to and including the last slash: "/a/b/pic.gif" gives "/a/b/". With no
        // slash, rfind's npos plus one wraps to 0 and the folder is empty.
        std::string folder = arguments[0].substr(0, arguments[0].rfind('/') + 1);
        // Only the first mention is cut. If the output didn't name the folder at all, erase would
        // throw and the test would fail.
        expected.erase(expected.find(folder), folder.size());
        // The decoding time differs from run to run, so it is taken out of both texts before they
        // are compared.
        EXPECT_EQ(test_support::without_decoding_time(page.output),
                  test_support::without_decoding_time(expected));
        EXPECT_EQ(page.bells, static_cast<int>(last.bells));
        // The console shows the output's text, without the terminal's sequences.
        EXPECT_NE(page.output.find('\x1b'), std::string::npos);
        EXPECT_EQ(page.console.find('\x1b'), std::string::npos);
        EXPECT_NE(page.console.find(" seconds to decode"), std::string::npos);
    }
}

TEST(PageSession, TheScreenIsSentWhilePlaxDecodesAndOnlyWhatChanged) {
    SKIP_WITHOUT_CORPUS();
    test_support::ScratchDir dir;
    MemoryPage page;
    host::LaunchOptions options;
    options.plax_arguments = {picture("wuffs-harvesters.gif", dir)};
    EXPECT_EQ(host::run_for_page(options, page), 0);
    // With no keys there is one wait, the one after decoding, and its Escape ends the run.
    ASSERT_EQ(page.updates_at_waits.size(), 1u);
    // The clock runs a millisecond a look, so a decode that takes thousands of
    // looks is sent many times before PLAX waits.
    EXPECT_GT(page.updates_at_waits[0], 10);
    // The count at the end equals the count at the only wait, so nothing was sent after it.
    EXPECT_EQ(page.updates, page.updates_at_waits[0]) << "Escape changes no line";
}

TEST(PageSession, ScriptedKeysAndTypeaheadAsTheDesktopTakesThem) {
    SKIP_WITHOUT_CORPUS();
    test_support::ScratchDir dir;
    std::vector<std::string> arguments = {picture("wuffs-hat.gif", dir)};
    MemoryPage page;
    host::LaunchOptions options;
    std::string error;
    // Values are given both after an equals sign and as the next word. The key is a backslash and
    // an r, two characters that the parser turns into one Enter. The last word ends the options,
    // so the picture's path is left for PLAX.
    std::vector<std::string> words = {"--typeahead=3", "--keys", "\\r", "--monitor=mono", "--"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    ASSERT_TRUE(host::parse_page_options(words, options, error)) << error;
    EXPECT_EQ(host::run_for_page(options, page), 0);
    // Only wait_key adds to this list, so an empty one proves that the typed-ahead 3 and the
    // scripted Enter met every wait.
    EXPECT_TRUE(page.screens_at_waits.empty()) << "the page is not asked for keys";

    // The run to compare with is built by hand, because desktop_run offers neither a monochrome
    // monitor nor typeahead. The 3 is queued before PLAX starts, and the script supplies the Enter
    // after it.
    z100::Machine machine(z100::MachineConfig{.monitor = z100::Monitor::mono});
    machine.keyboard().queue('3');
    z100::ScriptedKeys script({'\r'});
    machine.keyboard().attach(&script);
    std::string output;
    host::run_on_machine(machine, arguments, &output);
    machine.keyboard().attach(nullptr);
    expect_same_frame(page.screen, machine.frame(), "typed ahead, then scripted");
}

TEST(PageSession, APacedRunIsSentAsItBuildsUpAndEndsOnTheDesktopsScreen) {
    SKIP_WITHOUT_CORPUS();
    test_support::ScratchDir dir;
    std::vector<std::string> arguments = {picture("wuffs-hat.gif", dir)};
    MemoryPage page;
    // Elapsed time is measured below, so the run must be paced by a real clock and not by one that
    // moves a millisecond a look.
    page.steady_clock = true;
    host::LaunchOptions options;
    std::string error;
    std::vector<std::string> words = {"--pace=0.5", "--keys=", "--"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    ASSERT_TRUE(host::parse_page_options(words, options, error)) << error;

    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(host::run_for_page(options, page), 0);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    // The bound is a little under the half second asked for, which leaves 50 ms of slack.
    EXPECT_GE(took.count(), 0.45) << "the build-up takes about the pace";
    // Unpaced the whole run takes a few milliseconds; paced, the page is sent
    // the screen every REPAINT_PERIOD_MS of the half second.
    EXPECT_GE(page.updates, 6);
    expect_same_frame(page.screen, desktop_run(arguments, {}).frame, "paced");
}

TEST(PageSession, Options) {
    struct Case {
        std::vector<std::string> words;
        bool good;
        std::string error;  // the start of the message
    };
    // The bad values include 4294967296, which is one more than 32 bits can hold, and a pace on
    // either side of the accepted range. In the second case the options end at once, so what looks
    // like an option after that belongs to PLAX.
    const Case cases[] = {
        {{"pic", "/D8"}, true, ""},
        {{"--", "--keys", "/D8"}, true, ""},
        {{"--config", "1B", "--heap=0", "--monitor=color", "pic"}, true, ""},
        {{"--keys=\\q", "pic"}, false, "--keys: "},
        {{"--config=B0", "pic"}, false, "--config: "},
        {{"--heap=4294967296", "pic"}, false, "--heap: "},
        {{"--heap=-1", "pic"}, false, "--heap: "},
        {{"--monitor=green", "pic"}, false, "--monitor: "},
        {{"--screenshot=x.png", "pic"}, false, "--screenshot: not an option of the web page"},
        {{"--headless", "pic"}, false, "--headless: not an option of the web page"},
        {{"--bogus", "pic"}, false, "unknown option --bogus"},
        {{"--heap"}, false, "--heap: needs a value"},
        {{"--pace", "3", "pic"}, true, ""},
        {{"--pace=0.05", "pic"}, false, "--pace: "},
        {{"--pace=3601", "pic"}, false, "--pace: "},
        {{"--record=x.gif", "pic"}, false, "--record: not an option of the web page"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.words.front());
        // Options and message are fresh for each case, so no case sees what an earlier one left
        // behind.
        host::LaunchOptions options;
        std::string error;
        EXPECT_EQ(host::parse_page_options(test.words, options, error), test.good);
        // Only as many characters as the case gives are compared, so a case can name the option at
        // fault without fixing the rest of the wording.
        EXPECT_EQ(error.substr(0, test.error.size()), test.error);
    }
    host::LaunchOptions options;
    std::string error;
    ASSERT_TRUE(host::parse_page_options(
        {"--config", "1C", "--heap=1234", "--keys=3\\r\\e", "--", "pic", "/M"}, options, error));
    // One word sets two fields: 1C is split into the digit 1 and the letter C.
    EXPECT_EQ(options.machine.display_digit, '1');
    EXPECT_EQ(options.machine.class_letter, 'C');
    EXPECT_EQ(options.machine.memory_bytes, 1234u);
    EXPECT_EQ(options.keys, (std::vector<uint8_t>{'3', '\r', 0x1B}));
    EXPECT_EQ(options.plax_arguments, (std::vector<std::string>{"pic", "/M"}));
    EXPECT_EQ(options.pace, 0) << "unpaced unless asked";
}

}  // namespace

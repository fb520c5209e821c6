// The window on a private X server: what it shows against the machine's own
// frame, keys typed into it, F12, F10, closing it, host keys and drops, and
// timed waits.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <random>

#include "tests/support/screen_compare.h"
#include "tests/support/test_support.h"
#include "tests/support/xvfb.h"
#include "z100/machine.h"
#include "z100/window.h"

namespace {

using xvfb_support::Image;
using xvfb_support::read_png;

// Programs the 6845 for `rows` character rows of `scan_lines` lines each.
void set_mode(z100::Machine& machine, uint8_t rows, uint8_t scan_lines, bool interlaced) {
    // The 6845 is reached through two ports: the register's number goes to the first, then its
    // value to the second. The order matters, as a value goes to whichever register was chosen
    // last.
    auto write = [&](uint8_t reg, uint8_t value) {
        machine.port_out(z100::PORT_CRTC_INDEX, reg);
        machine.port_out(z100::PORT_CRTC_DATA, value);
    };
    write(8, interlaced ? 3 : 0);
    // This register holds the last scan line of a row, counted from zero, so 8 lines are written
    // as 7. In the 6845's interlaced video mode it takes the count less two, so 16 lines are
    // written as 14.
    write(9, static_cast<uint8_t>(interlaced ? scan_lines - 2 : scan_lines - 1));
    // The height of the picture is rows times scan lines: 30 rows of 16 give 480, and 25 of 9 give
    // 225.
    write(6, rows);
}

// The generator's sequence is fixed by the C++ standard, so one seed gives the same picture on
// each host and a failure can be repeated.
void fill_planes(z100::Machine& machine, unsigned seed) {
    std::mt19937 random(seed);
    for (uint16_t segment : {0xE000, 0xD000, 0xC000}) {
        // The counter is wider than the 16-bit offset it is cast to, so the loop would still end
        // if a plane filled a whole 64K segment.
        for (uint32_t offset = 0; offset < z100::PLANE_BYTES; ++offset) {
            machine.plane_write(segment, static_cast<uint16_t>(offset),
                                static_cast<uint8_t>(random()));
        }
    }
}

// Each test gets its own server, machine and window. The tests put events into SDL's queue, and
// the window acts on them when the machine asks for a key, polls for one or reports that it ran.
class WindowOnXvfb : public ::testing::Test {
  protected:
    void SetUp() override {
        // A test that is skipped here never opens a window, yet TearDown still runs, with
        // `window_` null.
        SKIP_WITHOUT_XVFB(server_);
        std::string error;
        window_ = z100::Window::open(
            machine_, z100::WindowOptions{.title = "test", .zoom = 2, .recording = &recording_},
            error);
        ASSERT_NE(window_, nullptr) << error;
        // From here on the machine's console reads take their keys from the window.
        machine_.keyboard().attach(window_.get());
    }
    void TearDown() override {
        // The keyboard holds a plain pointer to the window, so it is detached before the window is
        // destroyed.
        machine_.keyboard().attach(nullptr);
        window_.reset();
    }

    void push_text(const char* text) {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        // At most one byte less than the field is copied. The event started out as zeros, so the
        // text always ends in a zero byte, even when it was cut.
        std::strncpy(event.text.text, text, sizeof event.text.text - 1);
        // SDL_PushEvent gives 1 when the event was queued, 0 when a filter dropped it and a
        // negative number on an error, so a plain test for non-zero would let errors pass.
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    // Only the press is sent, never a release. A `repeat` other than zero marks a press that comes
    // from holding the key down.
    void push_key(SDL_Keycode key, uint16_t modifiers = KMOD_NONE, uint8_t repeat = 0) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.state = SDL_PRESSED;
        event.key.repeat = repeat;
        event.key.keysym.sym = key;
        event.key.keysym.mod = modifiers;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    // A drop event as SDL's video driver sends it; `file` is SDL's to free.
    void push_drop(uint32_t type, const char* file = nullptr) {
        SDL_Event event{};
        event.type = type;
        // The path is copied with SDL's own allocator, to match the SDL_free that will release it.
        // Events that mark the start or end of a drop carry no path.
        event.drop.file = file != nullptr ? SDL_strdup(file) : nullptr;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }

    // What F10 switches: the program's recording.
    struct CountingSwitch final : z100::RecordingSwitch {
        void toggle() override { ++toggles; }
        int toggles = 0;
    };

    // Members are destroyed in reverse order, so the server outlives the window drawn on it. The
    // machine and the recording switch, which the window was given pointers or references to, also
    // have to stay above it.
    xvfb_support::Xvfb server_;
    test_support::ScratchDir dir_;
    CountingSwitch recording_;
    z100::Machine machine_;
    std::unique_ptr<z100::Window> window_;
};

TEST_F(WindowOnXvfb, ShowsEveryModeAsTheMonitorDoesStretchedToFourByThree) {
    fill_planes(machine_, 5);
    // The list returns to its first mode at the end, so the window must also cope with growing
    // back after showing fewer lines.
    const struct {
        const char* name;
        uint8_t rows, scan_lines;
        bool interlaced;
        uint16_t lines;
    } modes[] = {
        {"480 lines interlaced", 30, 16, true, 480}, {"240 lines", 30, 8, false, 240},
        {"400 lines interlaced", 25, 16, true, 400}, {"225 lines of text", 25, 9, false, 225},
        {"480 lines again", 30, 16, true, 480},
    };
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.name);
        set_mode(machine_, mode.rows, mode.scan_lines, mode.interlaced);
        z100::Frame frame = machine_.frame();
        // This checks that set_mode gave the mode meant, so a wrong register value shows up here
        // and not as a puzzling difference in the picture.
        ASSERT_EQ(frame.height, mode.lines);
        std::string error;
        ASSERT_TRUE(window_->write_contents(dir_.file("shown.png"), error)) << error;
        Image shown = read_png(dir_.file("shown.png"));
        // At zoom 2 the window is 1280 across in each mode. Only the stretch from the frame's
        // lines to the window's height differs.
        EXPECT_EQ(shown.width, 1280u) << "renderer " << window_->renderer_name();
        EXPECT_EQ(xvfb_support::differs_from_stretched(shown, xvfb_support::from_frame(frame)), "")
            << "renderer " << window_->renderer_name();
        // Pixel for pixel the 4:3 screenshot, at the window's zoom.
        EXPECT_TRUE(shown ==
                    xvfb_support::zoomed(xvfb_support::from_frame(z100::four_by_three(frame)), 2))
            << "renderer " << window_->renderer_name();
    }
}

TEST_F(WindowOnXvfb, F9SwapsTheMonitorForTheWindowAndTheScreenshotsWhileTheProgramNoticesNothing) {
    fill_planes(machine_, 3);
    set_mode(machine_, 25, 16, true);
    z100::Frame colour = machine_.frame();
    push_key(SDLK_F9);
    // F9 gives the program no key, so console_get_char would wait for good without a letter typed
    // after it. The tests of F10, F11 and F12 end their waits the same way.
    push_text("x");
    testing::internal::CaptureStderr();
    EXPECT_EQ(machine_.console_get_char(), 'x');  // F9 itself sends nothing
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "z100: the monitor is now monochrome\n");
    EXPECT_EQ(machine_.monitor(), z100::Monitor::mono);
    z100::Frame grey = machine_.frame();
    // The monitor shows only in the palette: the pixels are the same numbers as before, looked up
    // in other colours.
    EXPECT_EQ(grey.pixels, colour.pixels) << "the planes are as they were";
    EXPECT_EQ(grey.palette, z100::palette_for({z100::Monitor::mono, false}));

    std::string error;
    ASSERT_TRUE(window_->write_contents(dir_.file("shown.png"), error)) << error;
    EXPECT_EQ(xvfb_support::differs_from_stretched(read_png(dir_.file("shown.png")),
                                                  xvfb_support::from_frame(grey)),
              "");
    // Events are taken in the order they were pushed, so the picture is saved in grey before the
    // second F9 brings colour back. The two messages below come in that order too.
    push_key(SDLK_F12);  // saves what the monitor shows: grey
    push_key(SDLK_F9);
    push_text("y");
    testing::internal::CaptureStderr();
    EXPECT_EQ(machine_.console_get_char(), 'y');
    said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said,
              "z100: saved the screen as z100-screen-001.png\n"
              "z100: the monitor is now colour\n");
    EXPECT_EQ(read_png(dir_.file("z100-screen-001.png")), xvfb_support::from_frame(grey));
    EXPECT_EQ(machine_.monitor(), z100::Monitor::colour);
}

TEST_F(WindowOnXvfb, F12SavesAtTheAspectAsked) {
    // The aspect is chosen when a window is opened, so the fixture's window is detached and
    // destroyed first and another is opened in its place.
    TearDown();
    std::string error;
    window_ = z100::Window::open(
        machine_,
        z100::WindowOptions{
            .title = "test", .zoom = 1, .screenshot_aspect = z100::Aspect::four_by_three},
        error);
    ASSERT_NE(window_, nullptr) << error;
    machine_.keyboard().attach(window_.get());
    fill_planes(machine_, 4);
    set_mode(machine_, 30, 8, false);  // 240 lines
    push_key(SDLK_F12);
    push_text("z");
    testing::internal::CaptureStderr();
    EXPECT_EQ(machine_.console_get_char(), 'z');
    // The message about the saved file is caught only to keep it out of the test's output. Another
    // test checks its words.
    testing::internal::GetCapturedStderr();
    Image saved = read_png(dir_.file("z100-screen-001.png"));
    // The 240 lines are saved as 480, each line taking twice the height, as a 4:3 picture of this
    // width needs.
    EXPECT_EQ(saved.height, 480u);
    EXPECT_EQ(saved, xvfb_support::from_frame(z100::four_by_three(machine_.frame())));
}

TEST_F(WindowOnXvfb, AltEnterAndF11ToggleTheWholeScreenAndSendNoEnter) {
    fill_planes(machine_, 6);
    set_mode(machine_, 30, 16, true);
    // Each press starts from the state the last one left, so the expected values alternate and the
    // order of the rows matters.
    const struct {
        const char* name;
        SDL_Keycode key;
        uint16_t modifiers;
        bool fullscreen_after;
    } presses[] = {
        {"Alt+Enter", SDLK_RETURN, KMOD_LALT, true},
        {"F11", SDLK_F11, KMOD_NONE, false},
        {"F11 again", SDLK_F11, KMOD_NONE, true},
        {"right Alt+keypad Enter", SDLK_KP_ENTER, KMOD_RALT, false},
    };
    for (const auto& press : presses) {
        SCOPED_TRACE(press.name);
        push_key(press.key, press.modifiers);
        push_text("k");
        EXPECT_EQ(machine_.console_get_char(), 'k') << "no Enter before it";
        // After the k nothing is left, so no Enter was queued behind it either.
        EXPECT_EQ(machine_.console_poll_char(), std::nullopt);
        EXPECT_EQ(window_->fullscreen(), press.fullscreen_after);
    }
}

TEST_F(WindowOnXvfb, KeysTypedIntoTheWindowReachTheConsoleAsTheKeyboardSendsThem) {
    push_text("3");
    push_key(SDLK_RETURN);
    push_key(SDLK_TAB);  // sends nothing
    push_text("M");
    push_key(SDLK_BACKSPACE);
    push_text("\xC3\xA9");  // é sends nothing
    push_key(SDLK_KP_ENTER);
    push_key(SDLK_ESCAPE);
    push_text("c");
    std::vector<uint8_t> got;
    // Nine events were pushed, and Tab and the accented letter send nothing, which leaves seven
    // keys. An eighth read would find no key and wait.
    for (int i = 0; i < 7; ++i) got.push_back(machine_.console_get_char());
    EXPECT_EQ(got, (std::vector<uint8_t>{'3', 0x0D, 'M', 0x08, 0x0D, 0x1B, 'c'}));
}

TEST_F(WindowOnXvfb, StaysHiddenUntilTheScreenIsSetUpThenKeepsUpAndKeepsKeysTyped) {
    // A program that has not touched the video hardware: nothing to show.
    window_->machine_ran();
    // Nothing has been drawn yet because set_mode has not been called.
    EXPECT_EQ(window_->presents(), 0u);

    set_mode(machine_, 30, 16, true);
    push_text("5");
    window_->machine_ran();  // busy, yet the window redraws and takes the key
    EXPECT_EQ(window_->presents(), 1u);
    EXPECT_EQ(machine_.console_poll_char(), std::optional<uint8_t>('5'));
    EXPECT_EQ(machine_.console_poll_char(), std::nullopt);
}

TEST_F(WindowOnXvfb, ClosingTheWindowActsAsEscapeForEveryLaterWait) {
    const struct {
        const char* name;
        bool window_event;
    } ways[] = {{"the close button", true}, {"the desktop's quit", false}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // A closed window stays closed, so the second way needs a window of its own.
        TearDown();
        SetUp();
        push_text("7");  // typed before the close: the close wins
        SDL_Event event{};
        if (way.window_event) {
            event.type = SDL_WINDOWEVENT;
            event.window.event = SDL_WINDOWEVENT_CLOSE;
        } else {
            event.type = SDL_QUIT;
        }
        ASSERT_EQ(SDL_PushEvent(&event), 1);
        // One event answers all three waits, which shows that the close is remembered and not used
        // up by the first.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(machine_.console_get_char(), 0x1B);
        EXPECT_TRUE(window_->closed());
        // Closing answers waits only. A poll finds neither an Escape nor the 7 typed before the
        // close.
        EXPECT_EQ(machine_.console_poll_char(), std::nullopt);
    }
}

TEST_F(WindowOnXvfb, F12SavesTheScreenUnderTheNextFreeNameAndSaysSo) {
    fill_planes(machine_, 9);
    set_mode(machine_, 30, 8, false);
    // The first name is taken by a file of four bytes, which must come through unchanged while the
    // picture goes to the next number.
    test_support::write_file(dir_.file("z100-screen-001.png"), {'k', 'e', 'e', 'p'});
    push_key(SDLK_F12);
    push_text("x");
    testing::internal::CaptureStderr();
    uint8_t key = machine_.console_get_char();
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(key, 'x');  // F12 itself sends nothing
    EXPECT_EQ(said, "z100: saved the screen as z100-screen-002.png\n");
    EXPECT_EQ(test_support::read_file(dir_.file("z100-screen-001.png")),
              (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    Image saved = read_png(dir_.file("z100-screen-002.png"));
    z100::Frame frame = machine_.frame();
    EXPECT_EQ(saved.width, frame.width);
    // With no aspect asked for, the picture is saved with the machine's own 240 lines,
    // unstretched.
    EXPECT_EQ(saved.height, frame.height);
    EXPECT_EQ(saved.rgb, z100::frame_rgb(frame));
}

TEST_F(WindowOnXvfb, F10TogglesTheProgramsRecordingAndSendsNothing) {
    push_key(SDLK_F10);
    // This is a second press of the same key with its repeat mark set, so the count below would be
    // 2 if repeats were not ignored.
    SDL_Event held{};
    held.type = SDL_KEYDOWN;
    held.key.state = SDL_PRESSED;
    held.key.repeat = 1;  // F10 held down: once is enough
    held.key.keysym.sym = SDLK_F10;
    ASSERT_EQ(SDL_PushEvent(&held), 1) << SDL_GetError();
    push_text("x");
    // The wait for x takes in both F10 events, so the count is settled by the time it is checked.
    EXPECT_EQ(machine_.console_get_char(), 'x');
    EXPECT_EQ(recording_.toggles, 1);
    push_key(SDLK_F10);
    push_text("y");
    EXPECT_EQ(machine_.console_get_char(), 'y');
    EXPECT_EQ(recording_.toggles, 2);
}

TEST_F(WindowOnXvfb, WithScriptedKeysTheScriptTypesAndTheWindowStillCloses) {
    z100::ScriptedKeys script({'1', '2'});
    window_->take_keys_from(&script);
    push_text("9");  // the script types, not the keyboard
    EXPECT_EQ(machine_.console_get_char(), '1');
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    EXPECT_EQ(machine_.console_get_char(), 0x1B);
    // The script gave out its 1, and the quit answered the second wait ahead of it, so the 2 is
    // still there.
    EXPECT_EQ(script.left(), 1u);
}

// What a pager does with host keys and drops: notes them, and answers each
// with `answer`.
struct NotingHost final : z100::HostInput {
    // The name is found by the key's number, so this list has to follow the order of the HostKey
    // values.
    std::optional<uint8_t> host_key(z100::HostKey key) override {
        static const char* const names[] = {"page down", "page up", "right", "left", "home", "end"};
        told.push_back(names[static_cast<int>(key)]);
        return answer;
    }
    std::optional<uint8_t> dropped(const std::string& path) override {
        told.push_back("dropped " + path);
        return answer;
    }
    std::vector<std::string> told;
    // The answer starts as Escape, which ends a wait. A test sets it to none to let the wait go
    // on.
    std::optional<uint8_t> answer = 0x1B;
};

TEST_F(WindowOnXvfb, HostKeysAndDropsGoToTheHostInputWhoseAnswerEndsTheWaitInOrderTyped) {
    NotingHost host;
    window_->tell_host_input(&host);
    push_text("x");
    push_key(SDLK_PAGEDOWN);
    push_key(SDLK_PAGEDOWN, KMOD_NONE, 1);  // held down: once is enough
    push_text("y");
    // No modifier is set, so the keypad's 3 acts as Page Down. That is the second "page down" in
    // the list below.
    push_key(SDLK_KP_3);  // Num Lock off: Page Down
    push_key(SDLK_LEFT);
    push_drop(SDL_DROPBEGIN);
    push_drop(SDL_DROPFILE, "/pictures/one.gif");
    push_drop(SDL_DROPFILE, "/pictures");  // a folder
    push_drop(SDL_DROPCOMPLETE);
    // Dropped text is a list of file addresses, one to a line. They are told as plain paths, with
    // %20 turned into a space and %C3%A9 into the two bytes of an accented letter.
    push_drop(SDL_DROPTEXT, "file:///tmp/two%20words.gif\r\nfile:///tmp/%C3%A9.gif\r\n");
    // Num Lock changes the keypad only, so Home itself is still a host key with it on.
    push_key(SDLK_HOME, KMOD_NUM);
    push_text("z");
    // Each of the window's waits gets the next of what was done: a key typed,
    // or the host's answer to a host key or to all of one drop. (The
    // machine's keyboard polls before it waits, and what a poll meets is told
    // outside a wait: its own test follows.)
    std::vector<uint8_t> got;
    for (int i = 0; i < 7; ++i) got.push_back(window_->wait_key());
    // In turn: x, Page Down, y, keypad 3, Left, the drop of a file and a folder together, and the
    // dropped text. Home and z are still in the queue.
    EXPECT_EQ(got, (std::vector<uint8_t>{'x', 0x1B, 'y', 0x1B, 0x1B, 0x1B, 0x1B}));
    EXPECT_EQ(host.told,
              (std::vector<std::string>{
                  "page down", "page down", "left", "dropped /pictures/one.gif",
                  "dropped /pictures", "dropped /tmp/two words.gif", "dropped /tmp/\xC3\xA9.gif"}));
    // The eighth wait: Home, then the z typed after it.
    host.answer = std::nullopt;  // the host lets the wait go on
    // Home is told to the host, which gives no answer, so the same wait goes on and takes the z.
    EXPECT_EQ(window_->wait_key(), 'z');
    EXPECT_EQ(host.told.back(), "home");
    EXPECT_EQ(machine_.console_poll_char(), std::nullopt) << "no host key reaches the Z-100";
}

TEST_F(WindowOnXvfb, OutsideAWaitTheHostsAnswerIsNotKeptAndTheKeysTypedBeforeItAreDropped) {
    NotingHost host;
    window_->tell_host_input(&host);
    push_text("5");
    push_key(SDLK_END);
    // One poll takes in both events. The host answers End with Escape, so the 5 typed before it is
    // thrown away, and the Escape isn't handed to the program because nothing was waiting.
    EXPECT_EQ(machine_.console_poll_char(), std::nullopt);  // as while decoding
    EXPECT_EQ(host.told, std::vector<std::string>{"end"});
    push_text("w");
    EXPECT_EQ(machine_.console_get_char(), 'w') << "no answer kept for the next wait";

    // Answered with none, a host key leaves the keys typed before it.
    host.answer = std::nullopt;
    push_text("6");
    push_key(SDLK_PAGEUP);
    EXPECT_EQ(machine_.console_poll_char(), std::optional<uint8_t>('6'));
    EXPECT_EQ(host.told.back(), "page up");

    // Without a host input host keys and drops do nothing.
    window_->tell_host_input(nullptr);
    push_key(SDLK_PAGEDOWN);
    push_drop(SDL_DROPFILE, "/pictures/one.gif");
    push_text("v");
    EXPECT_EQ(machine_.console_get_char(), 'v');
    // The two are End and Page Up. The last Page Down and drop were not told to anyone.
    EXPECT_EQ(host.told.size(), 2u);
}

TEST_F(WindowOnXvfb, ATimedWaitEndsAtItsDeadlineUnlessAKeyOrTheHostsAnswerComesFirst) {
    using Clock = std::chrono::steady_clock;
    using namespace std::chrono_literals;
    NotingHost host;
    window_->tell_host_input(&host);
    z100::ScriptedKeys script({'1'});
    // The rows share one window and run in order. The script stays in use from the fourth row on:
    // it gives its only key there and is empty in the next two. Closing comes last because it
    // can't be undone.
    const struct {
        const char* name;
        std::function<void()> before;
        std::optional<uint8_t> got;
        bool at_deadline;
    } waits[] = {
        {"nothing happens", [] {}, std::nullopt, true},
        {"a key", [&] { push_text("k"); }, 'k', false},
        {"Page Down", [&] { push_key(SDLK_PAGEDOWN); }, 0x1B, false},
        {"a script's key", [&] { window_->take_keys_from(&script); }, '1', false},
        {"a script used up", [] {}, std::nullopt, true},
        {"a script and Page Down", [&] { push_key(SDLK_PAGEDOWN); }, 0x1B, false},
        {"closed", [&] { window_->close(); }, 0x1B, false},
    };
    for (const auto& wait : waits) {
        SCOPED_TRACE(wait.name);
        // The event is queued before the clock is read, so the wait finds it at once and the time
        // measured is the wait's alone.
        wait.before();
        Clock::time_point start = Clock::now();
        std::optional<uint8_t> got = window_->wait_key_until(start + 300ms);
        Clock::duration took = Clock::now() - start;
        EXPECT_EQ(got, wait.got);
        if (wait.at_deadline) {
            // A wait may end late on a busy host but never early, so the lower bound is exact and
            // the upper one generous.
            EXPECT_GE(took, 300ms);
            EXPECT_LT(took, 2s);
        } else {
            // This lies well under the 300 ms deadline, so a wait that only ended at its deadline
            // would fail here.
            EXPECT_LT(took, 200ms);
        }
    }
    // The script is local to this test and is gone before TearDown destroys the window, so the
    // window must let go of it here.
    window_->take_keys_from(nullptr);
}

}  // namespace

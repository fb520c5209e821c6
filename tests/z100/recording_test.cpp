// The machine's paced clock, the frame-change detector, and recordings of the
// screen as animated GIFs, read back through giflib.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/gif_animation.h"
#include "tests/support/test_support.h"
#include "z100/frame_change.h"
#include "z100/gif_recording.h"
#include "z100/machine.h"
#include "z100/pace.h"
#include "z100/recorder.h"

namespace {

using namespace std::chrono_literals;
using z100::Frame;
using z100::Nanoseconds;

// A host whose time moves only when the clock sleeps or the test says so.
class FakeHost final : public z100::HostTime {
  public:
    Nanoseconds now() override { return now_; }
    void sleep_for(Nanoseconds duration) override {
        now_ += duration;
        slept_ += duration;
        ++sleeps_;
    }
    Nanoseconds now_{1s};  // not zero: the clock counts from its start
    Nanoseconds slept_{0};
    int sleeps_ = 0;
};

// ---- PaceClock --------------------------------------------------------------

TEST(PaceClock, PacedTimeIsCountedInStoresAndTheHostIsKeptBehindIt) {
    FakeHost host;
    z100::PaceClock clock(host);
    clock.set_store_period(0.001, 0);
    clock.set_paced(true, 0);
    EXPECT_EQ(clock.run_time(1000), 1s);
    host.now_ += 200ms;  // the host took 0.2 s for those stores
    clock.keep_pace(1000);
    EXPECT_EQ(host.slept_, 800ms);
    // Less ahead than the shortest sleep: saved up for later.
    clock.keep_pace(1000 + 0);
    clock.keep_pace(1000);
    EXPECT_EQ(host.sleeps_, 1);
}

TEST(PaceClock, AWaitCountsTheHostsTimeAndTheStoresGoOnFromThere) {
    FakeHost host;
    z100::PaceClock clock(host);
    clock.set_store_period(0.01, 0);
    clock.set_paced(true, 0);
    clock.keep_pace(100);  // 1 s of drawing, slept through
    host.now_ += 5s;       // then the user takes 5 s over a key
    clock.waited(100);
    EXPECT_EQ(clock.run_time(100), 6s);
    EXPECT_EQ(clock.run_time(150), 6500ms);
    // A wait that took no time changes nothing.
    clock.keep_pace(150);
    clock.waited(150);
    EXPECT_EQ(clock.run_time(150), 6500ms);
}

TEST(PaceClock, UnpacedTimeIsTheHostsAndSwitchingKeepsItContinuous) {
    FakeHost host;
    z100::PaceClock clock(host);
    clock.set_store_period(0.5, 0);
    EXPECT_FALSE(clock.paced());
    host.now_ += 3s;
    EXPECT_EQ(clock.run_time(1000), 3s);  // stores take no time of their own
    clock.set_paced(true, 1000);
    EXPECT_EQ(clock.run_time(1000), 3s);
    EXPECT_EQ(clock.run_time(1004), 5s);
    clock.keep_pace(1004);
    clock.set_paced(false, 1004);
    EXPECT_EQ(clock.run_time(2000), 5s);
    host.now_ += 1s;
    EXPECT_EQ(clock.run_time(2000), 6s);
    EXPECT_EQ(host.sleeps_, 1);
}

TEST(PaceClock, APacedMachineSleepsAsItStoresAndWaits) {
    FakeHost host;
    z100::Machine machine({}, host);
    machine.set_store_period(0.001);
    machine.set_paced(true);
    for (int i = 0; i < 1024; ++i) machine.plane_write(0xE000, 0, 1);
    EXPECT_EQ(machine.run_time(), 1024ms);
    EXPECT_EQ(host.slept_, 1024ms);  // kept pace every OBSERVE_PERIOD operations
    machine.keyboard().queue(uint8_t{'x'});
    host.now_ += 2s;
    machine.console_get_char();
    EXPECT_EQ(machine.run_time(), 3024ms);
}

// ---- changed_region ---------------------------------------------------------

Frame blank(uint16_t width, uint16_t height) {
    Frame frame;
    frame.width = width;
    frame.height = height;
    frame.palette = z100::palette_for({});
    frame.pixels.assign(static_cast<size_t>(width) * height, 0);
    return frame;
}

void paint(Frame& frame, int x, int y, uint8_t mix) {
    frame.pixels[static_cast<size_t>(y) * frame.width + x] = mix;
}

struct RegionCase {
    const char* name;
    std::vector<std::pair<int, int>> changed;  // pixels
    z100::Region expected;
};

TEST(ChangedRegion, IsTheSmallestRectangleAroundEveryChangedPixel) {
    const RegionCase cases[] = {
        {"none", {}, {}},
        {"one pixel", {{5, 7}}, {5, 7, 1, 1}},
        {"top left and bottom right", {{0, 0}, {39, 19}}, {0, 0, 40, 20}},
        {"top right and bottom left", {{39, 2}, {1, 18}}, {1, 2, 39, 17}},
        {"a row", {{3, 4}, {30, 4}}, {3, 4, 28, 1}},
        {"widest in a middle row", {{10, 1}, {2, 5}, {35, 6}, {10, 9}}, {2, 1, 34, 9}},
    };
    for (const RegionCase& c : cases) {
        Frame before = blank(40, 20), after = blank(40, 20);
        for (auto [x, y] : c.changed) paint(after, x, y, 4);
        EXPECT_EQ(z100::changed_region(before, after), c.expected) << c.name;
        EXPECT_EQ(z100::changed_region(after, before), c.expected) << c.name << ", reversed";
    }
    // Another size, or another monitor's colours, is all new.
    EXPECT_EQ(z100::changed_region(blank(40, 20), blank(40, 10)), (z100::Region{0, 0, 40, 10}));
    Frame grey = blank(40, 20);
    grey.palette = z100::palette_for({.monitor = z100::Monitor::mono});
    EXPECT_EQ(z100::changed_region(blank(40, 20), grey), (z100::Region{0, 0, 40, 20}));
}

// ---- GifRecording -------------------------------------------------------------

// Frame n of a build-up: rows 0 to n - 1 drawn in stripes of seven colours.
Frame built_up(int rows, uint16_t width = 64, uint16_t height = 32) {
    Frame frame = blank(width, height);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x)
            paint(frame, x, y, static_cast<uint8_t>(1 + (x / 3 + y) % 7));
    return frame;
}

gif_animation::Animation read_back(const std::string& path) {
    std::string why;
    std::optional<gif_animation::Animation> animation = gif_animation::read(path, &why);
    EXPECT_TRUE(animation.has_value()) << path << ": " << why;
    return animation.value_or(gif_animation::Animation{});
}

TEST(GifRecording, FramesPlayBackAsTheyWereShownWithTheirDelays) {
    test_support::ScratchDir dir;
    z100::GifRecording recording;
    std::string error;
    ASSERT_TRUE(recording.open(dir.file("r.gif"), error)) << error;
    EXPECT_TRUE(test_support::file_exists(dir.file("r.part")));
    std::vector<Frame> frames;
    for (int n = 0; n <= 32; n += 4) frames.push_back(built_up(n));
    for (size_t i = 0; i < frames.size(); ++i)
        ASSERT_TRUE(recording.add(frames[i], 1s + 50ms * static_cast<int>(i)));
    ASSERT_TRUE(recording.finish(1s + 50ms * 9 + 30ms, error)) << error;
    EXPECT_FALSE(test_support::file_exists(dir.file("r.part")));

    gif_animation::Animation animation = read_back(dir.file("r.gif"));
    ASSERT_EQ(animation.frames.size(), frames.size());
    EXPECT_EQ(animation.width, 64);
    EXPECT_EQ(animation.height, 32);
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(animation.frames[i].rgb, z100::frame_rgb(frames[i])) << "frame " << i;
        EXPECT_EQ(animation.frames[i].delay, i + 1 < frames.size() ? 5 : 8) << "frame " << i;
    }
    // Delta-coded: a frame covers only the rows it adds.
    EXPECT_EQ(animation.frames[3].top, 8);
    EXPECT_EQ(animation.frames[3].height, 4);
    EXPECT_EQ(recording.frames_written(), frames.size());
}

TEST(GifRecording, CloseFramesAreMergedAndRepeatsLeftOut) {
    test_support::ScratchDir dir;
    z100::GifRecording recording;
    std::string error;
    ASSERT_TRUE(recording.open(dir.file("m.gif"), error)) << error;
    recording.add(built_up(0), 0ms);
    recording.add(built_up(8), 100ms);
    recording.add(built_up(8), 150ms);   // the same screen: no new frame
    recording.add(built_up(9), 215ms);   // 1/100 s before the next: merged into it
    recording.add(built_up(10), 225ms);  // shown from 0.21 s
    recording.add(built_up(12), 400ms);
    ASSERT_TRUE(recording.finish(1s, error)) << error;

    gif_animation::Animation animation = read_back(dir.file("m.gif"));
    ASSERT_EQ(animation.frames.size(), 4u);
    EXPECT_EQ(animation.frames[1].rgb, z100::frame_rgb(built_up(8)));
    EXPECT_EQ(animation.frames[2].rgb, z100::frame_rgb(built_up(10)));
    EXPECT_EQ(animation.frames[1].delay, 11);
    EXPECT_EQ(animation.frames[2].delay, 19);
    EXPECT_EQ(animation.total_delay(), 100);  // the whole second, however it is split
}

TEST(GifRecording, SparseChangesLeaveTheRestTransparent) {
    // Every eighth row, as an interlaced picture's first pass draws them.
    test_support::ScratchDir dir;
    z100::GifRecording recording;
    std::string error;
    ASSERT_TRUE(recording.open(dir.file("t.gif"), error)) << error;
    Frame first = built_up(32, 320, 200);
    Frame second = first;
    for (int y = 0; y < 200; y += 8)
        for (int x = 0; x < 320; ++x) paint(second, x, y, static_cast<uint8_t>(x % 8));
    recording.add(first, 0ms);
    recording.add(second, 100ms);
    ASSERT_TRUE(recording.finish(200ms, error)) << error;

    gif_animation::Animation animation = read_back(dir.file("t.gif"));
    ASSERT_EQ(animation.frames.size(), 2u);
    EXPECT_FALSE(animation.frames[0].transparent);
    EXPECT_TRUE(animation.frames[1].transparent);
    EXPECT_EQ(animation.frames[1].rgb, z100::frame_rgb(second));
}

TEST(GifRecording, ADelayBeyondSixteenBitsIsSplitAndARevertedScreenStillCounts) {
    test_support::ScratchDir dir;
    z100::GifRecording recording;
    std::string error;
    ASSERT_TRUE(recording.open(dir.file("long.gif"), error)) << error;
    recording.add(built_up(4), 0s);
    recording.add(built_up(8), 1000s);  // a user who waited long over a key
    recording.add(built_up(9), 1000s + 10ms);
    recording.add(built_up(8), 1000s + 15ms);  // back to what the file shows
    ASSERT_TRUE(recording.finish(1001s, error)) << error;
    gif_animation::Animation animation = read_back(dir.file("long.gif"));
    EXPECT_EQ(animation.total_delay(), 100100);
    EXPECT_EQ(animation.frames.back().rgb, z100::frame_rgb(built_up(8)));
    for (const gif_animation::Shown& frame : animation.frames) EXPECT_LE(frame.delay, 65535);
}

TEST(GifRecording, AnotherMonitorsFramesComeWithTheirOwnColours) {
    // F9 in the window swaps the monitor in the middle of a recording.
    test_support::ScratchDir dir;
    z100::GifRecording recording;
    std::string error;
    ASSERT_TRUE(recording.open(dir.file("f9.gif"), error)) << error;
    auto grey = [](Frame frame) {
        frame.palette = z100::palette_for({.monitor = z100::Monitor::mono});
        return frame;
    };
    std::vector<Frame> frames = {built_up(8), grey(built_up(8)), grey(built_up(12)), built_up(16)};
    for (size_t i = 0; i < frames.size(); ++i)
        recording.add(frames[i], 100ms * static_cast<int>(i));
    ASSERT_TRUE(recording.finish(1s, error)) << error;
    gif_animation::Animation animation = read_back(dir.file("f9.gif"));
    ASSERT_EQ(animation.frames.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(animation.frames[i].rgb, z100::frame_rgb(frames[i])) << "frame " << i;
}

TEST(GifRecording, FramesOfAnotherSizeAreFittedToTheFirst) {
    test_support::ScratchDir dir;
    z100::GifRecording recording;
    std::string error;
    ASSERT_TRUE(recording.open(dir.file("fit.gif"), error)) << error;
    recording.add(built_up(0, 64, 32), 0ms);
    recording.add(built_up(40, 80, 40), 100ms);
    ASSERT_TRUE(recording.finish(200ms, error)) << error;
    gif_animation::Animation animation = read_back(dir.file("fit.gif"));
    ASSERT_EQ(animation.frames.size(), 2u);
    Frame expected = blank(64, 32);
    Frame big = built_up(40, 80, 40);
    for (int y = 0; y < 32; ++y)
        std::copy_n(&big.pixels[static_cast<size_t>(y) * 80], 64,
                    &expected.pixels[static_cast<size_t>(y) * 64]);
    EXPECT_EQ(animation.frames[1].rgb, z100::frame_rgb(expected));
}

TEST(GifRecording, NothingIsLeftWithoutAFrameOrWhenAbandoned) {
    test_support::ScratchDir dir;
    std::string error;
    {
        z100::GifRecording recording;
        ASSERT_TRUE(recording.open(dir.file("none.gif"), error));
        EXPECT_FALSE(recording.finish(1s, error));
        EXPECT_FALSE(error.empty());
    }
    {
        z100::GifRecording recording;
        ASSERT_TRUE(recording.open(dir.file("gone.gif"), error));
        recording.add(built_up(4), 0s);
        recording.add(built_up(8), 1s);
    }  // never finished
    for (const char* name : {"none.gif", "none.part", "gone.gif", "gone.part"})
        EXPECT_FALSE(test_support::file_exists(dir.file(name))) << name;
}

TEST(GifRecording, ThePartFileIsNeverOpenedThroughASymbolicLink) {
    test_support::ScratchDir dir;
    ASSERT_EQ(symlink("target", dir.file("link.part").c_str()), 0);
    z100::GifRecording recording;
    std::string error;
    EXPECT_FALSE(recording.open(dir.file("link.gif"), error));
    EXPECT_FALSE(test_support::file_exists(dir.file("target")));
    EXPECT_EQ(z100::part_path("a/b.GIF"), "a/b.part");
    EXPECT_EQ(z100::part_path("movie"), "movie.part");
}

TEST(GifRecording, NumberedRecordingsTakeTheNextFreeName) {
    test_support::ScratchDir dir;
    test_support::write_file(dir.file("z100-recording-001.gif"), {1});
    test_support::write_file(dir.file("z100-recording-002.part"), {1});
    z100::GifRecording recording;
    std::string path, error;
    ASSERT_TRUE(recording.open_numbered(dir.path(), path, error)) << error;
    EXPECT_EQ(path, dir.file("z100-recording-003.gif"));
    recording.add(built_up(4), 0s);
    ASSERT_TRUE(recording.finish(1s, error)) << error;
    EXPECT_EQ(test_support::read_file(dir.file("z100-recording-001.gif")), std::vector<uint8_t>{1});
    read_back(path);
}

TEST(GifRecording, CompletingNowEndsTheFileOnTheLatestFrame) {
    test_support::ScratchDir dir;
    std::string error;
    z100::GifRecording empty, early, recording;
    ASSERT_TRUE(empty.open(dir.file("empty.gif"), error));
    ASSERT_TRUE(early.open(dir.file("early.gif"), error));
    early.add(built_up(4), 0s);  // the first frame, still waiting for its delay
    ASSERT_TRUE(recording.open(dir.file("cut.gif"), error));
    for (int n = 0; n <= 20; n += 2) recording.add(built_up(n), 100ms * n);
    // What a write cut short by the signal would leave behind the whole frames.
    {
        std::FILE* part = std::fopen(dir.file("cut.part").c_str(), "ab");
        ASSERT_NE(part, nullptr);
        std::fputs("\x21\xF9half a frame", part);
        std::fclose(part);
    }
    z100::complete_recordings_now();

    for (const char* name : {"empty.gif", "empty.part", "early.part", "cut.part"})
        EXPECT_FALSE(test_support::file_exists(dir.file(name))) << name;
    gif_animation::Animation first = read_back(dir.file("early.gif"));
    ASSERT_EQ(first.frames.size(), 1u);
    EXPECT_EQ(first.frames[0].rgb, z100::frame_rgb(built_up(4)));
    gif_animation::Animation animation = read_back(dir.file("cut.gif"));
    ASSERT_EQ(animation.frames.size(), 11u);
    EXPECT_EQ(animation.frames.back().rgb, z100::frame_rgb(built_up(20)));

    // Nothing more is written to a completed recording, and its slot is free
    // for another once it is given up.
    recording.add(built_up(30), 5s);
    EXPECT_FALSE(recording.finish(6s, error));
    EXPECT_EQ(read_back(dir.file("cut.gif")).frames.size(), 11u);
    z100::GifRecording next;
    ASSERT_TRUE(next.open(dir.file("next.gif"), error)) << error;
    next.add(built_up(4), 0s);
    EXPECT_TRUE(next.finish(1s, error)) << error;
}

// ---- Recorder -------------------------------------------------------------------

// A screen set up: the power-on mode with four character rows of nine lines.
void set_up_screen(z100::Machine& machine) {
    machine.port_out(z100::PORT_CRTC_INDEX, 6);
    machine.port_out(z100::PORT_CRTC_DATA, 4);  // 4 rows of 9 lines: 36 lines
}

// One screen line drawn in all three planes, then the port write a program
// makes between two lines.
void draw_line(z100::Machine& machine, uint16_t y) {
    uint16_t offset = z100::line_offset(y, 9);
    for (uint16_t segment : {0xE000, 0xD000, 0xC000})
        for (uint16_t x = 0; x < 80; ++x)
            machine.plane_write(segment, static_cast<uint16_t>(offset + x),
                                static_cast<uint8_t>(segment == 0xD000 ? 0xF0 : 0x3C));
    machine.port_out(0xD8, 0x78);
}

TEST(Recorder, TakesFramesBetweenDrawingStepsAtTheMachinesPace) {
    test_support::ScratchDir dir;
    FakeHost host;
    z100::Machine machine({}, host);
    machine.set_store_period(0.1 / 240);  // a line of 240 stores in 0.1 s
    z100::Recorder recorder(machine);
    std::string error;
    ASSERT_TRUE(recorder.start(dir.file("lines.gif"), error)) << error;
    EXPECT_TRUE(machine.clock().paced());
    set_up_screen(machine);
    for (uint16_t y = 0; y < 36; ++y) draw_line(machine, y);
    machine.keyboard().queue(uint8_t{z100::KEY_ESCAPE});
    machine.console_get_char();
    Frame end = machine.frame();
    ASSERT_TRUE(recorder.finish(error)) << error;
    EXPECT_FALSE(machine.clock().paced());

    gif_animation::Animation animation = read_back(dir.file("lines.gif"));
    // A frame at the end of a line at least 1/25 s after the last: every
    // line or every other one.
    ASSERT_GE(animation.frames.size(), 18u);
    for (size_t i = 0; i + 1 < animation.frames.size(); ++i) {
        EXPECT_GE(animation.frames[i].delay, 10) << i;
        EXPECT_LE(animation.frames[i].delay, 20) << i;
    }
    std::vector<uint8_t> end_rgb = z100::frame_rgb(end);
    EXPECT_EQ(animation.frames.back().rgb, end_rgb);
    // Each frame shows whole lines only: a line is either as drawn or black.
    const size_t row = 640 * 3;
    for (const gif_animation::Shown& frame : animation.frames) {
        for (size_t y = 0; y < 36; ++y) {
            std::vector<uint8_t> line(frame.rgb.begin() + y * row,
                                      frame.rgb.begin() + (y + 1) * row);
            std::vector<uint8_t> drawn(end_rgb.begin() + y * row, end_rgb.begin() + (y + 1) * row);
            EXPECT_TRUE(line == drawn || line == std::vector<uint8_t>(row, 0)) << "line " << y;
        }
    }
    // From the first frame, at the end of the first or second line, to the
    // end of the last: 3.5 s or 3.4 s.
    EXPECT_GE(animation.total_delay(), 340);
    EXPECT_LE(animation.total_delay(), 350);
}

}  // namespace

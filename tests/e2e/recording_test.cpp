// Paced runs and recordings of build/z100, as a user makes them: the GIF it
// leaves, read back through giflib, against the screenshot of the same run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "host/recording.h"
#include "tests/support/child_process.h"
#include "tests/support/gif_animation.h"
#include "tests/support/program_runs.h"
#include "tests/support/test_support.h"
#include "tools/gif_writer.h"
#include "z100/machine.h"

namespace {

using test_support::CommandResult;
using test_support::ScratchDir;

constexpr int PICTURE_ROWS = 48;  // shown doubled: 96 screen lines

// A 64 x 48 picture whose every row has a colour of its own, none of them
// pure, so that dither size 1 and dither size 8 draw every row differently
// and none of them black.
void write_picture(const std::string& path) {
    gif_writer::ColorTable table;
    for (int i = 0; i < PICTURE_ROWS; ++i)
        table.colors.push_back({static_cast<uint8_t>(110 + 2 * i),
                                static_cast<uint8_t>(200 - 2 * i), static_cast<uint8_t>(90 + i)});
    gif_writer::Image image{.width = 64, .height = PICTURE_ROWS, .min_code_size = 6};
    for (int y = 0; y < PICTURE_ROWS; ++y)
        for (int x = 0; x < 64; ++x) image.pixels.push_back(static_cast<uint8_t>(y));
    gif_writer::Gif gif{.width = 64, .height = PICTURE_ROWS, .global_table = table};
    gif.blocks.push_back(image);
    test_support::write_file(path, gif_writer::encode(gif));
}

CommandResult z100(std::vector<std::string> args) {
    args.insert(args.begin(), {test_support::z100_program(), "--headless"});
    return test_support::run_command(args, 120);
}

gif_animation::Animation read_recording(const std::string& path) {
    std::string why;
    std::optional<gif_animation::Animation> animation = gif_animation::read(path, &why);
    EXPECT_TRUE(animation.has_value()) << path << ": " << why;
    return animation.value_or(gif_animation::Animation{});
}

struct Recorded {
    ScratchDir dir;
    CommandResult result;
    gif_animation::Animation animation;
    program_runs::Png screenshot;
    double wall_seconds = 0;
};

// One paced, recorded run of the picture with these keys and options.
void record(Recorded& run, const std::string& keys, std::vector<std::string> options,
            const std::vector<std::string>& plax = {"pic"}) {
    write_picture(run.dir.file("pic.gif"));
    options.insert(options.end(), {"--keys", keys, "--record", run.dir.file("rec.gif"),
                                   "--screenshot", run.dir.file("shot.png"), "--"});
    options.insert(options.end(), plax.begin(), plax.end());
    auto start = std::chrono::steady_clock::now();
    run.result = z100(options);
    run.wall_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
    EXPECT_FALSE(test_support::file_exists(run.dir.file("rec.part")));
    run.animation = read_recording(run.dir.file("rec.gif"));
    run.screenshot = program_runs::read_png(run.dir.file("shot.png"));
    ASSERT_FALSE(run.screenshot.rgb.empty());
}

using Row = std::vector<uint8_t>;
Row row_of(const std::vector<uint8_t>& rgb, int width, int y) {
    auto begin = rgb.begin() + static_cast<std::ptrdiff_t>(y) * width * 3;
    return Row(begin, begin + width * 3);
}
bool black(const Row& row) {
    return std::all_of(row.begin(), row.end(), [](uint8_t v) { return v == 0; });
}

TEST(Recording, FramesOnlyAddRowsAndTheLastIsTheScreenshot) {
    Recorded run;
    record(run, "", {"--pace", "1"});
    const gif_animation::Animation& a = run.animation;
    ASSERT_GT(a.frames.size(), 1u);
    ASSERT_EQ(a.width, static_cast<int>(run.screenshot.width));
    ASSERT_EQ(a.height, static_cast<int>(run.screenshot.height));
    EXPECT_EQ(a.frames.back().rgb, run.screenshot.rgb);

    // Every line of every frame is black (not drawn yet) or as it ends; once
    // drawn it stays; and each frame draws at least one more.
    const std::vector<uint8_t>& end = a.frames.back().rgb;
    std::vector<bool> drawn(static_cast<size_t>(a.height), false);
    size_t drawn_count = 0;
    for (size_t f = 0; f < a.frames.size(); ++f) {
        size_t count = 0;
        for (int y = 0; y < a.height; ++y) {
            Row line = row_of(a.frames[f].rgb, a.width, y);
            bool as_at_end = line == row_of(end, a.width, y);
            EXPECT_TRUE(as_at_end || black(line)) << "frame " << f << " line " << y;
            EXPECT_FALSE(drawn[static_cast<size_t>(y)] && !as_at_end)
                << "frame " << f << " line " << y << " was drawn before";
            if (as_at_end && !black(line)) {
                drawn[static_cast<size_t>(y)] = true;
                ++count;
            }
        }
        if (f > 0) {
            EXPECT_GT(count, drawn_count) << "frame " << f << " adds nothing";
        }
        drawn_count = count;
    }
    EXPECT_EQ(drawn_count, static_cast<size_t>(2 * PICTURE_ROWS));
}

TEST(Recording, ARedrawShowsAsANewBuildUp) {
    Recorded run;
    record(run, "3\\r", {"--pace", "1"});  // drawn at dither size 1, redrawn at 8
    const gif_animation::Animation& a = run.animation;
    EXPECT_EQ(a.frames.back().rgb, run.screenshot.rgb);

    // The frame where the first build-up is complete: its lines are all drawn.
    size_t first_done = 0;
    while (first_done < a.frames.size() &&
           black(row_of(a.frames[first_done].rgb, a.width, 2 * PICTURE_ROWS - 1)))
        ++first_done;
    ASSERT_LT(first_done, a.frames.size());
    const std::vector<uint8_t>& before = a.frames[first_done].rgb;
    const std::vector<uint8_t>& after = a.frames.back().rgb;
    for (int y = 0; y < 2 * PICTURE_ROWS; ++y)
        ASSERT_NE(row_of(before, a.width, y), row_of(after, a.width, y)) << "line " << y;

    // Then the lines turn from the first drawing into the second from the top
    // down, over several frames.
    size_t mixed = 0, last_turned = 0;
    for (size_t f = first_done + 1; f < a.frames.size(); ++f) {
        size_t turned = 0;
        for (int y = 0; y < 2 * PICTURE_ROWS; ++y) {
            Row line = row_of(a.frames[f].rgb, a.width, y);
            if (line == row_of(after, a.width, y)) {
                EXPECT_EQ(turned, static_cast<size_t>(y)) << "frame " << f << ": not from the top";
                ++turned;
            } else {
                EXPECT_EQ(line, row_of(before, a.width, y)) << "frame " << f << " line " << y;
            }
        }
        EXPECT_GE(turned, last_turned);
        last_turned = turned;
        if (turned > 0 && turned < static_cast<size_t>(2 * PICTURE_ROWS)) ++mixed;
    }
    EXPECT_GE(mixed, 5u);
}

// The recording plays for the pace, within a tenth, whenever the machine kept
// up with it. Where it could not (a sanitizer build on a loaded machine spends
// longer on its own frames than the pace allows), the recording shows the run
// as it went, so it may play longer, but never longer than the run took.
void expect_played_at_pace(const Recorded& run, double pace_seconds) {
    const double hundredths = run.animation.total_delay();
    EXPECT_GE(hundredths, 90 * pace_seconds);
    EXPECT_LE(hundredths, 100 * std::max(1.1 * pace_seconds, run.wall_seconds))
        << "the run took " << run.wall_seconds << " s";
}

TEST(Recording, PlaysAtThePaceTheRunTook) {
    Recorded run;
    record(run, "", {"--pace", "2"});
    expect_played_at_pace(run, 2.0);
    EXPECT_GE(run.wall_seconds, 1.5);
    // PLAX's clock is the host's: the decoding took the stretched time (in
    // whole seconds of the time of day, so 2 s can read as 1 to 3).
    EXPECT_TRUE(std::regex_search(run.result.out, std::regex(" [123] seconds to decode")))
        << run.result.out;
}

TEST(Recording, WithoutPaceItRecordsAtThreeSecondsAndSaysSo) {
    Recorded run;
    record(run, "", {});
    expect_played_at_pace(run, 3.0);
    EXPECT_NE(run.result.err.find("pace of 3 seconds"), std::string::npos) << run.result.err;
}

// A headless run in `dir` of the picture there, recorded to rec.gif at this pace.
test_support::ChildOptions recording_run(const ScratchDir& dir, const std::string& pace) {
    write_picture(dir.file("pic.gif"));
    test_support::ChildOptions options;
    options.argv = {test_support::z100_program(),
                    "--headless",
                    "--keys=",
                    "--pace",
                    pace,
                    "--record",
                    "rec.gif",
                    "--",
                    "pic"};
    options.directory = dir.path();
    return options;
}

TEST(Recording, ASignalLeavesAGifEndingOnItsLastWholeFrame) {
    const std::vector<int> endings = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE};
    for (int signal_number : endings) {
        ScratchDir dir;
        test_support::Child child(recording_run(dir, "20"));
        ASSERT_TRUE(child.started());
        // Until the first frame is in the part file, then a second more.
        struct stat info {};
        for (int i = 0; i < 500; ++i) {
            child.pump(20);
            if (stat(dir.file("rec.part").c_str(), &info) == 0 && info.st_size > 0) break;
        }
        ASSERT_GT(info.st_size, 0) << "no frame was written";
        for (int i = 0; i < 50; ++i) child.pump(20);
        child.send(signal_number);
        test_support::ChildResult result = child.finish();
        EXPECT_EQ(result.signal, signal_number);
        EXPECT_FALSE(test_support::file_exists(dir.file("rec.part")));
        EXPECT_FALSE(test_support::file_exists(dir.file("raster.tmp")));
        gif_animation::Animation animation = read_recording(dir.file("rec.gif"));
        EXPECT_GE(animation.frames.size(), 2u) << strsignal(signal_number);
    }
}

TEST(Recording, FramesAreLaidOutAsTheScreenshotsAre) {
    // The 240-line screen: its own 640 x 240 pixels, or the 4:3 picture.
    for (const char* aspect : {"native", "4:3"}) {
        Recorded run;
        record(run, "", {"--pace", "0.5", "--aspect", aspect}, {"pic", "/I"});
        SCOPED_TRACE(aspect);
        EXPECT_EQ(run.animation.width, 640);
        EXPECT_EQ(run.animation.height, std::string(aspect) == "4:3" ? 480 : 240);
        ASSERT_FALSE(run.animation.frames.empty());
        EXPECT_EQ(run.animation.frames.back().rgb, run.screenshot.rgb);
    }
}

TEST(Recording, PlaxTakesPaceAndRecordBeforeThePicture) {
    ScratchDir dir;
    write_picture(dir.file("pic.gif"));
    auto plax = [&](std::vector<std::string> args) {
        args.insert(args.begin(), test_support::plax_program());
        return test_support::run_command(args, 60);
    };
    CommandResult result = plax({"--pace", "0.5", "--record=" + dir.file("rec.gif"), "pic"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_GT(read_recording(dir.file("rec.gif")).frames.size(), 1u);
    EXPECT_EQ(plax({"--pace", "0", "pic"}).exit_code, 64);
    // A picture of that name is the picture, and the rest is PLAX's.
    write_picture(dir.file("--pace.gif"));
    result = plax({"--pace", "/?"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_NE(result.out.find("Logical Screen: 64*48"), std::string::npos) << result.out;
    result = plax({"pic", "--record", dir.file("not.gif")});
    EXPECT_FALSE(test_support::file_exists(dir.file("not.gif")));
}

TEST(Recording, NoneIsWrittenWhenTheScreenIsNeverSetUp) {
    struct Case {
        std::vector<std::string> plax;
        int exit_code;
    };
    for (const Case& c : std::vector<Case>{{{"pic", "/?"}, 0}, {{"missing"}, 2}, {{"/D8"}, 1}}) {
        ScratchDir dir;
        write_picture(dir.file("pic.gif"));
        std::vector<std::string> args = {"--keys=", "--record", dir.file("rec.gif"), "--"};
        args.insert(args.end(), c.plax.begin(), c.plax.end());
        CommandResult result = z100(args);
        EXPECT_EQ(result.exit_code, c.exit_code) << c.plax[0];
        EXPECT_NE(result.err.find("no recording written"), std::string::npos) << result.err;
        EXPECT_FALSE(test_support::file_exists(dir.file("rec.gif"))) << c.plax[0];
        EXPECT_FALSE(test_support::file_exists(dir.file("rec.part"))) << c.plax[0];
    }
}

TEST(Recording, AFileThatCannotBeWrittenEndsTheRunBeforeItStarts) {
    ScratchDir dir;
    write_picture(dir.file("pic.gif"));
    CommandResult result =
        z100({"--keys=", "--record", dir.file("no/such/folder/rec.gif"), "--", "pic"});
    EXPECT_EQ(result.exit_code, 73);
    EXPECT_NE(result.err.find("cannot write the recording"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
}

TEST(WindowRecording, F10RecordsTheScreenUntilPressedAgainUnderTheNextFreeName) {
    ScratchDir dir;
    z100::Machine machine;
    machine.port_out(z100::PORT_CRTC_INDEX, 6);
    machine.port_out(z100::PORT_CRTC_DATA, 30);  // 30 rows of 9 lines
    machine.plane_write(0xE000, 0, 0xFF);
    machine.set_store_period(0.0002);
    test_support::write_file(dir.file("z100-recording-001.gif"), {'k', 'e', 'e', 'p'});
    host::WindowRecording f10(machine, z100::Aspect::four_by_three, "plax");
    testing::internal::CaptureStderr();
    f10.toggle();
    EXPECT_TRUE(f10.recording());
    EXPECT_TRUE(machine.clock().paced());
    // Lines drawn while it records, at its pace.
    for (uint16_t line = 1; line < 100; ++line) {
        for (uint16_t x = 0; x < 80; ++x)
            machine.plane_write(0xE000, static_cast<uint16_t>(z100::line_offset(line, 9) + x),
                                0xFF);
        machine.port_out(0xD8, 0x78);
    }
    f10.toggle();
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(f10.recording());
    EXPECT_FALSE(machine.clock().paced());
    EXPECT_EQ(said,
              "plax: recording the screen to z100-recording-002.gif (F10 stops)\n"
              "plax: saved the recording as z100-recording-002.gif\n");
    EXPECT_EQ(test_support::read_file(dir.file("z100-recording-001.gif")),
              (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    gif_animation::Animation recorded = read_recording(dir.file("z100-recording-002.gif"));
    EXPECT_GT(recorded.frames.size(), 10u);
    EXPECT_EQ(recorded.height, 480);  // laid out 4:3
    EXPECT_EQ(recorded.frames.back().rgb, z100::frame_rgb(z100::four_by_three(machine.frame())));
    // The first frame is the screen as it was at F10: its first line lit,
    // shown on the first row or two of the 4:3 picture.
    int lit = 0;
    for (int y = 0; y < recorded.height; ++y)
        lit += black(row_of(recorded.frames.front().rgb, recorded.width, y)) ? 0 : 1;
    EXPECT_GE(lit, 1);
    EXPECT_LE(lit, 2);
}

TEST(Recording, AWriteThatFailsIsReportedAndLeavesNothing) {
    // A file size limit the recording outgrows (SIGXFSZ is ignored, so the
    // write fails).
    ScratchDir dir;
    test_support::ChildOptions options = recording_run(dir, "0.5");
    options.file_size_limit = 200;
    test_support::ChildResult result = test_support::run_child(options);
    EXPECT_EQ(result.exit_code, 73) << result.err;
    EXPECT_NE(result.err.find("cannot write the recording rec.gif"), std::string::npos)
        << result.err;
    EXPECT_FALSE(test_support::file_exists(dir.file("rec.gif")));
    EXPECT_FALSE(test_support::file_exists(dir.file("rec.part")));
}

TEST(Pace, AHeadlessRunTakesThatLongWithoutARecording) {
    ScratchDir dir;
    write_picture(dir.file("pic.gif"));
    auto start = std::chrono::steady_clock::now();
    CommandResult result = z100({"--keys=", "--pace", "1.5", "--", "pic"});
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_GE(seconds, 1.4);
    EXPECT_EQ(result.err, "");
}

}  // namespace

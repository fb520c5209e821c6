// The video mode setup, seen from outside: the console exchange, the ports in
// order, and the record it fills; on the emulated machine and on a scripted
// console where the machine cannot misbehave enough.
#include <gtest/gtest.h>

#include <ostream>

#include <deque>
#include <string>
#include <vector>

#include "app/run.h"
#include "display/video_mode.h"
#include "host/machine_hardware.h"
#include "platform/platform.h"
#include "tests/support/fake_machine.h"
#include "z100/machine.h"

namespace {

using Lines = std::vector<std::string>;

// A machine bound to the platform with its trace recorded, for one test.
struct OnMachine {
    // The first character of `config` is the display digit and the second the class letter, so the
    // string needs at least two.
    explicit OnMachine(const char* config = "0B")
        : machine({static_cast<uint8_t>(config[0]), static_cast<uint8_t>(config[1])}),
          hardware(machine, &output) {
        // The program's state is global, so it is cleared before the test as well as after it. The
        // binding is global too: when two of these live at once, the newer one holds it.
        plax::reset_program_state();
        machine.set_trace(&trace);
        plax::bind_hardware(&hardware);
    }
    ~OnMachine() {
        // The destructor's body runs before the members go, so the program lets go of `hardware`
        // while it still exists.
        plax::bind_hardware(nullptr);
        plax::reset_program_state();
    }
    // Clearing the trace first leaves just this call's operations in it. The record is taken by
    // value and returned, so a test can preset fields or pass on the result of an earlier call.
    plax::ScreenInfo call(uint16_t mode, plax::ScreenInfo info = {}) {
        trace.lines.clear();
        plax::set_video_mode(mode, &info);
        return info;
    }
    // The trace without the reads of the status port.
    Lines without_status() const {
        // The number of status reads is checked by a test of its own, so exact lists of operations
        // leave them out.
        Lines kept;
        for (const std::string& line : trace.lines)
            if (line.rfind("in E0", 0) != 0) kept.push_back(line);
        return kept;
    }

    // The machine and the output are declared before `hardware`, which is built from them and must
    // be destroyed first.
    z100::Machine machine;
    std::string output;
    host::MachineHardware hardware;
    z100::TraceMemory trace;
};

// In ASCII the query is ESC i 0 and the answer ESC i E 0 B. The leading poll finds no key waiting.
const Lines QUERY_AND_ANSWER_0B = {"poll --", "putc 1B", "putc 69", "putc 30", "getc 1B",
                                   "getc 69", "getc 45", "getc 30", "getc 42"};

Lines concat(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The list is compared whole, so an extra, missing or swapped operation fails. Note that register
// 7 is written before register 6, and that the low bits of D8 are set before the first register
// write and cleared as the very last step.
TEST(SetVideoMode, The480LineCallInOrder) {
    OnMachine on;
    plax::ScreenInfo info = on.call(plax::MODE_480_LINES);
    Lines expected =
        concat(QUERY_AND_ANSWER_0B,
               {
                   "putc 1B",   "putc 48",   "putc 1B",   "putc 78",   "putc 35",  // step 5
                   "in D8 00",  "out D8 07",                                       // step 6
                   "out DC 00", "out DD 6F", "out DC 02", "out DD 58",             // step 7
                   "out DC 04", "out DD 1F", "out DC 05", "out DD 06",             //
                   "out DC 07", "out DD 1E", "out DC 06", "out DD 1E",             //
                   "out DC 08", "out DD 03", "out DC 09", "out DD 0E",             //
                   "out DC 0C", "out DD 00", "out DC 0D", "out DD 00",             // step 8
                   "out DA 00",                                                    // step 9
                   "in DB 00",  "out DB 00", "in D9 00",  "out D9 00",             // step 11
                   "in D9 00",  "out D9 08", "in D8 07",  "out D8 00",             // 13, 14
               });
    EXPECT_EQ(on.without_status(), expected);
    EXPECT_EQ(info.lines, 480);
    EXPECT_EQ(on.machine.crtc().geometry().lines, 480);
}

// The status reads: one edge after step 9, three after step 11, each a run of
// 1s (possibly none) then 0s then a single 1 that ends it.
TEST(SetVideoMode, WaitsForOneEdgeThenThree) {
    OnMachine on;
    on.call(plax::MODE_400_LINES);
    // Two marks are expected, one for the DA write and one for the write of 00 to D9. The later
    // write of 08 to D9 adds none, so the reads after the second mark stay together.
    std::string status;  // one letter per status read, 'h' bit 4 set, 'l' clear, '|' elsewhere
    for (const std::string& line : on.trace.lines) {
        if (line.rfind("in E0", 0) == 0) {
            status += line == "in E0 10" ? 'h' : 'l';
        } else if (line.rfind("out DA", 0) == 0 || line.rfind("out D9 00", 0) == 0) {
            status += '|';
        }
    }
    // Split the reads into edges: each ends at an 'h' that follows an 'l'.
    size_t after_da = status.find('|'), after_d9 = status.find('|', after_da + 1);
    // This covers both marks: if the first is missing, npos + 1 wraps to 0 and the second search
    // fails as well.
    ASSERT_NE(after_d9, std::string::npos) << status;
    // Counts rises: "hhllh" gives 1 and "lhlhlh" gives 3. Reads that stop on a low, as in "hl",
    // give -1, which matches neither expected count.
    auto edges = [](const std::string& reads) {
        int count = 0;
        bool seen_low = false;
        for (char c : reads) {
            if (c == 'l') seen_low = true;
            if (c == 'h' && seen_low) {
                ++count;
                seen_low = false;
            }
        }
        return reads.empty() || reads.back() == 'h' ? count : -1;  // ends on a rise
    };
    EXPECT_EQ(edges(status.substr(after_da + 1, after_d9 - after_da - 1)), 1) << status;
    EXPECT_EQ(edges(status.substr(after_d9 + 1)), 3) << status;
}

TEST(SetVideoMode, ReadModifyWriteKeepsTheOtherBits) {
    OnMachine on;
    // Values that differ from what the mode setup writes, so a plain overwrite would show.
    // Whatever these writes leave in the trace is cleared by call().
    on.machine.port_out(0xD8, 0xF0);
    on.machine.port_out(0xD9, 0x00);
    on.machine.port_out(0xDB, 0xFF);
    on.call(plax::MODE_240_LINES);
    Lines ports;
    for (const std::string& line : on.without_status())
        if (line.find(" D8 ") != std::string::npos || line.find(" D9 ") != std::string::npos ||
            line.find(" DB ") != std::string::npos)
            ports.push_back(line);
    // D8 goes from F0 to F7 and back to F0, its upper bits untouched. DB loses just bit 3, FF to
    // F7, which a start from 00 could not show.
    EXPECT_EQ(ports, (Lines{"in D8 F0", "out D8 F7", "in DB FF", "out DB F7", "in D9 00",
                            "out D9 00", "in D9 00", "out D9 08", "in D8 F7", "out D8 F0"}));
    EXPECT_EQ(on.machine.video_control(0xD8), 0xF0);
    EXPECT_EQ(on.machine.video_control(0xDB), 0xF7);
}

TEST(SetVideoMode, EachModeWritesItsTableThenTheStartAddress) {
    // One row per mode, its columns in the sequence of `order` below, so the fifth value belongs
    // to register 7 and the sixth to register 6. In mode 0 register 6 is 0x19, or 25 rows, and
    // register 9 is 8, for 9 scan lines a row: 25 x 9 = 225 lines.
    const std::vector<std::vector<uint8_t>> values = {
        {0x6F, 0x58, 0x1B, 0x06, 0x1A, 0x19, 0x00, 0x08},
        {0x6F, 0x58, 0x0F, 0x02, 0x0E, 0x0C, 0x00, 0x0F},
        {0x71, 0x59, 0x0F, 0x02, 0x0F, 0x0F, 0x00, 0x0F},
        {0x6F, 0x58, 0x1F, 0x04, 0x1D, 0x19, 0x03, 0x0E},
        {0x6F, 0x58, 0x38, 0x03, 0x35, 0x32, 0x03, 0x07},
        {0x6F, 0x58, 0x1F, 0x06, 0x1E, 0x1E, 0x03, 0x0E},
    };
    const uint16_t lines[] = {225, 192, 240, 400, 450, 480};
    const uint8_t order[] = {0, 2, 4, 5, 7, 6, 8, 9};
    for (uint16_t mode = 0; mode < 6; ++mode) {
        // A new machine for each mode, or the check of untouched registers could meet values left
        // by the mode before.
        OnMachine on;
        plax::ScreenInfo info = on.call(mode);
        Lines crtc;
        for (const std::string& line : on.trace.lines)
            if (line.rfind("out DC", 0) == 0 || line.rfind("out DD", 0) == 0) crtc.push_back(line);
        Lines expected;
        char text[16];
        for (int i = 0; i < 8; ++i) {
            std::snprintf(text, sizeof text, "out DC %02X", order[i]);
            expected.push_back(text);
            std::snprintf(text, sizeof text, "out DD %02X", values[mode][i]);
            expected.push_back(text);
        }
        // Registers 12 and 13, the start address, come after the mode's own values and are 0 in
        // every mode.
        expected = concat(expected, {"out DC 0C", "out DD 00", "out DC 0D", "out DD 00"});
        EXPECT_EQ(crtc, expected) << "mode " << mode;
        // The machine, reading its registers, shows as many lines as the record says.
        EXPECT_EQ(info.lines, lines[mode]) << "mode " << mode;
        EXPECT_EQ(on.machine.crtc().geometry().lines, lines[mode]) << "mode " << mode;
        // The registers no mode sets keep what the machine gave them.
        for (int untouched :
             {z100::CRTC_HORIZONTAL_DISPLAYED, z100::CRTC_SYNC_WIDTH, z100::CRTC_CURSOR_START,
              z100::CRTC_CURSOR_END, z100::CRTC_CURSOR_HIGH, z100::CRTC_CURSOR_LOW})
            EXPECT_EQ(on.machine.crtc().reg(untouched), z100::CRTC_POWER_ON[untouched]);
    }
}

struct Outcome {
    const char* config;
    uint16_t mode;
    plax::ScreenInfo info;  // from a record that held 7s before the call
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Outcome.
// Without it a failing case would be shown as raw bytes.
void PrintTo(const Outcome& outcome, std::ostream* out) {
    *out << outcome.config << " mode " << outcome.mode;
}

class Outcomes : public ::testing::TestWithParam<Outcome> {};

TEST_P(Outcomes, FillTheRecord) {
    const Outcome& outcome = GetParam();
    OnMachine on(outcome.config);
    // No expected value that the setup writes is 7, so a 7 afterwards means that the field was
    // left alone.
    plax::ScreenInfo info = on.call(outcome.mode, {7, 7, 7, 7, 7});
    EXPECT_EQ(info.colors, outcome.info.colors);
    EXPECT_EQ(info.lines, outcome.info.lines);
    EXPECT_EQ(info.capacity, outcome.info.capacity);
    EXPECT_EQ(info.unit_height, outcome.info.unit_height);
    EXPECT_EQ(info.lines_high, outcome.info.lines_high);
}

// Halving drops the remainder: mode 1 goes from 4 to 2, mode 2 from 3 to 1, and modes 4 and 5 from
// 1 to 0. A capacity of 0 therefore does not mean a refusal by itself; lines is 0 only when the
// mode is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, Outcomes,
    ::testing::Values(
        // Refused: colors, lines, capacity 0; unit_height and lines_high kept.
        Outcome{"0A", 5, {0, 0, 0, 7, 7}}, Outcome{"0A", 4, {0, 0, 0, 7, 7}},
        Outcome{"0B", 6, {0, 0, 0, 7, 7}}, Outcome{"0B", 0x8005, {0, 0, 0, 7, 7}},
        Outcome{"0B", 0xFFFF, {0, 0, 0, 7, 7}},
        // Class A: modes 0-3, capacity halved.
        Outcome{"0A", 0, {8, 225, 1, 9, 0}}, Outcome{"0A", 1, {8, 192, 2, 9, 0}},
        Outcome{"0A", 2, {8, 240, 1, 9, 0}}, Outcome{"0A", 3, {8, 400, 1, 18, 1}},
        // Class B keeps the full capacity; display digit 1 has two colours.
        Outcome{"1B", 5, {2, 480, 1, 18, 1}}, Outcome{"0B", 2, {8, 240, 3, 9, 0}},
        Outcome{"2B", 4, {8, 450, 1, 18, 1}}, Outcome{"1B", 1, {2, 192, 4, 9, 0}},
        // Any other letter: all modes, capacity halved.
        Outcome{"0D", 4, {8, 450, 0, 18, 1}}, Outcome{"0D", 5, {8, 480, 0, 18, 1}},
        Outcome{"9z", 1, {8, 192, 2, 9, 0}}),
    [](const ::testing::TestParamInfo<Outcome>& param) {
        // Test names may hold only letters, digits and underscores and must be unique, so a
        // configuration and mode pair can be listed once. The first case is config0A_mode5.
        return std::string("config") + param.param.config + "_mode" +
               std::to_string(param.param.mode);
    });

TEST(SetVideoMode, ARefusedCallOnlyAsks) {
    OnMachine on("0A");
    plax::ScreenInfo info = on.call(plax::MODE_480_LINES);
    EXPECT_EQ(info.lines, 0);
    // The whole trace, status reads included: after the answer's last byte, 41 for class A, no
    // port is touched.
    EXPECT_EQ(on.trace.lines, (Lines{"poll --", "putc 1B", "putc 69", "putc 30", "getc 1B",
                                     "getc 69", "getc 45", "getc 30", "getc 41"}));
    EXPECT_EQ(on.machine.crtc().registers(), z100::CRTC_POWER_ON);
    // The fallback asks again and is accepted.
    info = on.call(plax::MODE_400_LINES, info);
    // The second call repeats the full query instead of relying on the class learned from the
    // first.
    EXPECT_EQ(Lines(on.trace.lines.begin(), on.trace.lines.begin() + 9),
              (Lines{"poll --", "putc 1B", "putc 69", "putc 30", "getc 1B", "getc 69", "getc 45",
                     "getc 30", "getc 41"}));
    EXPECT_EQ(info.colors, 8);
    EXPECT_EQ(info.lines, 400);
    EXPECT_EQ(info.capacity, 1);
    EXPECT_EQ(info.unit_height, 18);
    EXPECT_EQ(info.lines_high, 1);
    EXPECT_EQ(on.machine.crtc().geometry().lines, 400);
}

TEST(SetVideoMode, KeysTypedBeforeTheCallAreDiscarded) {
    OnMachine on;
    on.machine.keyboard().queue({'3', '\r'});
    on.call(plax::MODE_480_LINES);
    // The two keys, 33 and 0D, are taken by polling before the query's first byte goes out, so
    // they cannot be mixed into the answer.
    EXPECT_EQ(Lines(on.trace.lines.begin(), on.trace.lines.begin() + 4),
              (Lines{"poll 33", "poll 0D", "poll --", "putc 1B"}));
    EXPECT_EQ(on.machine.keyboard().waiting(), 0u);
}

TEST(SetVideoMode, StateComesFromTheAnswerIn8Bits) {
    OnMachine on("1D");
    on.call(plax::MODE_225_LINES);
    // The digit gives the kind and the letter's distance from 'A' the class: "1D" gives 1 and 3.
    EXPECT_EQ(plax::display_kind, 1);
    EXPECT_EQ(plax::video_class, 3);
    OnMachine other("0@");  // '@' is one below 'A'
    other.call(plax::MODE_480_LINES);
    EXPECT_EQ(plax::display_kind, 0);
    // '@' minus 'A' is -1, which wraps to 0xFF in 8 bits.
    EXPECT_EQ(plax::video_class, 0xFF);
}

// The same global binding as OnMachine, but to a console whose keys and status reads the test
// lists itself. Use one for each case, so that its counters start afresh.
struct Bound {
    Bound() {
        plax::reset_program_state();
        plax::bind_hardware(&console);
    }
    ~Bound() {
        plax::bind_hardware(nullptr);
        plax::reset_program_state();
    }
    // Sends what the test says and counts what is done to it.
    test_support::FakeMachine console;
};

// In the first input, ESC i is followed by another ESC, which breaks that match and must at once
// count as the start of the next. The last input is split into two literals because the E after
// \x1b would otherwise be read as a further hex digit.
TEST(SetVideoMode, StrayInputBeforeTheAnswerIsSkipped) {
    // (input, display kind, video class): a broken partial match may start a new one.
    for (auto [input, kind, video] : std::vector<std::tuple<std::string, int, int>>{
             {"xy\x1bi\x1biE1B", 1, 1},
             {"\x1b\x1biE0C", 0, 2},
             {"\x1biX\x1biE3B", 3, 1},
             {"iE\x1b"
              "E\x1biE1A",
              1, 0},
         }) {
        Bound bound;
        bound.console.keys.assign(input.begin(), input.end());
        plax::ScreenInfo info;
        // The 192-line mode is accepted for every class in these cases, so a line count of 0 would
        // mean that the answer was misread.
        plax::set_video_mode(plax::MODE_192_LINES, &info);
        EXPECT_EQ(plax::display_kind, kind) << input;
        EXPECT_EQ(plax::video_class, video) << input;
        EXPECT_EQ(info.lines, 192) << input;
        // The answer ends each input, so an empty queue shows that it was read to its last
        // character.
        EXPECT_TRUE(bound.console.keys.empty()) << input;
    }
}

TEST(SetVideoMode, AConsoleThatNeverAnswersIsGivenUpOn) {
    Bound bound;
    plax::ScreenInfo info{7, 7, 7, 7, 7};
    plax::set_video_mode(plax::MODE_480_LINES, &info);
    // The wait is bounded by a number of key reads, not by time, which makes the count exact.
    // Giving up then looks like a refusal: the query was sent, three fields are 0 and no port was
    // used.
    EXPECT_EQ(bound.console.key_reads, plax::REPLY_WAIT_LIMIT);
    EXPECT_EQ(info.lines, 0);
    EXPECT_EQ(info.colors, 0);
    EXPECT_EQ(info.capacity, 0);
    EXPECT_EQ(bound.console.sent, "\x1bi0");
    EXPECT_EQ(bound.console.port_operations, 0u);
}

// Ones at the start do not count, as the wait may begin in the middle of a high phase: 10 10 00 00
// 10 takes all five reads. In the third case EF has bit 4 clear and FF has it set, so the rise
// comes at the third read. The last case leaves its final read untaken.
TEST(WaitStatusEdge, EndsOnTheFirstRiseAfterAZero) {
    // (status reads, how many of them the wait takes)
    for (auto [reads, taken] : std::vector<std::pair<std::vector<uint8_t>, size_t>>{
             {{0x00, 0x10}, 2},
             {{0x10, 0x10, 0x00, 0x00, 0x10}, 5},
             {{0x10, 0xEF, 0xFF}, 3},  // only bit 4 counts
             {{0x00, 0x00, 0x00, 0x10, 0x00}, 4},
         }) {
        Bound bound;
        bound.console.status.assign(reads.begin(), reads.end());
        plax::wait_status_edge();
        EXPECT_EQ(bound.console.port_operations, taken);
    }
}

TEST(PutConsoleString, SendsUpToTheNul) {
    Bound bound;
    plax::put_console_string("\x1bH\x1bx5");
    plax::put_console_string("");
    // Unchanged by the second call: an empty string sends nothing, not even its NUL.
    EXPECT_EQ(bound.console.sent, "\x1bH\x1bx5");
}

TEST(VideoModeState, ResetRestoresProgramStart) {
    {
        // Digit 5 and letter D make both the kind and the class nonzero, so the zeros expected
        // below can come only from a reset. The inner block ends the object's life, and its
        // destructor does that reset.
        OnMachine on("5D");
        on.call(plax::MODE_480_LINES);
        // call() fills a record of its own, so the program's global record is changed separately
        // here.
        plax::change_screen_info(&plax::ScreenInfo::lines, 480);
    }
    EXPECT_EQ(plax::display_kind, 0);
    EXPECT_EQ(plax::video_class, 0);
    EXPECT_EQ(plax::screen_info.lines, 0);
}

TEST(VideoModeTables, DescribeTheSixModes) {
    const uint16_t lines[] = {225, 192, 240, 400, 450, 480};
    // A row holds its values by position, and MODE_CRTC_REGISTERS tells which register each
    // position stands for. A register missing there fails the test and gives 0, so the remaining
    // checks still run.
    auto value_of = [](const plax::ModeRow& row, uint8_t reg) {
        for (uint16_t i = 0; i < plax::MODE_CRTC_COUNT; ++i)
            if (plax::MODE_CRTC_REGISTERS[i] == reg) return row.crtc[i];
        ADD_FAILURE() << "no mode sets R" << int(reg);
        return uint8_t{0};
    };
    for (uint16_t mode = 0; mode < plax::MODE_COUNT; ++mode) {
        const plax::ModeRow& row = plax::MODE_TABLE[mode];
        EXPECT_EQ(row.last_line + 1, lines[mode]);
        // Lines = R6 x scan lines per row; R9 is that count less 1, or 2 interlaced.
        uint8_t r6 = value_of(row, plax::CRTC_VERTICAL_DISPLAYED);
        uint8_t r8 = value_of(row, plax::CRTC_INTERLACE_MODE);
        uint8_t r9 = value_of(row, plax::CRTC_MAX_SCAN_LINE_ADDRESS);
        EXPECT_EQ(r6 * row.scan_lines, lines[mode]);
        // In the 480-line mode 30 rows of 16 scan lines are interlaced, so register 9 is 14. In
        // the 225-line mode 25 rows of 9 are not, and it is 8.
        EXPECT_EQ(r9, row.scan_lines - (r8 == 3 ? 2 : 1));
    }
}

}  // namespace

// The fuzz harness and what it stands on: its file system in memory acts as
// the disk does, the input's header says what the fuzzer means it to, the
// checks catch each broken promise, and every seed of the project's own (and
// every malformed picture of the corpus under a tight heap and a failing
// disk) runs clean through it in every build, not only the fuzzer's.
//
// Fuzzer findings are kept here as regression cases, each a small fixture
// made with the GIF writer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/fuzz_case.h"
#include "fuzz/seeds.h"
#include "gif/input_buffer.h"
#include "platform/platform.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/test_support.h"
#include "tools/gif_writer.h"

namespace {

using plax_fuzz::Header;

// ---- The file system in memory against the disk -----------------------------

struct FileOp {
    // open_read and create add a slot to the script's list of handles. The other kinds use a slot
    // or a name that is already there.
    enum Kind { open_read, create, read, write, seek, close, remove } kind;
    // Counted from 0 in the order of the open_read and create steps, failed ones included, so a
    // refused create still takes up a number.
    int handle = 0;     // which of the handles opened so far
    int32_t value = 0;  // bytes to read or write, or the offset
    // Used by open_read, create and remove only; the other operations go by handle.
    const char* name = "raster.tmp";
};

// The steps carry no expected results: what the disk answers is the expectation.
struct FileScript {
    const char* name;
    std::vector<FileOp> ops;
};

// GoogleTest finds this by argument-dependent lookup and prints the script's name in a failure,
// rather than the raw bytes of the struct.
void PrintTo(const FileScript& script, std::ostream* os) {
    *os << script.name;
}

// Each operation's result, and each read's bytes.
std::vector<std::string> play(plax::FileSystem& files, const FileScript& script) {
    // Results are kept as text, so that two runs compare as plain lists and a mismatch shows the
    // operation and its answer.
    std::vector<std::string> results;
    std::vector<int> handles;
    // Runs on from one write to the next, so a byte read back tells which write it came from.
    // After writes of 5 and then 3 bytes, the first left 1 to 5 and the second 6 to 8.
    uint8_t next_byte = 1;
    for (const FileOp& op : script.ops) {
        // An index past the end becomes -1, an invalid handle. Only the upper end is checked, so a
        // script must not use a negative index.
        int handle = op.handle < int(handles.size()) ? handles[size_t(op.handle)] : -1;
        switch (op.kind) {
            case FileOp::open_read:
                // Stored even when the open failed, to keep the numbering of later steps fixed
                // whatever the file system answers.
                handles.push_back(files.open_read(op.name));
                // Only success or failure is recorded: the handle numbers themselves may differ
                // between the disk and memory without either being wrong.
                results.push_back("open " + std::to_string(handles.back() >= 0));
                break;
            case FileOp::create:
                handles.push_back(files.create_scratch(op.name));
                results.push_back("create " + std::to_string(handles.back() >= 0));
                break;
            case FileOp::read: {
                // The filler makes a false count visible: if a read reported more bytes than it
                // stored, the text would show 238 for the rest.
                std::vector<uint8_t> bytes(size_t(op.value), 0xEE);
                int32_t got = files.read(handle, bytes.data(), uint32_t(op.value));
                std::string text = "read " + std::to_string(got) + ":";
                // A failed read returns a negative count, so the loop adds nothing and the result
                // is just "read -1:".
                for (int32_t i = 0; i < got; ++i) text += " " + std::to_string(bytes[size_t(i)]);
                results.push_back(text);
                break;
            }
            case FileOp::write: {
                std::vector<uint8_t> bytes(size_t(op.value));
                for (uint8_t& byte : bytes) byte = next_byte++;
                results.push_back("write " + std::to_string(files.write(handle, bytes.data(),
                                                                        uint32_t(op.value))));
                break;
            }
            case FileOp::seek:
                results.push_back("seek " + std::to_string(files.seek(handle, op.value)));
                break;
            case FileOp::close:
                results.push_back("close " + std::to_string(files.close(handle)));
                break;
            case FileOp::remove:
                results.push_back("remove " + std::to_string(files.remove(op.name)));
                break;
        }
    }
    // Closes what the script left open, so that the test can expect no open handles. Slots that
    // failed or are already closed are closed once more, and those answers are not recorded.
    for (int handle : handles) files.close(handle);
    return results;
}

// In the first script, 5 bytes go to offset 20 and 3 bytes to offset 4, so the file is 25 bytes
// long and the read of 30 comes up short. It gives four zeros, 6 7 8, thirteen zeros, then 1 to 5,
// because a gap in a POSIX file reads as zeros.
const FileScript FILE_SCRIPTS[] = {
    {"records_with_a_gap_between_them",
     {{FileOp::create},
      {FileOp::seek, 0, 20},
      {FileOp::write, 0, 5},
      {FileOp::seek, 0, 4},
      {FileOp::write, 0, 3},
      {FileOp::seek, 0, 0},
      {FileOp::read, 0, 30}}},
    {"a_read_at_the_end_comes_up_short",
     {{FileOp::create},
      {FileOp::write, 0, 10},
      {FileOp::seek, 0, 7},
      {FileOp::read, 0, 8},
      {FileOp::read, 0, 8},
      {FileOp::seek, 0, 100},
      {FileOp::read, 0, 4}}},
    {"a_write_over_the_middle",
     {{FileOp::create},
      {FileOp::write, 0, 8},
      {FileOp::seek, 0, 2},
      {FileOp::write, 0, 3},
      {FileOp::seek, 0, 0},
      {FileOp::read, 0, 8}}},
    {"created_again_while_open_it_is_refused",
     {{FileOp::create},
      {FileOp::write, 0, 6},
      {FileOp::create},
      {FileOp::seek, 0, 0},
      {FileOp::read, 0, 6}}},
    {"created_again_once_closed_it_is_empty_for_every_reader",
     {{FileOp::create},
      {FileOp::write, 0, 6},
      {FileOp::open_read},
      {FileOp::close, 0},
      {FileOp::create},
      {FileOp::read, 1, 6},
      {FileOp::write, 2, 2},
      {FileOp::seek, 1, 0},
      {FileOp::read, 1, 6}}},
    {"removed_while_open_it_keeps_its_bytes_until_closed",
     {{FileOp::create},
      {FileOp::write, 0, 4},
      {FileOp::remove},
      {FileOp::seek, 0, 0},
      {FileOp::read, 0, 4},
      {FileOp::open_read},
      {FileOp::remove},
      {FileOp::close, 0}}},
    {"read_only_handles_and_closed_ones_refuse",
     {{FileOp::create},
      {FileOp::write, 0, 4},
      {FileOp::open_read},
      {FileOp::write, 1, 2},
      {FileOp::read, 1, 10},
      {FileOp::close, 1},
      {FileOp::read, 1, 1},
      {FileOp::close, 1},
      {FileOp::seek, 0, -1},
      {FileOp::open_read, 0, 0, "missing"}}},
};

// The parameterized cases are registered as Robust/MemoryFiles, so the plain TEST further down can
// use the same suite name without a clash.
class MemoryFiles : public testing::TestWithParam<FileScript> {};

TEST_P(MemoryFiles, ActAsTheDiskDoes) {
    // The scripts name files without a directory, while the last check looks inside dir. The two
    // agree only while the scratch directory is the working directory, so it has to exist before
    // the disk run.
    test_support::ScratchDir dir;
    test_support::MemoryFileSystem memory;
    std::vector<std::string> on_disk = play(plax::posix_file_system(), GetParam());
    EXPECT_EQ(play(memory, GetParam()), on_disk);
    EXPECT_EQ(memory.open_handles(), 0u);
    // Compares what is left at the end: the script that removes the file must leave none in memory
    // just as on the disk.
    EXPECT_EQ(memory.exists("raster.tmp"), test_support::file_exists(dir.file("raster.tmp")));
}

INSTANTIATE_TEST_SUITE_P(Robust, MemoryFiles, testing::ValuesIn(FILE_SCRIPTS),
                         [](const testing::TestParamInfo<FileScript>& info) {
                             // GoogleTest accepts only letters, digits and underscores here, and
                             // the names must be unique within the suite.
                             return std::string(info.param.name);
                         });

TEST(MemoryFiles, WritesStopAtTheFileSizeLimitAndCreatesCanFail) {
    test_support::MemoryFileSystem files;
    files.file_size_limit = 10;
    int handle = files.create_scratch("raster.tmp");
    uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(files.write(handle, bytes, 8), 8);
    // Only 2 of the 10 bytes are left, so the write is cut short. The next one finds no room at
    // all and fails with -1 rather than returning 0.
    EXPECT_EQ(files.write(handle, bytes, 8), 2);
    EXPECT_EQ(files.write(handle, bytes, 8), -1);
    EXPECT_EQ(files.contents("raster.tmp")->size(), 10u);
    // Closed first, so that the failure below comes from fail_create and not from a file that is
    // still open.
    files.close(handle);
    files.fail_create = true;
    EXPECT_EQ(files.create_scratch("raster.tmp"), -1);
}

// ---- The header ----------------------------------------------------------

TEST(FuzzInput, TheHeaderChoosesTheRun) {
    // The heap, spill_room and key values are choices, not amounts: heap 5 becomes the input
    // buffer block plus 640 bytes, spill_room 6 becomes 10000 bytes, and key 6 becomes 'M'.
    Header header{.switches = plax_fuzz::SWITCH_REPORT | plax_fuzz::SWITCH_DITHER |
                              plax_fuzz::SWITCH_ODD | plax_fuzz::SWITCH_LOWER_CASE,
                  .dither_text = 8,
                  .odd_switch = 0,
                  .display_digit = 1,
                  .class_letter = 1,
                  .heap = 5,
                  .spill_room = 6,
                  .spill_create_fails = true,
                  .odd_name = true,
                  .keys = {plax_fuzz::KEY_NUMBER_3, plax_fuzz::KEY_NUMBER_ENTER, 6,
                           plax_fuzz::KEY_NUMBER_ESCAPE}};
    std::vector<uint8_t> input = plax_fuzz::make_input(header, {'G', 'I', 'F'});
    // The header has a fixed size and the picture follows it unchanged, which is what lets
    // parse_input split the two again.
    ASSERT_EQ(input.size(), plax_fuzz::HEADER_BYTES + 3);
    plax_fuzz::FuzzCase c = plax_fuzz::parse_input(input.data(), input.size());
    // The number after /d does not fit in 32 bits; it reaches the program as text, like the rest
    // of its command line.
    EXPECT_EQ(c.arguments, (std::vector<std::string>{"fuzz.gif", "/?", "/d99999999999", "/"}));
    EXPECT_EQ(c.machine.display_digit, '1');
    EXPECT_EQ(c.machine.class_letter, 'A');
    EXPECT_EQ(c.machine.memory_bytes, plax::INPUT_BUFFER_BLOCK_BYTES + 640);
    EXPECT_EQ(c.spill_room, 10000u);
    EXPECT_TRUE(c.spill_create_fails);
    EXPECT_TRUE(c.odd_switch);
    EXPECT_TRUE(c.odd_name);
    EXPECT_EQ(c.keys, (std::vector<uint8_t>{'3', '\r', 'M', 0x1B}));
    EXPECT_EQ(c.picture, (std::vector<uint8_t>{'G', 'I', 'F'}));

    // Nothing but zeros, or nothing at all: the plain run.
    for (size_t size : {size_t(0), plax_fuzz::HEADER_BYTES}) {
        // For size 0, data() may be a null pointer, so parse_input has to accept null with a
        // length of zero.
        std::vector<uint8_t> zeros(size, 0);
        plax_fuzz::FuzzCase plain = plax_fuzz::parse_input(zeros.data(), zeros.size());
        EXPECT_EQ(plain.arguments, (std::vector<std::string>{"fuzz"}));
        EXPECT_EQ(plain.machine.memory_bytes, plax::DEFAULT_HEAP_BYTES);
        EXPECT_EQ(plain.machine.class_letter, 'B');
        EXPECT_TRUE(plain.keys.empty());
        EXPECT_EQ(plain.spill_room, plax_fuzz::NO_LIMIT);
        EXPECT_TRUE(plain.picture.empty());
    }
}

// ---- The checks ------------------------------------------------------------

using test_support::BANNER;

struct BrokenPromise {
    const char* name;
    // Takes the case as well as the outcome, because some promises depend on both, such as the
    // heap used against the heap given. The lambdas in the table capture nothing, so they convert
    // to this plain pointer.
    void (*break_it)(plax_fuzz::FuzzCase& c, plax_fuzz::Outcome& o);
};

void PrintTo(const BrokenPromise& broken, std::ostream* os) {
    *os << broken.name;
}

// A row starts from an outcome that passes and should break one promise only: the test sees that a
// complaint was made, not which one.
const BrokenPromise BROKEN_PROMISES[] = {
    {"spill_file_left", [](auto&, auto& o) { o.spill_file_left = true; }},
    {"file_left_open", [](auto&, auto& o) { o.handles_left = 1; }},
    {"picture_changed", [](auto&, auto& o) { o.picture_changed = true; }},
    {"heap_beyond_its_budget", [](auto& c, auto& o) { o.heap_used = c.machine.memory_bytes + 1; }},
    {"store_outside_the_planes", [](auto&, auto& o) { o.stray_writes = 1; }},
    {"report_mode_set_a_video_mode",
     [](auto&, auto& o) {
         o.report_mode = true;
         o.video_untouched = false;
     }},
    {"display_mode_never_reset_the_console", [](auto&, auto& o) { o.console_resets = 0; }},
    {"no_banner_at_a_normal_end", [](auto&, auto& o) { o.output = "x"; }},
    {"usage_for_plain_switches",
     [](auto&, auto& o) {
         o.exit_code = 1;
         o.output = "         but the picture is not displayed.\n";
     }},
    {"bad_file_for_a_picture_that_is_there",
     [](auto&, auto& o) {
         o.exit_code = 2;
         o.output = "bad file : fuzz.gif.gif \n";
     }},
    {"out_of_memory_with_room_for_a_row",
     [](auto&, auto& o) {
         o.exit_code = 3;
         o.output = "not enough memory for a picture row\n";
     }},
    {"spill_failed_without_a_fault",
     [](auto&, auto& o) {
         o.exit_code = 4;
         o.output = "cannot use the spill file raster.tmp\n";
     }},
    {"spill_failed_without_its_message",
     [](auto& c, auto& o) {
         // With the fault allowed, exit code 4 is legitimate. The output is still just the banner,
         // so the missing message is what must be caught.
         c.spill_create_fails = true;
         o.exit_code = 4;
     }},
    {"an_exit_code_plax_does_not_have", [](auto&, auto& o) { o.exit_code = 5; }},
};

class Checks : public testing::TestWithParam<BrokenPromise> {};

TEST_P(Checks, CatchEachBrokenPromise) {
    plax_fuzz::FuzzCase c;
    plax_fuzz::Outcome o;
    o.exit_code = 0;
    o.output = BANNER;
    o.console_queries = 1;
    o.console_resets = 1;
    // Without this, a starting outcome that already failed would make the rows below pass for
    // nothing.
    ASSERT_EQ(plax_fuzz::check_outcome(c, o), "");
    GetParam().break_it(c, o);
    EXPECT_NE(plax_fuzz::check_outcome(c, o), "");
}

INSTANTIATE_TEST_SUITE_P(Robust, Checks, testing::ValuesIn(BROKEN_PROMISES),
                         [](const testing::TestParamInfo<BrokenPromise>& info) {
                             return std::string(info.param.name);
                         });

TEST(Checks, AllowRunningOutOfMemoryOnlyWithoutRoomForARow) {
    gif_writer::Gif gif{.width = 640, .height = 2};
    plax_fuzz::FuzzCase c;
    c.picture = gif_writer::encode(gif);
    plax_fuzz::Outcome o;
    o.exit_code = 3;
    o.output = "not enough memory for a picture row\n";
    // One byte short of the input buffer block and a row of 640, so running out is excused. With
    // one byte more both fit, and the same outcome becomes a failure.
    c.machine.memory_bytes = plax::INPUT_BUFFER_BLOCK_BYTES + 639;
    EXPECT_EQ(plax_fuzz::check_outcome(c, o), "");
    c.machine.memory_bytes = plax::INPUT_BUFFER_BLOCK_BYTES + 640;
    EXPECT_NE(plax_fuzz::check_outcome(c, o), "");
}

// Until an image has begun a row is 640 bytes, whatever the screen's width:
// a redraw after a file that ends before its first image needs that much.
TEST(Checks, TakeTheRowAsLongAsTheRunLeftIt) {
    gif_writer::Gif gif{.width = 8, .height = 2};
    plax_fuzz::FuzzCase c;
    c.picture = gif_writer::encode(gif);
    // Leaves 320 bytes beside the input buffer block: too few for a line_length of 640, just
    // enough for 320. The picture's own width of 8 does not decide it.
    c.machine.memory_bytes = plax::INPUT_BUFFER_BLOCK_BYTES + 320;
    plax_fuzz::Outcome o;
    o.exit_code = 3;
    o.output = "not enough memory for a picture row\n";
    o.line_length = 640;
    EXPECT_EQ(plax_fuzz::check_outcome(c, o), "");
    o.line_length = 320;
    EXPECT_NE(plax_fuzz::check_outcome(c, o), "");
}

// ---- Whole runs through the harness ------------------------------------------

std::string run(const std::vector<uint8_t>& input) {
    // Takes the bytes by the same path as fuzzer input: parse, run, check. The result is empty for
    // a clean run, so callers compare with "" and a failure prints the problem itself.
    plax_fuzz::FuzzCase c = plax_fuzz::parse_input(input.data(), input.size());
    plax_fuzz::Outcome o = plax_fuzz::run_case(c);
    std::string problem = plax_fuzz::check_outcome(c, o);
    return problem.empty() ? "" : problem + " (exit code " + std::to_string(o.exit_code) + ")";
}

TEST(Harness, EverySeedOfOurOwnRunsClean) {
    std::vector<plax_fuzz::Seed> seeds = plax_fuzz::fixture_seeds();
    // Guards against a loop over few or no seeds, which would pass without testing anything.
    ASSERT_GT(seeds.size(), 50u);
    for (const plax_fuzz::Seed& seed : seeds) EXPECT_EQ(run(seed.input), "") << seed.name;
}

// The faults the harness can inject, on every malformed picture of the corpus.
TEST(Harness, EveryMalformedPictureRunsCleanUnderEveryFault) {
    SKIP_WITHOUT_CORPUS();
    // Fields not named here are zero, which parse_input reads as the plain setting, so a row
    // differs from an ordinary run only in what it lists.
    const Header faults[] = {
        {.heap = 6, .keys = {plax_fuzz::KEY_NUMBER_3, plax_fuzz::KEY_NUMBER_ENTER}},
        {.heap = 3},
        {.heap = 8, .spill_room = 5, .keys = {0, plax_fuzz::KEY_NUMBER_ENTER}},
        {.switches = plax_fuzz::SWITCH_REPORT | plax_fuzz::SWITCH_QUICK,
         .heap = 4,
         .spill_create_fails = true},
    };
    for (const std::string& path : test_support::corpus_files("malformed")) {
        std::vector<uint8_t> picture = test_support::read_file(path);
        // The expectation does not stop the loop, so one run reports all the pictures and faults
        // that fail together.
        for (const Header& header : faults)
            EXPECT_EQ(run(plax_fuzz::make_input(header, picture)), "") << path;
    }
}

}  // namespace

// The helper the robustness tests rest on: a hang is caught by processor
// time and by the deadline, a file size limit holds, output and the peak
// memory are reported, a signal sent ends the child.
#include "tests/support/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include "tests/support/test_support.h"

namespace {

using test_support::ChildOptions;
using test_support::run_child;

TEST(ChildProcess, AChildThatSpinsIsEndedByItsProcessorTime) {
    ChildOptions options{.argv = {"/bin/sh", "-c", "while :; do :; done"}, .cpu_limit_seconds = 1};
    test_support::ChildResult result = run_child(options);
    EXPECT_EQ(result.signal, SIGXCPU);
    EXPECT_FALSE(result.timed_out);
}

TEST(ChildProcess, AChildThatWaitsIsEndedAtTheDeadline) {
    ChildOptions options{.argv = {"/bin/sleep", "30"}, .timeout_seconds = 1};
    test_support::ChildResult result = run_child(options);
    EXPECT_TRUE(result.timed_out);
    EXPECT_EQ(result.signal, SIGKILL);
}

TEST(ChildProcess, RunsInItsDirectoryUnderAFileSizeLimit) {
    test_support::ScratchDir dir;
    // As under ulimit -f: a write beyond the limit ends the writer by SIGXFSZ
    // unless it has said otherwise.
    ChildOptions options{
        .argv = {"/bin/sh", "-c",
                 "head -c 5000 /dev/zero > big; echo $?; "
                 "(trap '' XFSZ; exec head -c 5000 /dev/zero > ignored); echo $?; pwd"},
        .directory = dir.path(),
        .file_size_limit = 1000};
    test_support::ChildResult result = run_child(options);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(test_support::read_file(dir.file("big")).size(), 1000u);
    EXPECT_EQ(test_support::read_file(dir.file("ignored")).size(), 1000u);
    EXPECT_EQ(result.out, std::to_string(128 + SIGXFSZ) + "\n1\n" + dir.path() + "\n");
    EXPECT_GT(result.peak_rss_kib, 0);
}

TEST(ChildProcess, WithItsOutputClosedAWriteEndsItBySigpipe) {
    test_support::ChildResult cat =
        run_child({.argv = {"/bin/sh", "-c", "exec cat /etc/passwd"}, .output_closed = true});
    EXPECT_EQ(cat.signal, SIGPIPE);
}

// The peak memory reported is the program's own: neither the memory of the
// process that started it counts, nor is the program's own lost.
TEST(ChildProcess, MeasuredAloneThePeakMemoryIsTheProgramsOwn) {
    std::vector<char> ballast(256 << 20);
    for (size_t i = 0; i < ballast.size(); i += 4096) ballast[i] = 1;
    test_support::ChildResult small = run_child({.argv = {"/bin/true"}, .measure_alone = true});
    test_support::ChildResult large = run_child(
        {.argv = {"/bin/sh", "-c", "x=$(head -c 40000000 /dev/zero | tr '\\0' a); echo ${#x}"},
         .measure_alone = true});
    EXPECT_EQ(small.exit_code, 0);
    EXPECT_GT(small.peak_rss_kib, 0);
    EXPECT_LT(small.peak_rss_kib, 64 << 10);
    EXPECT_EQ(large.out, "40000000\n");
    EXPECT_GT(large.peak_rss_kib, 40000);
    EXPECT_LT(large.peak_rss_kib, 200 << 10);
    EXPECT_EQ(ballast[4096], 1);
}

TEST(ChildProcess, ASignalSentEndsIt) {
    test_support::Child child(ChildOptions{.argv = {"/bin/sleep", "30"}});
    ASSERT_TRUE(child.started());
    child.send(SIGTERM);
    test_support::ChildResult result = child.finish();
    EXPECT_EQ(result.signal, SIGTERM);
    EXPECT_FALSE(result.timed_out);
}

}  // namespace

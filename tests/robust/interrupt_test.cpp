// Ctrl-C, SIGTERM or SIGHUP in the middle of decoding a large picture: the
// process ends by that signal, the terminal is given back as it was, and the
// spill file, which holds rows by then, is gone. To be sure the signal comes
// while decoding, the picture is read from a pipe: PLAX decodes the first
// part, spilling rows, and waits there for the rest. And SIGPIPE, when the
// output goes nowhere.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/robust/load_pictures.h"
#include "tests/robust/pictures.h"
#include "tests/support/child_process.h"
#include "tests/support/test_support.h"

namespace {

using test_support::ScratchDir;

struct Interrupt {
    const char* name;
    bool on_terminal;
    int signal_number;
    bool typed;  // Ctrl-C typed on the terminal, rather than sent
};

void PrintTo(const Interrupt& interrupt, std::ostream* os) {
    *os << interrupt.name;
}

off_t size_of(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

// Opens the pipe's writing end once the child has opened it for reading.
int open_writer(const std::string& path, test_support::Child& child) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            fcntl(fd, F_SETFL, 0);  // blocking writes from here on
            return fd;
        }
        child.pump(10);
    }
    return -1;
}

class Interrupts : public testing::TestWithParam<Interrupt> {};

TEST_P(Interrupts, DuringDecodingGiveTheTerminalBackAndRemoveTheSpillFile) {
    const Interrupt& interrupt = GetParam();
    ScratchDir dir;
    std::vector<uint8_t> picture = robust_test::large_picture(640, 480, true);
    ASSERT_GT(picture.size(), 3 * 8192u);
    ASSERT_EQ(mkfifo(dir.file("picture.gif").c_str(), 0600), 0);

    // No scripted keys: on a terminal, the keys come from it in raw mode.
    test_support::ChildOptions options{
        .argv = {test_support::z100_program(), "--headless", "--heap=12000", "--", "picture"},
        .directory = dir.path(),
        .on_terminal = interrupt.on_terminal};
    test_support::Child child(options);
    ASSERT_TRUE(child.started());
    int pipe_in = open_writer(dir.file("picture.gif"), child);
    ASSERT_GE(pipe_in, 0) << child.out();
    // More than one buffer's worth: PLAX decodes it and waits for the rest.
    const size_t part = 8192 + 500;
    ASSERT_EQ(write(pipe_in, picture.data(), part), ssize_t(part));

    // Rows have been spilled by then: the spill file holds some.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (size_of(dir.file("raster.tmp")) <= 0 && std::chrono::steady_clock::now() < deadline)
        child.pump(10);
    ASSERT_GT(size_of(dir.file("raster.tmp")), 0) << child.out();
    if (interrupt.on_terminal) {
        child.pump(50);
        EXPECT_EQ(child.terminal_modes().c_lflag & ICANON, 0u) << "the terminal is in raw mode";
    }

    if (interrupt.typed) {
        child.type("\x03");
    } else {
        child.send(interrupt.signal_number);
    }
    test_support::ChildResult result = child.finish();
    close(pipe_in);

    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.signal, interrupt.signal_number) << result.out;
    EXPECT_FALSE(test_support::file_exists(dir.file("raster.tmp")));
    if (interrupt.on_terminal) {
        termios now = child.terminal_modes(), before = child.modes_before();
        EXPECT_EQ(now.c_lflag, before.c_lflag);
        EXPECT_EQ(now.c_iflag, before.c_iflag);
        EXPECT_EQ(now.c_oflag, before.c_oflag);
        EXPECT_EQ(now.c_cc[VMIN], before.c_cc[VMIN]);
        EXPECT_EQ(now.c_cc[VTIME], before.c_cc[VTIME]);
    } else {
        EXPECT_EQ(result.err, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Robust, Interrupts,
    testing::Values(Interrupt{"ctrl_c_typed", true, SIGINT, true},
                    Interrupt{"sigterm_on_a_terminal", true, SIGTERM, false},
                    Interrupt{"sighup_on_a_terminal", true, SIGHUP, false},
                    Interrupt{"sigint_without_terminal", false, SIGINT, false},
                    Interrupt{"sigterm_without_terminal", false, SIGTERM, false}),
    [](const testing::TestParamInfo<Interrupt>& info) { return std::string(info.param.name); });

// Output into a pipe that nobody reads any more (`| head -c 0`): the first
// write ends the process by SIGPIPE, in the middle of the picture, as it
// would any program; the spill file goes all the same.
TEST(ClosedOutput, EndsTheRunBySigpipeWithoutLeavingTheSpillFile) {
    ScratchDir dir;
    // A line for every image: the output is written out while decoding.
    robust_test::write_many_images(dir.file("picture.gif"), 5000);
    for (const char* mode : {"/?", "/Q"}) {
        SCOPED_TRACE(mode);
        test_support::ChildResult result = test_support::run_child(
            {.argv = {test_support::z100_program(), "--headless", "--keys=", "--", "picture", mode},
             .directory = dir.path(),
             .output_closed = true});
        EXPECT_EQ(result.signal, SIGPIPE);
        EXPECT_EQ(result.err, "");
        EXPECT_FALSE(test_support::file_exists(dir.file("raster.tmp")));
    }
}

}  // namespace

// The signal-handler chain, in a child process: an ending signal runs the
// leftover actions in order, then removes the spill file, then ends the
// process by that signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "host/scratch_cleanup.h"
#include "host/signals.h"
#include "platform/platform.h"
#include "tests/support/test_support.h"

namespace {

int report_fd = -1;
const char* spill_path = nullptr;

// Writes its letter, and whether the spill file is still there.
void leftover(void* letter) {
    char said[2] = {*static_cast<const char*>(letter), access(spill_path, F_OK) == 0 ? '+' : '-'};
    (void)!write(report_fd, said, sizeof said);
}

struct Ended {
    int signal = 0;
    std::string said;
};

// A child that registers three actions, ends one of them, makes a spill file
// and gets `number`.
Ended run_child(int number, const std::string& spill) {
    int pipe_ends[2];
    EXPECT_EQ(pipe(pipe_ends), 0);
    pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        rlimit no_core = {0, 0};  // QUIT and ABRT would leave one
        setrlimit(RLIMIT_CORE, &no_core);
        report_fd = pipe_ends[1];
        spill_path = spill.c_str();
        host::install_signal_handlers();
        static char a = 'a', b = 'b', c = 'c';
        host::LeftoverAction first(leftover, &a);
        { host::LeftoverAction ended(leftover, &c); }
        host::LeftoverAction second(leftover, &b);
        host::ScratchTracking tracking(plax::posix_file_system());
        if (tracking.create_scratch(spill.c_str()) < 0) _exit(3);
        raise(number);
        _exit(4);  // not reached: the signal ends the process
    }
    close(pipe_ends[1]);
    Ended ended;
    char chunk[64];
    for (ssize_t got; (got = read(pipe_ends[0], chunk, sizeof chunk)) > 0;)
        ended.said.append(chunk, size_t(got));
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ended.signal = WIFSIGNALED(status) ? WTERMSIG(status) : -WEXITSTATUS(status);
    return ended;
}

TEST(SignalChain, RunsTheLeftoverActionsInOrderThenRemovesTheSpillFileThenEndsBySignal) {
    test_support::ScratchDir dir;
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGABRT}) {
        SCOPED_TRACE(strsignal(number));
        Ended ended = run_child(number, dir.file("raster.tmp"));
        EXPECT_EQ(ended.signal, number);
        EXPECT_EQ(ended.said, "a+b+");  // both before the spill file goes; c had ended
        EXPECT_FALSE(test_support::file_exists(dir.file("raster.tmp")));
    }
}

}  // namespace

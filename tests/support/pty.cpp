/*
 * Drives a child program on a terminal by handing each request to a Child. The waits share one
 * loop, which pumps the child and refreshes `shown` until a condition on that text holds or the
 * deadline passes. wait_end collects the last output and turns the result into a wait status.
 */
#include "tests/support/pty.h"

#include <algorithm>

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace test_support {

namespace {

// Generous: a stuck program fails the test, a slow (sanitized) one must not.
constexpr std::chrono::seconds DEADLINE{60};

}  // namespace

OnTerminal::OnTerminal(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    const int seconds = static_cast<int>(DEADLINE.count());
    // The wall-clock limit is twice the 60 seconds of CPU time and of a single wait, so one wait
    // can run out before the child's 120 seconds do.
    child_ = std::make_unique<Child>(ChildOptions{.argv = argv,
                                                  .cpu_limit_seconds = seconds,
                                                  .timeout_seconds = 2 * seconds,
                                                  .on_terminal = true});
}

OnTerminal::~OnTerminal() = default;

void exec_program(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers refer into `words`, which must not change from here until execv.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails; _exit skips the exit handlers and stdio buffers inherited
    // from the parent.
    _exit(127);
}

bool OnTerminal::wait_for(const std::string& text) {
    return wait_until([&] { return shown.find(text) != std::string::npos; });
}

// Counts every bell in `shown`, including those from before the call, so waiting for one more
// means passing a higher total.
bool OnTerminal::wait_for_bells(size_t count) {
    return wait_until(
        [&] { return static_cast<size_t>(std::count(shown.begin(), shown.end(), '\a')) >= count; });
}

bool OnTerminal::wait_until(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + DEADLINE;
    // The condition is tested before the clock, so text already in `shown` succeeds without
    // pumping.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        child_->pump(20);
        shown = child_->out();
    }
    return true;
}

void OnTerminal::type(const std::string& keys) {
    child_->type(keys);
}

void OnTerminal::signal(int number) {
    child_->send(number);
}

int OnTerminal::wait_end() {
    const ChildResult result = child_->finish();
    shown = result.out;
    if (result.timed_out) ADD_FAILURE() << "the program did not end: " << shown;
    // Encoded for the WIFEXITED and WIFSIGNALED macros: exit code 3 gives 0x300, death by signal 9
    // gives 9.
    return result.signal != 0 ? result.signal : W_EXITCODE(result.exit_code, 0);
}

termios OnTerminal::now() const {
    return child_->terminal_modes();
}

const termios& OnTerminal::before() const {
    return child_->modes_before();
}

void OnTerminal::set_modes(const termios& modes) {
    child_->set_terminal_modes(modes);
}

int OnTerminal::unread_input() const {
    return child_->unread_terminal_input();
}

void expect_same_modes(const termios& now, const termios& before) {
    EXPECT_EQ(now.c_lflag, before.c_lflag);
    EXPECT_EQ(now.c_iflag, before.c_iflag);
    EXPECT_EQ(now.c_oflag, before.c_oflag);
    EXPECT_EQ(now.c_cc[VMIN], before.c_cc[VMIN]);
    EXPECT_EQ(now.c_cc[VTIME], before.c_cc[VTIME]);
}

}  // namespace test_support

#include "tests/support/pty.h"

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
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
    tcgetattr(slave_, &before_);
    child_ = fork();
    if (child_ == 0) {
        setsid();
        ioctl(slave_, TIOCSCTTY, 0);
        dup2(slave_, 0);
        dup2(slave_, 1);
        dup2(slave_, 2);
        close(master_);
        close(slave_);
        exec_program(program, args);
    }
}

void exec_program(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

OnTerminal::~OnTerminal() {
    if (child_ > 0 && !ended_) {
        kill(child_, SIGKILL);
        waitpid(child_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
}

bool OnTerminal::wait_for(const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + DEADLINE;
    while (shown.find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        drain(20);
    }
    return true;
}

void OnTerminal::type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

void OnTerminal::signal(int number) {
    kill(child_, number);
}

int OnTerminal::wait_end() {
    auto deadline = std::chrono::steady_clock::now() + DEADLINE;
    int status = 0;
    // Keep reading its output so the child never blocks on a full terminal.
    while (waitpid(child_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the program did not end: " << shown;
            kill(child_, SIGKILL);
            waitpid(child_, &status, 0);
            break;
        }
        drain(10);
    }
    ended_ = true;
    return status;
}

termios OnTerminal::now() const {
    termios modes{};
    tcgetattr(slave_, &modes);
    return modes;
}

void OnTerminal::set_modes(const termios& modes) {
    tcsetattr(slave_, TCSANOW, &modes);
}

int OnTerminal::unread_input() const {
    int waiting = 0;
    return ioctl(slave_, FIONREAD, &waiting) == 0 ? waiting : -1;
}

void OnTerminal::drain(int milliseconds) {
    pollfd ready = {master_, POLLIN, 0};
    int wait = milliseconds;
    while (poll(&ready, 1, wait) == 1 && (ready.revents & POLLIN)) {
        char chunk[4096];
        ssize_t got = read(master_, chunk, sizeof chunk);
        if (got <= 0) break;
        shown.append(chunk, static_cast<size_t>(got));
        wait = 0;  // take what else is there without waiting again
    }
}

void expect_same_modes(const termios& now, const termios& before) {
    EXPECT_EQ(now.c_lflag, before.c_lflag);
    EXPECT_EQ(now.c_iflag, before.c_iflag);
    EXPECT_EQ(now.c_oflag, before.c_oflag);
    EXPECT_EQ(now.c_cc[VMIN], before.c_cc[VMIN]);
    EXPECT_EQ(now.c_cc[VTIME], before.c_cc[VTIME]);
}

}  // namespace test_support

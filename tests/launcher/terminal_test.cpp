// The interactive keyboard: build/z100 on a pseudo-terminal reads the keys
// typed there, unechoed, and gives the terminal back as it found it, whether
// the run ends normally or by Ctrl-C.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tests/launcher/launcher_support.h"
#include "tests/support/test_support.h"

namespace {

// build/z100 on the slave side of a new pseudo-terminal, as its controlling
// terminal; the test types on the master side.
class OnTerminal {
  public:
    explicit OnTerminal(const std::vector<std::string>& args) {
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
            std::vector<std::string> words = {test_support::z100_program()};
            words.insert(words.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (std::string& word : words) argv.push_back(word.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    ~OnTerminal() {
        if (child_ > 0 && !ended_) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
        if (slave_ >= 0) close(slave_);
    }

    bool started() const { return child_ > 0; }

    // Reads what the program shows until `text` has appeared; false if it has
    // not within a generous deadline (the program is then stuck).
    bool wait_for(const std::string& text) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (shown.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            drain(100);
        }
        return true;
    }
    void type(const std::string& keys) {
        ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    // The child's wait status, once it has ended; killed if it does not.
    int wait_end() {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        int status = 0;
        // Keep reading its output so the child never blocks on a full terminal.
        while (waitpid(child_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the program did not end: " << shown;
                kill(child_, SIGKILL);
            }
            drain(10);
        }
        ended_ = true;
        return status;
    }
    // The terminal's modes now, and as they were before the run.
    termios now() const {
        termios modes{};
        tcgetattr(slave_, &modes);
        return modes;
    }
    const termios& before() const { return before_; }

    std::string shown;

  private:
    void drain(int milliseconds) {
        pollfd ready = {master_, POLLIN, 0};
        if (poll(&ready, 1, milliseconds) != 1) return;
        char chunk[4096];
        ssize_t got = read(master_, chunk, sizeof chunk);
        if (got > 0) shown.append(chunk, static_cast<size_t>(got));
    }

    int master_ = -1, slave_ = -1;
    pid_t child_ = -1;
    bool ended_ = false;
    termios before_{};
};

void expect_same_modes(const termios& a, const termios& b) {
    EXPECT_EQ(a.c_lflag, b.c_lflag);
    EXPECT_EQ(a.c_iflag, b.c_iflag);
    EXPECT_EQ(a.c_oflag, b.c_oflag);
    EXPECT_EQ(a.c_cc[VMIN], b.c_cc[VMIN]);
}

TEST(InteractiveKeyboard, ReadsKeysTypedOnTheTerminalUnechoed) {
    test_support::ScratchDir dir;
    launcher_test::write_picture(dir.file("pic.gif"));
    OnTerminal terminal({"--trace", "trace.txt", "pic"});
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.wait_for("\a")) << terminal.shown;  // the viewing keys are awaited
    EXPECT_EQ(terminal.now().c_lflag & (ICANON | ECHO), 0u);
    terminal.type("3\r");
    ASSERT_TRUE(terminal.wait_for("\a\a")) << terminal.shown;  // Enter rings again
    terminal.type("\x1b");
    int status = terminal.wait_end();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(terminal.shown.find('3'), std::string::npos) << "echoed: " << terminal.shown;
    expect_same_modes(terminal.now(), terminal.before());
    std::vector<std::string> lines = launcher_test::read_lines(dir.file("trace.txt"));
    std::vector<std::string> keys;
    for (size_t i = 9; i < lines.size(); ++i)
        if (lines[i].rfind("getc", 0) == 0) keys.push_back(lines[i]);
    EXPECT_EQ(keys, (std::vector<std::string>{"getc 33", "getc 0D", "getc 1B"}));
}

TEST(InteractiveKeyboard, CtrlCGivesTheTerminalBack) {
    test_support::ScratchDir dir;
    launcher_test::write_picture(dir.file("pic.gif"));
    OnTerminal terminal({"pic"});
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.wait_for("\a")) << terminal.shown;
    terminal.type("\x03");
    int status = terminal.wait_end();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    expect_same_modes(terminal.now(), terminal.before());
}

TEST(InteractiveKeyboard, ScriptedKeysLeaveTheTerminalAlone) {
    test_support::ScratchDir dir;
    launcher_test::write_picture(dir.file("pic.gif"));
    OnTerminal terminal({"--keys", "", "pic"});
    ASSERT_TRUE(terminal.started());
    int status = terminal.wait_end();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    expect_same_modes(terminal.now(), terminal.before());
}

}  // namespace

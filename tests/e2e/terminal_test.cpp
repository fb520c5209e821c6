// The interactive keyboard: build/z100 on a pseudo-terminal reads the keys
// typed there, unechoed, drops the escape sequences of keys the Z-100 does not
// have, and gives the terminal back as it found it however the run ends.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "tests/support/program_runs.h"
#include "tests/support/pty.h"
#include "tests/support/test_support.h"

namespace {

// build/z100 on a new pseudo-terminal, as its controlling terminal.
class OnTerminal : public test_support::OnTerminal {
  public:
    explicit OnTerminal(const std::vector<std::string>& args)
        : test_support::OnTerminal(test_support::z100_program(), args) {}
};

using test_support::expect_same_modes;

// The keys PLAX read, from the trace of its run.
std::vector<std::string> keys_read(const std::string& trace) {
    std::vector<std::string> lines = program_runs::read_lines(trace);
    std::vector<std::string> keys;
    for (size_t i = 9; i < lines.size(); ++i)  // after the mode setup's exchange
        if (lines[i].rfind("getc", 0) == 0) keys.push_back(lines[i]);
    return keys;
}

TEST(InteractiveKeyboard, ReadsKeysTypedOnTheTerminalUnechoed) {
    test_support::ScratchDir dir;
    program_runs::write_picture(dir.file("pic.gif"));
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
    EXPECT_EQ(keys_read(dir.file("trace.txt")),
              (std::vector<std::string>{"getc 33", "getc 0D", "getc 1B"}));
}

TEST(InteractiveKeyboard, CtrlCGivesTheTerminalBack) {
    test_support::ScratchDir dir;
    program_runs::write_picture(dir.file("pic.gif"));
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
    program_runs::write_picture(dir.file("pic.gif"));
    OnTerminal terminal({"--keys", "", "pic"});
    ASSERT_TRUE(terminal.started());
    int status = terminal.wait_end();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    expect_same_modes(terminal.now(), terminal.before());
}

TEST(TerminalEscapeSequences, AreReadWholeAndIgnoredAndTheRunEndsOnTheEscape) {
    test_support::ScratchDir dir;
    program_runs::write_picture(dir.file("pic.gif"));
    // Arrows (normal and application mode), F12, F1, Ctrl+Right, a mouse-less
    // focus report: none of them is a key of the Z-100.
    for (const char* sequence :
         {"\x1b[A", "\x1bOA", "\x1b[24~", "\x1bOP", "\x1b[1;5C", "\x1b[I", "\x1b[A\x1b[B"}) {
        SCOPED_TRACE(std::string(sequence + 1));
        OnTerminal terminal({"--trace", "trace.txt", "pic"});
        ASSERT_TRUE(terminal.started());
        ASSERT_TRUE(terminal.wait_for("\a")) << terminal.shown;
        terminal.type(sequence);
        // The run goes on after the sequence: 3 Enter redraws and rings again.
        terminal.type("3\r");
        ASSERT_TRUE(terminal.wait_for("\a\a")) << terminal.shown;
        terminal.type("\x1b");
        int status = terminal.wait_end();
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(keys_read(dir.file("trace.txt")),
                  (std::vector<std::string>{"getc 33", "getc 0D", "getc 1B"}));
        // Nothing of the sequence is left for the shell, nor was echoed.
        EXPECT_EQ(terminal.unread_input(), 0);
        EXPECT_EQ(terminal.shown.find(sequence + 1), std::string::npos) << terminal.shown;
        expect_same_modes(terminal.now(), terminal.before());
    }
}

TEST(TerminalEscapeSequences, AnEscapeFollowedByAKeyIsEscape) {
    // Escape pressed twice, or Alt+3: the first ESC ends the run, as Escape.
    test_support::ScratchDir dir;
    program_runs::write_picture(dir.file("pic.gif"));
    OnTerminal terminal({"--trace", "trace.txt", "pic"});
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.wait_for("\a")) << terminal.shown;
    terminal.type("\x1b\x1b");
    int status = terminal.wait_end();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(keys_read(dir.file("trace.txt")), std::vector<std::string>{"getc 1B"});
}

TEST(TerminalSignals, ContinuedAfterAStopTheRunTakesTheTerminalAgain) {
    test_support::ScratchDir dir;
    program_runs::write_picture(dir.file("pic.gif"));
    OnTerminal terminal({"pic"});
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.wait_for("\a")) << terminal.shown;
    terminal.signal(SIGSTOP);
    // While it is stopped, the shell has the terminal in its own modes.
    terminal.set_modes(terminal.before());
    terminal.signal(SIGCONT);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((terminal.now().c_lflag & ECHO) != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(terminal.now().c_lflag & (ICANON | ECHO), 0u) << "raw mode again";
    terminal.type("3\r");
    ASSERT_TRUE(terminal.wait_for("\a\a")) << terminal.shown;
    EXPECT_EQ(terminal.shown.find('3'), std::string::npos) << "echoed: " << terminal.shown;
    terminal.type("\x1b");
    int status = terminal.wait_end();
    ASSERT_TRUE(WIFEXITED(status));
    expect_same_modes(terminal.now(), terminal.before());
}

// z100 as a job of an interactive shell: in its own process group, in the
// terminal's foreground, its parent in the same session (so that Ctrl-Z stops
// it). The "shell" is a child of the test that says over a pipe when the job
// has stopped, and brings it back to the foreground when told.
class ShellJob {
  public:
    explicit ShellJob(const std::vector<std::string>& args) {
        if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
        tcgetattr(slave_, &before_);
        int to_test[2], to_shell[2];
        if (pipe(to_test) != 0 || pipe(to_shell) != 0) return;
        shell_ = fork();
        if (shell_ == 0) {
            close(to_test[0]);
            close(to_shell[1]);
            run_shell(args, to_test[1], to_shell[0]);
        }
        close(to_test[1]);
        close(to_shell[0]);
        from_shell_ = to_test[0];
        to_shell_ = to_shell[1];
    }
    ~ShellJob() {
        if (shell_ > 0) {
            kill(shell_, SIGKILL);
            waitpid(shell_, nullptr, 0);
        }
        for (int fd : {master_, slave_, from_shell_, to_shell_})
            if (fd >= 0) close(fd);
    }
    ShellJob(const ShellJob&) = delete;
    ShellJob& operator=(const ShellJob&) = delete;

    // What the shell says: 'S' the job stopped, 'E' it ended (then its code).
    char heard() {
        char said = 0;
        return read(from_shell_, &said, 1) == 1 ? said : 0;
    }
    void bring_to_foreground() { ASSERT_EQ(write(to_shell_, "F", 1), 1); }
    void type(const std::string& keys) {
        ASSERT_EQ(write(master_, keys.data(), keys.size()), ssize_t(keys.size()));
    }
    bool wait_for(const std::string& text) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (shown_.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            pollfd ready = {master_, POLLIN, 0};
            if (poll(&ready, 1, 20) == 1) {
                char chunk[4096];
                ssize_t got = read(master_, chunk, sizeof chunk);
                if (got > 0) shown_.append(chunk, size_t(got));
            }
        }
        return true;
    }
    termios now() const {
        termios modes{};
        tcgetattr(slave_, &modes);
        return modes;
    }
    const termios& before() const { return before_; }
    const std::string& shown() const { return shown_; }

  private:
    [[noreturn]] void run_shell(const std::vector<std::string>& args, int tell, int listen) {
        setsid();
        ioctl(slave_, TIOCSCTTY, 0);
        signal(SIGTTOU, SIG_IGN);  // the shell hands the terminal around
        pid_t job = fork();
        if (job == 0) {
            setpgid(0, 0);
            tcsetpgrp(slave_, getpgrp());
            signal(SIGTTOU, SIG_DFL);
            for (int fd : {0, 1, 2}) dup2(slave_, fd);
            test_support::exec_program(test_support::z100_program(), args);
        }
        setpgid(job, job);
        for (;;) {
            int status = 0;
            if (waitpid(job, &status, WUNTRACED) != job) _exit(1);
            if (WIFSTOPPED(status)) {
                tcsetpgrp(slave_, getpgrp());  // the shell's terminal again
                (void)!write(tell, "S", 1);
                char order;
                if (read(listen, &order, 1) != 1) _exit(1);
                tcsetpgrp(slave_, job);  // fg
                kill(-job, SIGCONT);
                continue;
            }
            char said[2] = {'E', char(WIFEXITED(status) ? WEXITSTATUS(status) : 255)};
            (void)!write(tell, said, 2);
            _exit(0);
        }
    }

    int master_ = -1, slave_ = -1, from_shell_ = -1, to_shell_ = -1;
    pid_t shell_ = -1;
    termios before_{};
    std::string shown_;
};

TEST(TerminalSignals, CtrlZGivesTheTerminalBackWhileStoppedAndFgTakesItAgain) {
    test_support::ScratchDir dir;
    program_runs::write_picture(dir.file("pic.gif"));
    ShellJob job({"pic"});
    ASSERT_TRUE(job.wait_for("\a")) << job.shown();
    EXPECT_EQ(job.now().c_lflag & (ICANON | ECHO), 0u) << "raw mode";
    job.type("\x1a");  // Ctrl-Z
    ASSERT_EQ(job.heard(), 'S');
    expect_same_modes(job.now(), job.before());  // the shell's terminal, as it was
    job.bring_to_foreground();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((job.now().c_lflag & ECHO) != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(job.now().c_lflag & (ICANON | ECHO), 0u) << "raw mode again";
    job.type("3\r");
    ASSERT_TRUE(job.wait_for("\a\a")) << job.shown();
    job.type("\x1b");
    ASSERT_EQ(job.heard(), 'E');
    EXPECT_EQ(job.heard(), 0) << "exit code";
    expect_same_modes(job.now(), job.before());
}

TEST(TerminalSignals, EveryEndingSignalGivesTheTerminalBackAndRemovesTheSpillFile) {
    rlimit no_core = {0, 0};  // QUIT, ABRT, SEGV and BUS would leave one
    setrlimit(RLIMIT_CORE, &no_core);
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGABRT, SIGSEGV, SIGBUS}) {
        SCOPED_TRACE(strsignal(number));
        test_support::ScratchDir dir;
        program_runs::write_picture(dir.file("pic.gif"));
        OnTerminal terminal({"pic"});
        ASSERT_TRUE(terminal.started());
        ASSERT_TRUE(terminal.wait_for("\a")) << terminal.shown;
        ASSERT_TRUE(test_support::file_exists(dir.file("raster.tmp")));
        terminal.signal(number);
        int status = terminal.wait_end();
        // Ended by the signal; a fault, under a sanitizer, by its report (which
        // exits or aborts).
        bool fault = number == SIGSEGV || number == SIGBUS;
        if (WIFSIGNALED(status) && !fault) {
            EXPECT_EQ(WTERMSIG(status), number);
        } else if (WIFSIGNALED(status)) {
            EXPECT_TRUE(WTERMSIG(status) == number || WTERMSIG(status) == SIGABRT);
        } else {
            EXPECT_TRUE(fault) << "exit " << WEXITSTATUS(status);
            EXPECT_NE(WEXITSTATUS(status), 0);
        }
        expect_same_modes(terminal.now(), terminal.before());
        EXPECT_FALSE(test_support::file_exists(dir.file("raster.tmp")));
    }
}

}  // namespace

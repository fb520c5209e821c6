// The interactive keyboard: build/z100 on a pseudo-terminal reads the keys
// typed there, unechoed, drops the escape sequences of keys the Z-100 does not
// have, and gives the terminal back as it found it however the run ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "tests/launcher/launcher_support.h"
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

namespace {

std::vector<std::string> keys_read(const std::string& trace) {
    std::vector<std::string> lines = launcher_test::read_lines(trace);
    std::vector<std::string> keys;
    for (size_t i = 9; i < lines.size(); ++i)  // after the mode setup's exchange
        if (lines[i].rfind("getc", 0) == 0) keys.push_back(lines[i]);
    return keys;
}

TEST(TerminalEscapeSequences, AreReadWholeAndIgnoredAndTheRunEndsOnTheEscape) {
    test_support::ScratchDir dir;
    launcher_test::write_picture(dir.file("pic.gif"));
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
    launcher_test::write_picture(dir.file("pic.gif"));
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
    launcher_test::write_picture(dir.file("pic.gif"));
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

TEST(TerminalSignals, EveryEndingSignalGivesTheTerminalBackAndRemovesTheSpillFile) {
    rlimit no_core = {0, 0};  // QUIT, ABRT, SEGV and BUS would leave one
    setrlimit(RLIMIT_CORE, &no_core);
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGABRT, SIGSEGV, SIGBUS}) {
        SCOPED_TRACE(strsignal(number));
        test_support::ScratchDir dir;
        launcher_test::write_picture(dir.file("pic.gif"));
        OnTerminal terminal({"pic"});
        ASSERT_TRUE(terminal.started());
        ASSERT_TRUE(terminal.wait_for("\a")) << terminal.shown;
        ASSERT_TRUE(test_support::file_exists(dir.file("raster.tmp")));
        terminal.signal(number);
        int status = terminal.wait_end();
        // Ended by the signal (or, under a sanitizer, by its report of a fault).
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), number);
        } else {
            EXPECT_TRUE(number == SIGSEGV || number == SIGBUS) << "exit " << WEXITSTATUS(status);
            EXPECT_NE(WEXITSTATUS(status), 0);
        }
        expect_same_modes(terminal.now(), terminal.before());
        EXPECT_FALSE(test_support::file_exists(dir.file("raster.tmp")));
    }
}

}  // namespace

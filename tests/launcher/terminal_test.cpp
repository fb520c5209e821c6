// The interactive keyboard: build/z100 on a pseudo-terminal reads the keys
// typed there, unechoed, and gives the terminal back as it found it, whether
// the run ends normally or by Ctrl-C.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>

#include <string>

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

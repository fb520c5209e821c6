// plax without a display it can reach: one note on stderr naming the display
// tried and why it failed, saying whether the run now waits for keys, and
// giving a screenshot command that does not wait.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/program_runs.h"
#include "tests/support/pty.h"
#include "tests/support/test_support.h"

namespace {

// An environment variable set (or unset: nullptr) for the object's life.
class Variable {
  public:
    Variable(const char* name, const char* value) : name_(name) {
        if (const char* before = getenv(name)) before_ = before;
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~Variable() {
        if (before_.empty()) {
            unsetenv(name_);
        } else {
            setenv(name_, before_.c_str(), 1);
        }
    }
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;

  private:
    const char* name_;
    std::string before_;
};

// A local X display number that no server has.
std::string unused_display() {
    for (int number = 90;; ++number)
        if (access(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), F_OK) != 0)
            return ":" + std::to_string(number);
}

std::vector<std::string> words_after(const std::string& line, const std::string& marker) {
    std::istringstream in(line.substr(line.find(marker) + marker.size()));
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

TEST(NoDisplayNote, NamesTheDisplayAndWhyAndGivesACommandThatDoesNotWait) {
    Variable wayland("WAYLAND_DISPLAY", nullptr), driver("SDL_VIDEODRIVER", nullptr);
    Variable suppressions("LSAN_OPTIONS",
                          "print_suppressions=0:suppressions=" SDL_LSAN_SUPPRESSIONS);
    std::string display = unused_display();
    Variable x("DISPLAY", display.c_str());
    test_support::ScratchDir dir;
    program_runs::write_picture(dir.file("pic.gif"));
    test_support::CommandResult run =
        test_support::run_command({test_support::plax_program(), "pic", "/D8"});
    EXPECT_EQ(run.exit_code, 0);
    ASSERT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    const std::string socket = "/tmp/.X11-unix/X" + display.substr(1);
    for (const std::string& told : std::vector<std::string>{
             "plax: no display found: cannot open $DISPLAY=" + display,
             "no X server listens at " + socket, "so the screen is not shown", "--keys="})
        EXPECT_NE(run.err.find(told), std::string::npos) << told << "\n" << run.err;
    // Without a terminal the run does not wait, and does not say it does.
    EXPECT_EQ(run.err.find("waits"), std::string::npos) << run.err;
    // z100 --window, which must have a window, says the same of the display.
    test_support::CommandResult demanded =
        test_support::run_command({test_support::z100_program(), "--window", "pic"});
    EXPECT_EQ(demanded.exit_code, 69);
    EXPECT_EQ(demanded.err,
              "z100: --window: cannot open a window: cannot open $DISPLAY=" + display +
                  " (no X server listens at " + socket + ": No such file or directory)\n");

    // The command, run where the user is, on a terminal: it ends by itself.
    std::vector<std::string> command = words_after(run.err, "instead: ");
    ASSERT_GE(command.size(), 3u);
    EXPECT_EQ(command[0], test_support::z100_program());
    test_support::OnTerminal terminal(command[0],
                                      std::vector<std::string>(command.begin() + 1, command.end()));
    int status = terminal.wait_end();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(program_runs::read_png(dir.file("screen.png")).height, 480u);
}

TEST(NoDisplayNote, OfSeveralPicturesTheCommandItGivesSavesEachOne) {
    Variable wayland("WAYLAND_DISPLAY", nullptr), driver("SDL_VIDEODRIVER", nullptr),
        x("DISPLAY", nullptr);
    test_support::ScratchDir dir;
    program_runs::write_picture(dir.file("a.gif"));
    program_runs::write_picture(dir.file("b.gif"));
    test_support::CommandResult run =
        test_support::run_command({test_support::plax_program(), "a", "b", "/D8"});
    EXPECT_EQ(run.exit_code, 0);
    std::vector<std::string> command = words_after(run.err, "instead: ");
    ASSERT_GE(command.size(), 3u) << run.err;
    test_support::CommandResult saved = test_support::run_command(command);
    EXPECT_EQ(saved.exit_code, 0) << saved.err;
    for (const char* shot : {"screens/a.png", "screens/b.png"})
        EXPECT_EQ(program_runs::read_png(dir.file(shot)).height, 480u) << shot;
}

TEST(NoDisplayNote, OnATerminalSaysTheRunWaitsForKeys) {
    Variable wayland("WAYLAND_DISPLAY", nullptr), driver("SDL_VIDEODRIVER", nullptr),
        x("DISPLAY", nullptr);
    test_support::ScratchDir dir;
    program_runs::write_picture(dir.file("pic.gif"));
    test_support::OnTerminal terminal(test_support::plax_program(), {"pic"});
    ASSERT_TRUE(terminal.wait_for("(Escape ends it)")) << terminal.shown;
    EXPECT_NE(terminal.shown.find("$DISPLAY and $WAYLAND_DISPLAY are not set"), std::string::npos)
        << terminal.shown;
    ASSERT_TRUE(terminal.wait_for("\a")) << terminal.shown;
    terminal.type("\x1b");
    int status = terminal.wait_end();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace

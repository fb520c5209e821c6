// A built program run on a new pseudo-terminal, as its controlling terminal:
// the test types on the master side and reads what the program shows there.
// The child-process runner's terminal variant, with the waits a test needs.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace test_support {

class OnTerminal {
  public:
    // Runs `program` with `args` on the slave side of a new pseudo-terminal.
    OnTerminal(const std::string& program, const std::vector<std::string>& args);
    ~OnTerminal();
    OnTerminal(const OnTerminal&) = delete;
    OnTerminal& operator=(const OnTerminal&) = delete;

    bool started() const { return child_ != nullptr && child_->started(); }
    // Reads what the program shows until `text` has appeared; false if it has
    // not within a generous deadline (the program is then stuck).
    bool wait_for(const std::string& text);
    // The same, until `count` bells have rung.
    bool wait_for_bells(size_t count);
    void type(const std::string& keys);
    void signal(int number);
    // The child's wait status, once it has ended; killed if it does not.
    int wait_end();
    // The terminal's modes now, and as they were before the run.
    termios now() const;
    // Sets the modes, as a shell does while the program is stopped.
    void set_modes(const termios& modes);
    // Bytes typed that nobody has read: what the shell would find on its line.
    int unread_input() const;
    const termios& before() const;

    std::string shown;

  private:
    bool wait_until(const std::function<bool()>& done);
    std::unique_ptr<Child> child_;
};

// In a forked child: becomes `program` with `args`, or exits with 127.
[[noreturn]] void exec_program(const std::string& program, const std::vector<std::string>& args);

// The terminal is given back as it was: the modes a raw-mode run changes.
void expect_same_modes(const termios& now, const termios& before);

}  // namespace test_support

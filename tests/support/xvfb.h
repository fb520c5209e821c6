// A private X server (Xvfb) for the tests that need a display: started on a
// free display number, named in $DISPLAY while the object lives (for this
// process and the programs it starts), stopped and reaped when it goes.
//
// Sanitized builds draw with SDL's software renderer: Mesa's software OpenGL
// leaks inside modules it unloads before the leak check, where no suppression
// can name them. What SDL itself leaks through libdbus is suppressed by
// lsan.supp (for the programs started) and by this test's own default
// suppressions (for the test process).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/child_process.h"

namespace xvfb_support {

class Xvfb {
  public:
    Xvfb();
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    bool running() const { return server_ != nullptr; }
    // Why it is not running: Xvfb is not installed, or it did not start.
    const std::string& why_not() const { return why_not_; }
    const std::string& display() const { return display_; }

  private:
    std::unique_ptr<test_support::Child> server_;
    std::string display_;
    std::string why_not_;
    void set_variable(const char* name, const char* value);  // nullptr: unset
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A window manager (Debian's openbox) on the current $DISPLAY while the object
// lives: what a desktop does with a window that asks for the whole screen.
class WindowManager {
  public:
    WindowManager();
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    bool running() const { return manager_ != nullptr; }
    const std::string& why_not() const { return why_not_; }

  private:
    std::unique_ptr<test_support::Child> manager_;
    std::string why_not_;
};

}  // namespace xvfb_support

// Skips the current test with a clear message when no X server could be had.
#define SKIP_WITHOUT_XVFB(server)                                    \
    do {                                                             \
        if (!(server).running()) GTEST_SKIP() << (server).why_not(); \
    } while (0)

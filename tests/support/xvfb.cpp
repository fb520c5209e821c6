#include "tests/support/xvfb.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <stdexcept>

// GCC names an AddressSanitizer build with __SANITIZE_ADDRESS__, clang with
// __has_feature(address_sanitizer).
#if defined(__SANITIZE_ADDRESS__)
#define WINDOW_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WINDOW_TEST_ASAN 1
#endif
#endif

namespace xvfb_support {

namespace {

std::string find_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// Long enough for a loaded machine; it only bounds a server that never
// answers, and normally the number comes at once.
constexpr int START_TIMEOUT_MS = 30000;

// Beside the test for as long as it lives: output to /dev/null, a signal when
// the test goes, even a test that is killed; no limit on its time.
test_support::ChildOptions quietly(const std::string& program, std::vector<std::string> args) {
    args.insert(args.begin(), program);
    return {.argv = std::move(args),
            .cpu_limit_seconds = 0,
            .timeout_seconds = 365 * 24 * 3600,
            .output_file = "/dev/null",
            .error_file = "/dev/null",
            .ends_with_parent = true};
}

// Stops a child beside the test as SIGTERM asks and reaps it.
void stop(std::unique_ptr<test_support::Child>& child) {
    if (child == nullptr) return;
    child->send(SIGTERM);
    child->finish();
    child.reset();
}

}  // namespace

Xvfb::Xvfb() {
    std::string program = find_program("Xvfb");
    if (program.empty()) {
        why_not_ = "Xvfb is not installed (Debian package xvfb; tools/setup installs it)";
        return;
    }
    // The server writes the display number it chose to -displayfd: here its
    // standard output, which the test reads.
    test_support::ChildOptions options = quietly(
        program,
        {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"});
    options.output_file.clear();
    try {
        server_ = std::make_unique<test_support::Child>(options);
    } catch (const std::exception& e) {
        why_not_ = e.what();
        return;
    }
    auto started = std::chrono::steady_clock::now();
    while (server_->out().find('\n') == std::string::npos &&
           std::chrono::steady_clock::now() - started <
               std::chrono::milliseconds(START_TIMEOUT_MS) &&
           server_->pump(20)) {
    }
    const std::string number = server_->out();
    if (number.find('\n') == std::string::npos) {
        why_not_ = "Xvfb did not start";
        server_.reset();  // killed
        return;
    }
    display_ = ":" + number.substr(0, number.find('\n'));

    set_variable("DISPLAY", display_.c_str());
    set_variable("WAYLAND_DISPLAY", nullptr);  // SDL would prefer a desktop's Wayland
    set_variable("SDL_VIDEODRIVER", nullptr);
    set_variable("SDL_AUDIODRIVER", "dummy");  // the bell makes no noise in a test
#if defined(WINDOW_TEST_ASAN)
    set_variable("SDL_RENDER_DRIVER", "software");
    set_variable("SDL_FRAMEBUFFER_ACCELERATION", "0");
    set_variable("LSAN_OPTIONS", "print_suppressions=0:suppressions=" WINDOW_LSAN_SUPPRESSIONS);
#endif
}

void Xvfb::set_variable(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value != nullptr) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

Xvfb::~Xvfb() {
    if (server_ == nullptr) return;
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->second) {
            setenv(it->first.c_str(), it->second->c_str(), 1);
        } else {
            unsetenv(it->first.c_str());
        }
    }
    stop(server_);
}

WindowManager::WindowManager() {
    std::string program = find_program("openbox");
    if (program.empty()) {
        why_not_ = "openbox is not installed (Debian package openbox; tools/setup installs it)";
        return;
    }
    try {
        manager_ = std::make_unique<test_support::Child>(quietly(program, {"--sm-disable"}));
    } catch (const std::exception& e) {
        why_not_ = e.what();
        return;
    }
    // It is ready once it names itself on the root window, as a window
    // manager does (EWMH's _NET_SUPPORTING_WM_CHECK).
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        why_not_ = "no display for the window manager";
        return;
    }
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    bool ready = false;
    for (int waited = 0; waited < START_TIMEOUT_MS && !ready; waited += 20) {
        Atom type;
        int format;
        unsigned long items = 0, after;
        unsigned char* value = nullptr;
        if (XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                               &type, &format, &items, &after, &value) == Success &&
            value != nullptr) {
            ready = items == 1;
            XFree(value);
        }
        if (!ready && manager_->ended()) {
            manager_.reset();
            why_not_ = "openbox ended at once";
            break;
        }
        if (!ready) usleep(20000);
    }
    XCloseDisplay(display);
    if (!ready && manager_ != nullptr) {
        why_not_ = "openbox did not start";
        manager_.reset();  // killed
    }
}

WindowManager::~WindowManager() {
    stop(manager_);
}

}  // namespace xvfb_support

#if defined(WINDOW_TEST_ASAN)
// The test process's own share of lsan.supp.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}
#endif

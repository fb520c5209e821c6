/*
 * Runs an X server and a window manager as child processes for the window tests, each tied to the
 * life of one object. Both constructors search PATH, fork, and start the program through one
 * shared exec helper; the parent then waits for a sign of readiness, a display number on a pipe
 * from the server and a root window property from the window manager. The server has to be up
 * first, because it sets DISPLAY, from which openbox and its readiness check learn where to
 * connect. Environment changes are saved as they are made, and the server's destructor puts them
 * back.
 */
#include "tests/window/xvfb.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

// GCC names an AddressSanitizer build with __SANITIZE_ADDRESS__, clang with
// __has_feature(address_sanitizer).
#if defined(__SANITIZE_ADDRESS__)
#define WINDOW_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WINDOW_TEST_ASAN 1
#endif
#endif

namespace window_test {

namespace {

// Tries the folders in order and returns the first match, or an empty string when there is none.
// An empty entry means the current folder: with PATH "/a::/b" the candidates for "Xvfb" are
// /a/Xvfb, ./Xvfb and /b/Xvfb.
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

// In a child process: output to /dev/null, and a signal when the test goes,
// even a test that is killed; then `program` with `args` (no shell).
[[noreturn]] void exec_quietly(const std::string& program, std::vector<std::string> args) {
    // The setting survives execv, so it holds for the program that replaces this process.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    // The pointers refer to the strings in args, which therefore must stay unchanged until execv;
    // execv needs the closing null pointer to find the end of the list.
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only when execv fails. Unlike exit, _exit runs no exit handlers and flushes no stdio
    // buffers, which here are copies of the test process's own.
    _exit(127);
}

}  // namespace

// Every early return leaves pid_ at -1 with the reason in why_not_. The environment is changed
// only after the server has answered, so after a failure the destructor has nothing to restore.
Xvfb::Xvfb() {
    std::string program = find_program("Xvfb");
    if (program.empty()) {
        why_not_ = "Xvfb is not installed (Debian package xvfb; tools/setup installs it)";
        return;
    }
    int number_pipe[2];
    if (pipe(number_pipe) != 0) {
        why_not_ = "pipe failed";
        return;
    }
    pid_t child = fork();
    if (child < 0) {
        why_not_ = "fork failed";
        close(number_pipe[0]);
        close(number_pipe[1]);
        return;
    }
    if (child == 0) {
        // The server writes the display number it chose to -displayfd.
        close(number_pipe[0]);
        exec_quietly(program, {"Xvfb", "-displayfd", std::to_string(number_pipe[1]), "-screen", "0",
                               "1280x1024x24", "-nolisten", "tcp", "-noreset"});
    }
    // With the parent's copy of the write end closed, a server that dies ends the pipe, and the
    // read below returns 0 at once instead of waiting out the timeout.
    close(number_pipe[1]);
    pid_ = child;

    std::string number;
    pollfd ready{number_pipe[0], POLLIN, 0};
    // The number may come in pieces, so reading goes on until the newline. The timeout applies to
    // each poll, not to the whole wait.
    while (number.find('\n') == std::string::npos && poll(&ready, 1, START_TIMEOUT_MS) == 1) {
        char chunk[32];
        ssize_t got = read(number_pipe[0], chunk, sizeof chunk);
        if (got <= 0) break;
        number.append(chunk, static_cast<size_t>(got));
    }
    close(number_pipe[0]);
    // Without the newline the number may be cut short, "1" for "12", so it is not used.
    if (number.empty() || number.find('\n') == std::string::npos) {
        why_not_ = "Xvfb did not start";
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return;
    }
    // "99\n" becomes ":99".
    display_ = ":" + number.substr(0, number.find('\n'));

    set_variable("DISPLAY", display_.c_str());
    set_variable("WAYLAND_DISPLAY", nullptr);  // SDL would prefer a desktop's Wayland
    set_variable("SDL_VIDEODRIVER", nullptr);
    set_variable("SDL_AUDIODRIVER", "dummy");  // the bell makes no noise in a test
#if defined(WINDOW_TEST_ASAN)
    set_variable("SDL_RENDER_DRIVER", "software");
    set_variable("SDL_FRAMEBUFFER_ACCELERATION", "0");
    // The macro has to be a string literal, since the compiler joins it to the text before it.
    set_variable("LSAN_OPTIONS", "print_suppressions=0:suppressions=" WINDOW_LSAN_SUPPRESSIONS);
#endif
}

// The old value is copied before the change, because setenv may invalidate the pointer getenv
// returned. An unset variable is saved as nullopt, which keeps it apart from one set to an empty
// string.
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
    if (pid_ <= 0) return;
    // Undone in reverse order, so a variable changed twice would end with its earliest value.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->second) {
            setenv(it->first.c_str(), it->second->c_str(), 1);
        } else {
            unsetenv(it->first.c_str());
        }
    }
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

WindowManager::WindowManager() {
    std::string program = find_program("openbox");
    if (program.empty()) {
        why_not_ = "openbox is not installed (Debian package openbox; tools/setup installs it)";
        return;
    }
    pid_t child = fork();
    if (child < 0) {
        why_not_ = "fork failed";
        return;
    }
    if (child == 0) exec_quietly(program, {"openbox", "--sm-disable"});
    pid_ = child;
    // It is ready once it names itself on the root window, as a window
    // manager does (EWMH's _NET_SUPPORTING_WM_CHECK).
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        why_not_ = "no display for the window manager";
        return;
    }
    // False creates the atom if it does not exist yet, so the check can start before openbox has
    // used the name.
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    bool ready = false;
    // Counts only the sleeps of 20 ms, so there are at most 30000 / 20 = 1500 rounds.
    for (int waited = 0; waited < START_TIMEOUT_MS && !ready; waited += 20) {
        Atom type;
        int format;
        unsigned long items = 0, after;
        unsigned char* value = nullptr;
        // The call also succeeds for a property that does not exist, leaving value null; that is
        // why value is tested too.
        if (XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                               &type, &format, &items, &after, &value) == Success &&
            value != nullptr) {
            ready = items == 1;
            XFree(value);
        }
        int status;
        // WNOHANG only looks. A child that has ended is reaped here, and pid_ is cleared so that
        // nothing later signals a number the system may have given to another process.
        if (!ready && waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            why_not_ = "openbox ended at once";
            break;
        }
        if (!ready) usleep(20000);
    }
    XCloseDisplay(display);
    // Only a timeout gets here; a child that ended by itself has already set pid_ to -1 and its
    // own reason.
    if (!ready && pid_ > 0) {
        why_not_ = "openbox did not start";
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

WindowManager::~WindowManager() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

}  // namespace window_test

#if defined(WINDOW_TEST_ASAN)
// The test process's own share of lsan.supp.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}
#endif

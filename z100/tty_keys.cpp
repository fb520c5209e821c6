#include "z100/tty_keys.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace z100 {

namespace {

// Process-wide, because the signal handlers and exit() must find them.
struct termios saved_mode;
struct termios raw_mode;
volatile sig_atomic_t raw_active = 0;
bool handlers_installed = false;

constexpr int RESTORING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS};

void restore_terminal() {
    if (raw_active) tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
}

// Restores the terminal, then lets the signal do what it would have done.
void on_fatal_signal(int number) {
    restore_terminal();
    raw_active = 0;
    signal(number, SIG_DFL);
    raise(number);
}

// Ctrl-Z: the shell gets its terminal back while we are stopped, and raw mode
// returns when we continue.
void on_stop_signal(int number) {
    int saved_errno = errno;
    bool was_raw = raw_active;
    restore_terminal();
    signal(number, SIG_DFL);
    raise(number);  // stops here until SIGCONT
    signal(number, on_stop_signal);
    if (was_raw) tcsetattr(STDIN_FILENO, TCSANOW, &raw_mode);
    errno = saved_errno;
}

void install_handlers() {
    if (handlers_installed) return;
    handlers_installed = true;
    for (int number : RESTORING_SIGNALS) {
        struct sigaction action {};
        action.sa_handler = on_fatal_signal;
        sigemptyset(&action.sa_mask);
        sigaction(number, &action, nullptr);
    }
    struct sigaction stop {};
    stop.sa_handler = on_stop_signal;
    sigemptyset(&stop.sa_mask);
    stop.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &stop, nullptr);
    std::atexit(restore_terminal);
}

}  // namespace

bool TerminalKeys::available() {
    return isatty(STDIN_FILENO) == 1;
}

TerminalKeys::TerminalKeys() {
    if (!available() || tcgetattr(STDIN_FILENO, &saved_mode) != 0) {
        ended_ = true;
        return;
    }
    raw_mode = saved_mode;
    // Keys arrive one at a time, unechoed, Enter as carriage return. Output
    // processing and Ctrl-C stay as they were.
    raw_mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
    raw_mode.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR | IXON));
    raw_mode.c_cc[VMIN] = 1;
    raw_mode.c_cc[VTIME] = 0;
    install_handlers();
    raw_active = 1;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw_mode) != 0) {
        raw_active = 0;
        ended_ = true;
    }
}

TerminalKeys::~TerminalKeys() {
    restore_terminal();
    raw_active = 0;
}

std::optional<uint8_t> TerminalKeys::typed_key() {
    if (ended_) return std::nullopt;
    struct pollfd ready = {STDIN_FILENO, POLLIN, 0};
    if (poll(&ready, 1, 0) != 1 || !(ready.revents & (POLLIN | POLLHUP))) return std::nullopt;
    unsigned char key;
    ssize_t got = read(STDIN_FILENO, &key, 1);
    if (got == 1) return key;
    if (got == 0 || errno != EINTR) ended_ = true;
    return std::nullopt;
}

uint8_t TerminalKeys::wait_key() {
    while (!ended_) {
        unsigned char key;
        ssize_t got = read(STDIN_FILENO, &key, 1);
        if (got == 1) return key;
        if (got == 0 || errno != EINTR) ended_ = true;
    }
    return KEY_ESCAPE;
}

}  // namespace z100

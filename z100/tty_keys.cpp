#include "z100/tty_keys.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace z100 {

namespace {

// Process-wide, because the host's signal handlers must find them.
struct termios saved_mode;
struct termios raw_mode;
volatile sig_atomic_t terminal_taken = 0;

constexpr uint8_t ESC = 0x1B;

bool is_final_byte(uint8_t byte) {
    return byte >= 0x40 && byte <= 0x7E;
}

// Parameter and intermediate bytes of a control sequence.
bool is_inner_byte(uint8_t byte) {
    return byte >= 0x20 && byte <= 0x3F;
}

}  // namespace

void restore_terminal() {
    if (terminal_taken) tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
}

void reclaim_terminal() {
    // From the background, tcsetattr would stop the process again (SIGTTOU):
    // the terminal is taken once it is brought to the foreground.
    if (terminal_taken && tcgetpgrp(STDIN_FILENO) == getpgrp())
        tcsetattr(STDIN_FILENO, TCSANOW, &raw_mode);
}

// ---- Escape sequences --------------------------------------------------------

void TerminalKeyFilter::take(uint8_t byte) {
    switch (state_) {
        case State::text:
            break;
        case State::escape:
            if (byte == '[') {
                state_ = State::control_sequence;
                return;
            }
            if (byte == 'O') {
                state_ = State::single_shift;
                return;
            }
            // Not a sequence: Escape, then this byte as itself (Alt+key, or
            // Escape pressed twice).
            keys_.push_back(ESC);
            state_ = State::text;
            break;
        case State::control_sequence:
            if (is_final_byte(byte)) {
                state_ = State::text;
                return;
            }
            if (is_inner_byte(byte)) return;
            state_ = State::text;  // broken off: dropped, and the byte taken anew
            break;
        case State::single_shift:
            state_ = State::text;
            if (byte >= 0x20 && byte <= 0x7E) return;
            break;
    }
    if (byte == ESC) {
        state_ = State::escape;
    } else {
        keys_.push_back(byte);
    }
}

void TerminalKeyFilter::pause() {
    // A lone ESC is the Escape key; a sequence cut short is dropped.
    if (state_ == State::escape) keys_.push_back(ESC);
    state_ = State::text;
}

std::optional<uint8_t> TerminalKeyFilter::key() {
    if (keys_.empty()) return std::nullopt;
    uint8_t key = keys_.front();
    keys_.pop_front();
    return key;
}

// ---- The terminal ---------------------------------------------------------------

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
    terminal_taken = 1;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw_mode) != 0) {
        terminal_taken = 0;
        ended_ = true;
    }
}

TerminalKeys::~TerminalKeys() {
    restore_terminal();
    terminal_taken = 0;
}

TerminalKeys::Read TerminalKeys::read_byte(int milliseconds, uint8_t& byte) {
    struct pollfd ready = {STDIN_FILENO, POLLIN, 0};
    int polled = poll(&ready, 1, milliseconds);
    if (polled < 0) return errno == EINTR ? Read::interrupted : Read::ended;
    if (polled == 0) return Read::nothing;
    ssize_t got = read(STDIN_FILENO, &byte, 1);
    if (got == 1) return Read::byte;
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return Read::interrupted;
    return Read::ended;
}

std::optional<uint8_t> TerminalKeys::next_key(bool wait) {
    for (;;) {
        if (std::optional<uint8_t> key = filter_.key()) return key;
        if (ended_) return std::nullopt;
        bool deciding = filter_.deciding();
        uint8_t byte = 0;
        switch (read_byte(deciding ? ESCAPE_PAUSE_MS : wait ? -1 : 0, byte)) {
            case Read::byte:
                filter_.take(byte);
                break;
            case Read::nothing:
                if (deciding) {
                    filter_.pause();
                } else if (!wait) {
                    return std::nullopt;
                }
                break;
            case Read::interrupted:  // by a signal (a stop and continue): again
                break;
            case Read::ended:
                filter_.pause();
                ended_ = true;
                break;
        }
    }
}

std::optional<uint8_t> TerminalKeys::typed_key() {
    return next_key(false);
}

uint8_t TerminalKeys::wait_key() {
    std::optional<uint8_t> key = next_key(true);
    return key ? *key : KEY_ESCAPE;
}

}  // namespace z100

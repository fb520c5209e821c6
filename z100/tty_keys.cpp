#include "z100/tty_keys.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace z100 {

namespace {

// Process-wide, because the host's signal handlers must find them.
struct termios saved_mode;
struct termios raw_mode;
volatile sig_atomic_t terminal_taken = 0;
// The terminal the keys come from: standard input, or the controlling
// terminal when standard input carries something else.
volatile sig_atomic_t terminal_fd = STDIN_FILENO;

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
    if (terminal_taken) tcsetattr(terminal_fd, TCSANOW, &saved_mode);
}

void reclaim_terminal() {
    // From the background, tcsetattr would stop the process again (SIGTTOU):
    // the terminal is taken once it is brought to the foreground.
    if (terminal_taken && tcgetpgrp(terminal_fd) == getpgrp())
        tcsetattr(terminal_fd, TCSANOW, &raw_mode);
}

// ---- Escape sequences --------------------------------------------------------

void TerminalKeyFilter::take(uint8_t byte) {
    switch (state_) {
        case State::text:
            break;
        case State::escape:
            if (byte == '[') {
                state_ = State::control_sequence;
                parameters_.clear();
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
                sequence_ended(byte);
                return;
            }
            if (is_inner_byte(byte)) {
                if (parameters_.size() < 16) parameters_ += static_cast<char>(byte);
                return;
            }
            state_ = State::text;  // broken off: dropped, and the byte taken anew
            break;
        case State::single_shift:
            state_ = State::text;
            if (byte >= 0x20 && byte <= 0x7E) {
                parameters_.clear();
                sequence_ended(byte);
                return;
            }
            break;
    }
    if (byte == ESC) {
        state_ = State::escape;
    } else {
        keys_.push_back(byte);
    }
}

// xterm and the consoles send the arrows, Home and End as ESC [ X or ESC O X
// (a modifier as "1;5" before X), and the editing keys as ESC [ n ~ (Home 1
// or 7, End 4 or 8, Page Up 5, Page Down 6).
void TerminalKeyFilter::sequence_ended(uint8_t final_byte) {
    std::optional<HostKey> key;
    if (final_byte == '~') {
        std::string number = parameters_.substr(0, parameters_.find(';'));
        if (number == "5") key = HostKey::page_up;
        if (number == "6") key = HostKey::page_down;
        if (number == "1" || number == "7") key = HostKey::home;
        if (number == "4" || number == "8") key = HostKey::end;
    } else if (parameters_.empty() || parameters_.starts_with("1;")) {
        if (final_byte == 'C') key = HostKey::right;
        if (final_byte == 'D') key = HostKey::left;
        if (final_byte == 'H') key = HostKey::home;
        if (final_byte == 'F') key = HostKey::end;
    }
    if (key) host_keys_.push_back(*key);
}

std::optional<HostKey> TerminalKeyFilter::host_key() {
    if (host_keys_.empty()) return std::nullopt;
    HostKey key = host_keys_.front();
    host_keys_.pop_front();
    return key;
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

bool TerminalKeys::use_controlling_terminal() {
    int fd = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    if (isatty(fd) != 1) {
        close(fd);
        return false;
    }
    terminal_fd = fd;
    return true;
}

bool TerminalKeys::available() {
    return isatty(terminal_fd) == 1;
}

TerminalKeys::TerminalKeys() {
    if (!available() || tcgetattr(terminal_fd, &saved_mode) != 0) {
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
    if (tcsetattr(terminal_fd, TCSANOW, &raw_mode) != 0) {
        terminal_taken = 0;
        ended_ = true;
    }
}

TerminalKeys::~TerminalKeys() {
    restore_terminal();
    terminal_taken = 0;
}

TerminalKeys::Read TerminalKeys::read_byte(int milliseconds, uint8_t& byte) {
    struct pollfd ready = {terminal_fd, POLLIN, 0};
    int polled = poll(&ready, 1, milliseconds);
    if (polled < 0) return errno == EINTR ? Read::interrupted : Read::ended;
    if (polled == 0) return Read::nothing;
    ssize_t got = read(terminal_fd, &byte, 1);
    if (got == 1) return Read::byte;
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return Read::interrupted;
    return Read::ended;
}

std::optional<uint8_t> TerminalKeys::next_key(bool wait, std::optional<KeyDeadline> deadline) {
    for (;;) {
        while (std::optional<HostKey> host = filter_.host_key()) {
            std::optional<uint8_t> answer;
            if (host_input() != nullptr) answer = host_input()->host_key(*host);
            if (wait && answer) return answer;
        }
        if (std::optional<uint8_t> key = filter_.key()) return key;
        if (ended_) return std::nullopt;
        bool deciding = filter_.deciding();
        int milliseconds = deciding ? ESCAPE_PAUSE_MS : wait ? -1 : 0;
        if (wait && deadline && !deciding) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(
                *deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            milliseconds = static_cast<int>(std::min<int64_t>(left.count(), 1 << 30));
        }
        uint8_t byte = 0;
        switch (read_byte(milliseconds, byte)) {
            case Read::byte:
                filter_.take(byte);
                break;
            case Read::nothing:
                if (deciding) {
                    filter_.pause();
                } else if (!wait) {
                    return std::nullopt;
                }
                break;               // a bounded wait ends at the top of the loop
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

std::optional<uint8_t> TerminalKeys::wait_key_until(KeyDeadline deadline) {
    std::optional<uint8_t> key = next_key(true, deadline);
    // The input has ended: Escape, as for any wait.
    if (!key && ended_) return KEY_ESCAPE;
    return key;
}

}  // namespace z100

// Keys typed on the host's terminal, read without echo. The terminal is put
// into raw mode while an object of this class lives; the host gives it back
// through restore_terminal() however the process ends.
//
// A terminal sends keys that the Z-100's keyboard does not have (arrows,
// function keys) as escape sequences: ESC [ ... and a final byte (CSI), or
// ESC O and one byte (SS3). Those are read whole, so they neither end the run
// as an Escape nor leave their tail on the shell's line: the host keys among
// them (Page Up and Down, Left and Right, Home and End) go to the host input,
// the rest are dropped. Escape
// alone sends ESC and nothing after it: an ESC that nothing follows within
// ESCAPE_PAUSE_MS is the Escape key.
#pragma once

#include <deque>
#include <string>

#include "z100/keyboard.h"

namespace z100 {

constexpr int ESCAPE_PAUSE_MS = 50;

// Gives the terminal back the modes it had before a TerminalKeys took it;
// nothing when none has. Async-signal-safe: for the host's signal handlers.
void restore_terminal();
// Raw mode again after restore_terminal(), when a TerminalKeys lives and the
// process is in the terminal's foreground (after a stop, at SIGCONT).
// Async-signal-safe.
void reclaim_terminal();

// The bytes a terminal sends, as keys: escape sequences dropped, Escape kept.
class TerminalKeyFilter {
  public:
    void take(uint8_t byte);
    // Nothing more came within ESCAPE_PAUSE_MS (or the input ended).
    void pause();
    // An ESC or a sequence has begun: whether more is to come decides.
    bool deciding() const { return state_ != State::text; }
    std::optional<uint8_t> key();
    // A host key read whole, in the order the sequences came.
    std::optional<HostKey> host_key();

  private:
    enum class State { text, escape, control_sequence, single_shift };
    void sequence_ended(uint8_t final_byte);
    State state_ = State::text;
    std::string parameters_;  // of the control sequence being read
    std::deque<uint8_t> keys_;
    std::deque<HostKey> host_keys_;
};

class TerminalKeys final : public KeySource {
  public:
    // True when the keys' terminal is there: standard input, unless
    // use_controlling_terminal has chosen the process's own.
    static bool available();
    // Keys from the controlling terminal (/dev/tty), for when standard input
    // carries a picture; false when there is none.
    static bool use_controlling_terminal();

    TerminalKeys();
    ~TerminalKeys() override;
    TerminalKeys(const TerminalKeys&) = delete;
    TerminalKeys& operator=(const TerminalKeys&) = delete;

    std::optional<uint8_t> typed_key() override;
    // Escape from the end of input on, so the program can always finish.
    uint8_t wait_key() override;
    std::optional<uint8_t> wait_key_until(KeyDeadline deadline) override;

  private:
    enum class Read { byte, nothing, interrupted, ended };
    // One byte from the terminal, waiting at most `milliseconds` (-1: until one comes).
    Read read_byte(int milliseconds, uint8_t& byte);
    // Feeds the filter until it has a key, or until nothing more comes at once
    // (`wait` false), the deadline passes or the input ends. Host keys are
    // told on the way; within a wait, an answer to one is the key.
    std::optional<uint8_t> next_key(bool wait, std::optional<KeyDeadline> deadline = {});

    TerminalKeyFilter filter_;
    bool ended_ = false;
};

}  // namespace z100

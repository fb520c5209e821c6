// The Z-100's console terminal as far as the program drives it: it takes
// bytes, acts on the escape sequences the program sends, and answers the
// configuration query through the keyboard input.
#pragma once

#include <cstdint>

#include "z100/keyboard.h"

namespace z100 {

class Terminal {
  public:
    // digit and letter: the display digit and class letter of the answer to ESC i 0.
    Terminal(Keyboard& keyboard, uint8_t display_digit, uint8_t class_letter)
        : keyboard_(keyboard), display_digit_(display_digit), class_letter_(class_letter) {}

    // True when the byte is text the terminal shows: a printable character, tab
    // or line feed outside an escape sequence. Viewers that show the console
    // take that, so that the sequences are decoded here only.
    bool put(uint8_t byte);
    // Power-on: no sequence half-received, the cursor shown; the counters
    // below keep counting.
    void power_on() {
        state_ = State::text;
        pending_ = 0;
        cursor_visible_ = true;
    }

    // What a window shows or flashes: counters only grow, so a viewer can tell
    // that something happened since it last looked.
    uint32_t bells() const { return bells_; }
    uint32_t resets() const { return resets_; }
    uint32_t cursor_homes() const { return cursor_homes_; }
    uint32_t queries() const { return queries_; }
    uint32_t unknown_sequences() const { return unknown_sequences_; }
    bool cursor_visible() const { return cursor_visible_; }
    uint8_t display_digit() const { return display_digit_; }
    uint8_t class_letter() const { return class_letter_; }

  private:
    void command(uint8_t code);
    void command_with(uint8_t code, uint8_t parameter);

    Keyboard& keyboard_;
    uint8_t display_digit_;
    uint8_t class_letter_;

    enum class State { text, escape, parameter, row, column };
    State state_ = State::text;
    uint8_t pending_ = 0;  // the command whose parameter is awaited

    uint32_t bells_ = 0;
    uint32_t resets_ = 0;
    uint32_t cursor_homes_ = 0;
    uint32_t queries_ = 0;
    uint32_t unknown_sequences_ = 0;
    bool cursor_visible_ = true;
};

}  // namespace z100

/*
 * Decodes a byte stream one byte per call, so a sequence may be split across calls: `state_` and
 * `pending_` carry it over. Codes that need no further byte go to `command`, the others wait for
 * their parameter and go to `command_with`. Both change only counters and cursor visibility,
 * except that the query also queues keyboard input.
 */
#include "z100/terminal.h"

namespace z100 {

namespace {
constexpr uint8_t BEL = 0x07;
constexpr uint8_t ESC = 0x1B;
}  // namespace

bool Terminal::put(uint8_t byte) {
    switch (state_) {
        case State::text:
            if (byte == ESC) {
                state_ = State::escape;
            } else if (byte == BEL) {
                ++bells_;
            }
            // ESC and BEL also reach this test and, being below space, give false.
            return byte >= ' ' || byte == '\n' || byte == '\t';
        case State::escape:
            // Every code but x, y, i and Y ends the sequence here, so a second ESC counts as
            // unknown and starts nothing.
            state_ = State::text;
            if (byte == 'x' || byte == 'y' || byte == 'i') {
                pending_ = byte;
                state_ = State::parameter;
            } else if (byte == 'Y') {
                state_ = State::row;  // cursor address: row, then column
            } else {
                command(byte);
            }
            return false;
        case State::parameter:
            state_ = State::text;
            command_with(pending_, byte);
            return false;
        // Row and column are swallowed whatever their value: even a BEL here rings nothing.
        case State::row:
            state_ = State::column;
            return false;
        case State::column:
            state_ = State::text;
            return false;
    }
    return false;
}

void Terminal::command(uint8_t code) {
    switch (code) {
        case 'H':
            ++cursor_homes_;
            break;
        case 'z':
            // Back to the power-on state of the terminal.
            ++resets_;
            cursor_visible_ = true;
            break;
        default:
            ++unknown_sequences_;
            break;
    }
}

void Terminal::command_with(uint8_t code, uint8_t parameter) {
    if (code == 'x' && parameter == '5') {
        cursor_visible_ = false;
    } else if (code == 'y' && parameter == '5') {
        cursor_visible_ = true;
    } else if (code == 'i' && parameter == '0') {
        ++queries_;
        // Keys typed before the query stay ahead of the answer.
        keyboard_.collect_typed();
        keyboard_.queue({ESC, 'i', 'E', display_digit_, class_letter_});
    } else {
        // ESC x 4 lands here as one unknown sequence, its parameter already consumed.
        ++unknown_sequences_;
    }
}

}  // namespace z100

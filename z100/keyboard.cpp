/*
 * Hands out keys as single bytes, from a prepared script or through a queue in front of a source.
 * poll() first moves whatever the source has typed into the queue, then takes the oldest, so keys
 * leave in the order they came. wait() goes through poll() and asks the source to wait only when
 * that finds nothing. parse_key_text() turns text with backslash escapes into such bytes.
 */
#include "z100/keyboard.h"

#include <thread>

namespace z100 {

uint8_t ScriptedKeys::wait_key() {
    if (keys_.empty()) return KEY_ESCAPE;
    uint8_t key = keys_.front();
    keys_.pop_front();
    return key;
}

// Unlike wait_key(), an exhausted script gives no Escape here: the time up to the deadline passes,
// then nothing is returned.
std::optional<uint8_t> ScriptedKeys::wait_key_until(KeyDeadline deadline) {
    if (!keys_.empty()) return wait_key();
    std::this_thread::sleep_until(deadline);
    return std::nullopt;
}

void Keyboard::collect_typed() {
    while (std::optional<uint8_t> key = source_->typed_key()) queue_.push_back(*key);
}

std::optional<uint8_t> Keyboard::poll() {
    collect_typed();
    if (queue_.empty()) return std::nullopt;
    uint8_t key = queue_.front();
    queue_.pop_front();
    return key;
}

uint8_t Keyboard::wait() {
    if (std::optional<uint8_t> key = poll()) return *key;
    return source_->wait_key();
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// After a failure `keys` still holds what was parsed before the bad escape; `error` is written
// only on failure.
bool parse_key_text(const std::string& text, std::vector<uint8_t>& keys, std::string& error) {
    keys.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\\') {
            keys.push_back(static_cast<uint8_t>(c));
            continue;
        }
        if (++i == text.size()) {
            error = "a lone \\ at the end (write \\\\ for a backslash)";
            return false;
        }
        switch (text[i]) {
            case 'r':
                keys.push_back(KEY_ENTER);
                break;
            case 'e':
                keys.push_back(KEY_ESCAPE);
                break;
            case '\\':
                keys.push_back('\\');
                break;
            case 'x': {
                // A digit beyond the end counts as -1, so "\x4" fails just as "\x4g" does.
                int high = i + 1 < text.size() ? hex_digit(text[i + 1]) : -1;
                int low = i + 2 < text.size() ? hex_digit(text[i + 2]) : -1;
                if (high < 0 || low < 0) {
                    error = "\\x needs two hexadecimal digits";
                    return false;
                }
                // "\x1B" gives 1 * 16 + 11 = 27; the loop's own ++i then steps past the last
                // digit.
                keys.push_back(static_cast<uint8_t>(high * 16 + low));
                i += 2;
                break;
            }
            default:
                error = std::string("unknown escape \\") + text[i] +
                        " (known: \\r Enter, \\e Escape, \\xHH, \\\\)";
                return false;
        }
    }
    return true;
}

}  // namespace z100

// What the keys of a desktop's keyboard do in the window: the bytes the
// Z-100's keyboard sends for them, or one of the window's own keys. Pure, in
// SDL's key codes, so that it can be tested without a display.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace z100 {

constexpr uint8_t KEY_BACKSPACE = 0x08;

// The byte a key that types no text sends (an SDL key code): Enter 0Dh, Escape
// 1Bh, Backspace 08h; nothing for every other such key.
std::optional<uint8_t> key_for_keycode(int32_t keycode);
// The bytes typed text (UTF-8, as SDL's text input gives it) sends: printable
// ASCII characters as themselves; characters the Z-100's keyboard does not
// have send nothing.
std::vector<uint8_t> keys_for_text(const char* utf8);

// What a key that the window keeps for itself does, for an SDL key code and
// the modifiers held (SDL's KMOD_ bits); none for every key the Z-100 gets.
enum class WindowKey { none, swap_monitor, toggle_fullscreen, save_screenshot, toggle_recording };
WindowKey window_key(int32_t keycode, uint16_t modifiers);

}  // namespace z100

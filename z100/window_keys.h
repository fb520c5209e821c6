// What the keys of a desktop's keyboard do in the window: the bytes the
// Z-100's keyboard sends for them, one of the window's own keys, or a host
// key; and the paths that a drop on the window names. Pure, in SDL's key codes
// and SDL's drop texts, so that it can be tested without a display.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "z100/keyboard.h"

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

// The host key that a key is, for an SDL key code and the modifiers held:
// Page Down and Up, the arrows Right and Left, Home and End, and the keypad's
// 3, 9, 6, 4, 7 and 1 where they are those keys (Num Lock off, or Shift held
// with it on); none for every other key.
std::optional<HostKey> host_key_for_keycode(int32_t keycode, uint16_t modifiers);

// ---- Drops ------------------------------------------------------------------------

// The local path that a file URI names (file:///PATH, file://localhost/PATH,
// file://HOST/PATH where HOST is `host_name`, file:/PATH), percent-decoding
// included; none for any other URI, or one that names no usable path.
std::optional<std::string> path_from_file_uri(const std::string& uri, const std::string& host_name);
// The paths that dropped text names: one file URI a line (a URI list, as
// desktops drop files as text), in order; lines that are no file URI, and
// comments, name nothing.
std::vector<std::string> paths_from_drop_text(const std::string& text,
                                              const std::string& host_name);

}  // namespace z100

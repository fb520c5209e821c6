#include "z100/window_keys.h"

#include <SDL_keyboard.h>

#include "z100/keyboard.h"

namespace z100 {

std::optional<uint8_t> key_for_keycode(int32_t keycode) {
    switch (keycode) {
        case SDLK_RETURN:
        case SDLK_RETURN2:
        case SDLK_KP_ENTER:
            return KEY_ENTER;
        case SDLK_ESCAPE:
            return KEY_ESCAPE;
        case SDLK_BACKSPACE:
            return KEY_BACKSPACE;
        default:
            return std::nullopt;
    }
}

std::vector<uint8_t> keys_for_text(const char* utf8) {
    std::vector<uint8_t> keys;
    // Every byte of a character beyond ASCII has its top bit set, so dropping
    // those bytes drops exactly those characters.
    for (const char* at = utf8; *at != '\0'; ++at) {
        auto byte = static_cast<uint8_t>(*at);
        if (byte >= 0x20 && byte <= 0x7E) keys.push_back(byte);
    }
    return keys;
}

WindowKey window_key(int32_t keycode, uint16_t modifiers) {
    switch (keycode) {
        case SDLK_F9:
            return WindowKey::swap_monitor;
        case SDLK_F11:
            return WindowKey::toggle_fullscreen;
        case SDLK_F12:
            return WindowKey::save_screenshot;
        case SDLK_F10:
            return WindowKey::toggle_recording;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            // Alt+Enter is the desktop's fullscreen key; the Z-100 gets no Enter.
            return (modifiers & KMOD_ALT) != 0 ? WindowKey::toggle_fullscreen : WindowKey::none;
        default:
            return WindowKey::none;
    }
}

}  // namespace z100

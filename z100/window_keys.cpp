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

std::optional<HostKey> host_key_for_keycode(int32_t keycode, uint16_t modifiers) {
    switch (keycode) {
        case SDLK_PAGEDOWN:
            return HostKey::page_down;
        case SDLK_PAGEUP:
            return HostKey::page_up;
        case SDLK_RIGHT:
            return HostKey::right;
        case SDLK_LEFT:
            return HostKey::left;
        case SDLK_HOME:
            return HostKey::home;
        case SDLK_END:
            return HostKey::end;
        default:
            break;
    }
    // The keypad's digits keep their key codes whatever Num Lock says; they
    // type digits (as text) exactly when Num Lock and Shift differ, and are
    // the navigation keys printed beside the digits otherwise.
    bool num_lock = (modifiers & KMOD_NUM) != 0;
    bool shift = (modifiers & KMOD_SHIFT) != 0;
    if (num_lock != shift) return std::nullopt;
    switch (keycode) {
        case SDLK_KP_3:
            return HostKey::page_down;
        case SDLK_KP_9:
            return HostKey::page_up;
        case SDLK_KP_6:
            return HostKey::right;
        case SDLK_KP_4:
            return HostKey::left;
        case SDLK_KP_7:
            return HostKey::home;
        case SDLK_KP_1:
            return HostKey::end;
        default:
            return std::nullopt;
    }
}

// ---- Drops ------------------------------------------------------------------------

namespace {

bool starts_with_ignoring_case(const std::string& text, const char* prefix) {
    size_t i = 0;
    for (; prefix[i] != '\0'; ++i) {
        if (i >= text.size()) return false;
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> path_from_file_uri(const std::string& uri,
                                              const std::string& host_name) {
    // The scheme is case-blind; the rest is the path, after an authority
    // that must be this machine.
    if (!starts_with_ignoring_case(uri, "file:")) return std::nullopt;
    std::string rest = uri.substr(5);
    if (rest.rfind("//", 0) == 0) {
        size_t slash = rest.find('/', 2);
        if (slash == std::string::npos) return std::nullopt;
        std::string host = rest.substr(2, slash - 2);
        if (!host.empty() && host != "localhost" && host != host_name) return std::nullopt;
        rest = rest.substr(slash);
    }
    if (rest.empty() || rest[0] != '/') return std::nullopt;

    // A % not followed by two hex digits stands for itself, as desktops that
    // leave it unencoded mean.
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        int high = i + 2 < rest.size() ? hex_digit(rest[i + 1]) : -1;
        int low = i + 2 < rest.size() ? hex_digit(rest[i + 2]) : -1;
        if (rest[i] == '%' && high >= 0 && low >= 0) {
            path += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            path += rest[i];
        }
    }
    // A NUL would cut the path short wherever it is handed on.
    if (path.find('\0') != std::string::npos) return std::nullopt;
    return path;
}

std::vector<std::string> paths_from_drop_text(const std::string& text,
                                              const std::string& host_name) {
    std::vector<std::string> paths;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // Space around a URI is not part of it.
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        line = line.substr(first, line.find_last_not_of(" \t") - first + 1);
        if (std::optional<std::string> path = path_from_file_uri(line, host_name))
            paths.push_back(*path);
    }
    return paths;
}

}  // namespace z100

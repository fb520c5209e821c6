// The window's parts that need no display: key translation and the window's
// own keys.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

#include "z100/window_keys.h"

namespace {

struct KeycodeCase {
    const char* name;
    int32_t keycode;
    std::optional<uint8_t> sent;
};

TEST(WindowKeys, KeysWithoutTextSendTheirControlCodeOrNothing) {
    const KeycodeCase cases[] = {
        {"Enter", SDLK_RETURN, 0x0D},
        {"keypad Enter", SDLK_KP_ENTER, 0x0D},
        {"Escape", SDLK_ESCAPE, 0x1B},
        {"Backspace", SDLK_BACKSPACE, 0x08},
        {"Tab", SDLK_TAB, std::nullopt},
        {"Delete", SDLK_DELETE, std::nullopt},
        {"F1", SDLK_F1, std::nullopt},
        {"F12", SDLK_F12, std::nullopt},  // saves a screenshot instead
        {"Up", SDLK_UP, std::nullopt},
        {"Left Shift", SDLK_LSHIFT, std::nullopt},
        {"Left Ctrl", SDLK_LCTRL, std::nullopt},
        // Printable keys arrive as text, so their key events send nothing
        // (else each would arrive twice).
        {"a", SDLK_a, std::nullopt},
        {"3", SDLK_3, std::nullopt},
        {"space", SDLK_SPACE, std::nullopt},
    };
    for (const KeycodeCase& c : cases) {
        EXPECT_EQ(z100::key_for_keycode(c.keycode), c.sent) << c.name;
    }
}

struct TextCase {
    const char* text;
    std::vector<uint8_t> sent;
};

TEST(WindowKeys, TextSendsPrintableAsciiAsItselfAndNothingElse) {
    const TextCase cases[] = {
        {"3", {'3'}},
        {"M", {'M'}},  // shift is the desktop's business: the text is already upper case
        {"m", {'m'}},
        {" ", {' '}},
        {"~", {'~'}},
        {"!", {'!'}},
        {"\xC3\xA9", {}},  // é: not on the Z-100's keyboard
        {"a\xE2\x82\xAC"
         "b",
         {'a', 'b'}},              // a€b
        {"\xF0\x9F\x98\x80", {}},  // an emoji, four bytes
        {"\x7F", {}},
        {"\t", {}},
        {"", {}},
        {"0123", {'0', '1', '2', '3'}},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(z100::keys_for_text(c.text), c.sent) << "text \"" << c.text << "\"";
    }
}

TEST(WindowKeys, TheWindowKeepsF9F10F11F12AndAltEnterForItself) {
    const struct {
        const char* name;
        int32_t keycode;
        uint16_t modifiers;
        z100::WindowKey does;
    } cases[] = {
        {"F9", SDLK_F9, KMOD_NONE, z100::WindowKey::swap_monitor},
        {"F11", SDLK_F11, KMOD_NONE, z100::WindowKey::toggle_fullscreen},
        {"Shift+F11", SDLK_F11, KMOD_LSHIFT, z100::WindowKey::toggle_fullscreen},
        {"F12", SDLK_F12, KMOD_NONE, z100::WindowKey::save_screenshot},
        {"Alt+Enter", SDLK_RETURN, KMOD_LALT, z100::WindowKey::toggle_fullscreen},
        {"AltGr+Enter", SDLK_RETURN, KMOD_RALT, z100::WindowKey::toggle_fullscreen},
        {"Alt+keypad Enter", SDLK_KP_ENTER, KMOD_LALT, z100::WindowKey::toggle_fullscreen},
        {"Enter", SDLK_RETURN, KMOD_NONE, z100::WindowKey::none},  // the Z-100's
        {"Ctrl+Enter", SDLK_RETURN, KMOD_LCTRL, z100::WindowKey::none},
        {"F10", SDLK_F10, KMOD_NONE, z100::WindowKey::toggle_recording},
        {"F8", SDLK_F8, KMOD_NONE, z100::WindowKey::none},
        {"Alt+3", SDLK_3, KMOD_LALT, z100::WindowKey::none},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(z100::window_key(c.keycode, c.modifiers), c.does) << c.name;
    }
}

}  // namespace

// The window's parts that need no display: key translation, the window's own
// keys, host keys, and the paths a drop names.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

#include "z100/window_keys.h"

namespace {

// Rows of keycodes, typed text, URIs and dropped text go through six translation functions, with
// no SDL call made, just its constants. A key press can mean a byte for the Z-100, an action of
// the window or a host key, and one function answers for each meaning. Printable keys take another
// path: their key event gives nothing, and the text that follows goes through keys_for_text. For
// drops, paths_from_drop_text finds among many lines what path_from_file_uri accepts as one. Rows
// are checked with EXPECT, so after a failing one the rest still run.
struct KeycodeCase {
    const char* name;
    int32_t keycode;
    // nullopt means that no byte goes to the Z-100, which a zero byte could not say.
    std::optional<uint8_t> sent;
};

// key_for_keycode is given no modifiers, so Enter is 0Dh here even with Alt held. As window_key
// claims Alt+Enter, a caller has to ask window_key first, or the Z-100 would get a Return as well.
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

// The text is UTF-8, and of its bytes those from 20h to 7Eh pass. a€b is 61 E2 82 AC 62: the euro
// sign's three bytes are dropped and 61 62 is sent, so a foreign character does not cost its
// neighbours.
TEST(WindowKeys, TextSendsPrintableAsciiAsItselfAndNothingElse) {
    // The euro row is two literals because a hex escape takes in every hex digit after it: \xACb
    // would be one value too big for a char.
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

// F11 acts with Shift as without it, but Enter needs an Alt key, left or right: alone or with Ctrl
// it gives none and is left to the Z-100. Alt+3 shows that Alt by itself claims nothing.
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

// On the keypad, Num Lock and Shift cancel each other. Keypad 3 is Page Down with neither or with
// both; with just one of them it is a digit, and a host key as well would make one press act
// twice. The separate Page Down key has no digit, so neither changes it.
TEST(WindowKeys, PageKeysArrowsLeftAndRightHomeAndEndAreHostKeysOnTheKeypadToo) {
    using z100::HostKey;
    const struct {
        const char* name;
        int32_t keycode;
        uint16_t modifiers;
        std::optional<HostKey> is;
    } cases[] = {
        {"Page Down", SDLK_PAGEDOWN, KMOD_NONE, HostKey::page_down},
        {"Page Up", SDLK_PAGEUP, KMOD_NONE, HostKey::page_up},
        {"Right", SDLK_RIGHT, KMOD_NONE, HostKey::right},
        {"Left", SDLK_LEFT, KMOD_NONE, HostKey::left},
        {"Home", SDLK_HOME, KMOD_NONE, HostKey::home},
        {"End", SDLK_END, KMOD_NONE, HostKey::end},
        {"Shift+Page Down", SDLK_PAGEDOWN, KMOD_LSHIFT, HostKey::page_down},
        {"Page Down with Num Lock on", SDLK_PAGEDOWN, KMOD_NUM, HostKey::page_down},
        {"keypad 3, Num Lock off", SDLK_KP_3, KMOD_NONE, HostKey::page_down},
        {"keypad 9, Num Lock off", SDLK_KP_9, KMOD_NONE, HostKey::page_up},
        {"keypad 6, Num Lock off", SDLK_KP_6, KMOD_NONE, HostKey::right},
        {"keypad 4, Num Lock off", SDLK_KP_4, KMOD_NONE, HostKey::left},
        {"keypad 7, Num Lock off", SDLK_KP_7, KMOD_NONE, HostKey::home},
        {"keypad 1, Num Lock off", SDLK_KP_1, KMOD_NONE, HostKey::end},
        {"Shift+keypad 3, Num Lock on", SDLK_KP_3, KMOD_NUM | KMOD_RSHIFT, HostKey::page_down},
        // Digits then: the Z-100 gets them as text.
        {"keypad 3, Num Lock on", SDLK_KP_3, KMOD_NUM, std::nullopt},
        {"Shift+keypad 1, Num Lock off", SDLK_KP_1, KMOD_LSHIFT, std::nullopt},
        // The keypad's other keys, and the keys beside these, are none.
        {"keypad 5", SDLK_KP_5, KMOD_NONE, std::nullopt},
        {"keypad 2", SDLK_KP_2, KMOD_NONE, std::nullopt},
        {"keypad 8", SDLK_KP_8, KMOD_NONE, std::nullopt},
        {"keypad 0", SDLK_KP_0, KMOD_NONE, std::nullopt},
        {"Up", SDLK_UP, KMOD_NONE, std::nullopt},
        {"Down", SDLK_DOWN, KMOD_NONE, std::nullopt},
        {"Insert", SDLK_INSERT, KMOD_NONE, std::nullopt},
        {"Escape", SDLK_ESCAPE, KMOD_NONE, std::nullopt},
        {"3", SDLK_3, KMOD_NONE, std::nullopt},
        {"F12", SDLK_F12, KMOD_NONE, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(z100::host_key_for_keycode(c.keycode, c.modifiers), c.is) << c.name;
        // Each key is one thing only: no host key also sends a byte or is the
        // window's own.
        if (c.is) {
            // Asked only of rows that are host keys, since the others may have a meaning
            // elsewhere: Escape sends 1Bh and F12 saves a screenshot.
            EXPECT_EQ(z100::key_for_keycode(c.keycode), std::nullopt) << c.name;
            EXPECT_EQ(z100::window_key(c.keycode, c.modifiers), z100::WindowKey::none) << c.name;
        }
    }
}

TEST(WindowDrops, AFileUriNamesItsPathPercentDecodedOnThisMachineOnly) {
    const struct {
        const char* uri;
        std::optional<std::string> path;
    } cases[] = {
        {"file:///home/u/pic.gif", "/home/u/pic.gif"},
        {"file:///home/u/two%20words.gif", "/home/u/two words.gif"},
        {"file:///tmp/%C3%A9t%C3%A9.GIF", "/tmp/\xC3\xA9t\xC3\xA9.GIF"},  // été, in UTF-8
        {"file:///tmp/a%2fb%2Fc", "/tmp/a/b/c"},                          // either case of hex
        {"file:///tmp/100%.gif", "/tmp/100%.gif"},  // a % that encodes nothing
        {"file:///tmp/%4", "/tmp/%4"},              // cut short
        {"file:///tmp/%zz.gif", "/tmp/%zz.gif"},
        {"file:///tmp/a+b.gif", "/tmp/a+b.gif"},  // + is not a space in a URI
        {"file:///tmp/%2520", "/tmp/%20"},        // decoded once only
        {"file://localhost/srv/pic.gif", "/srv/pic.gif"},
        {"file://here/srv/pic.gif", "/srv/pic.gif"},  // this machine by its name
        {"FILE:///srv/pic.gif", "/srv/pic.gif"},
        {"file:/srv/pic.gif", "/srv/pic.gif"},
        {"file:///", "/"},
        {"file://elsewhere/srv/pic.gif", std::nullopt},  // not on this machine
        {"file://localhost", std::nullopt},
        {"file:pic.gif", std::nullopt},
        {"file:///tmp/a%00b.gif", std::nullopt},  // no path holds a NUL
        {"http://example.com/pic.gif", std::nullopt},
        {"/tmp/pic.gif", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(z100::path_from_file_uri(c.uri, "here"), c.path) << c.uri;
    }
}

// Each line is trimmed of blanks and its carriage return, then taken if it is a file URI of this
// machine; other lines are skipped without ending the list. The row of five lines thus gives /a/1
// and /a/3, the last one counting though no newline ends it.
TEST(WindowDrops, DroppedTextNamesTheFileUrisOfItsLinesInOrder) {
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> paths;
    } cases[] = {
        {"one", "file:///a/one.gif", {"/a/one.gif"}},
        {"a URI list",
         "file:///a/one.gif\r\nfile:///b/two%20x.gif\r\n",
         {"/a/one.gif", "/b/two x.gif"}},
        {"lines ended by newlines only", "file:///a/1\nfile:///a/2\n", {"/a/1", "/a/2"}},
        {"a comment and blank lines", "# from a file manager\r\n\r\nfile:///a/1\r\n\r\n", {"/a/1"}},
        {"space around a URI", "  file:///a/1\t\r\n", {"/a/1"}},
        {"other URIs and plain text among them",
         "https://example.com/x.gif\nfile:///a/1\nsome words\nfile://far/a/2\nfile:///a/3",
         {"/a/1", "/a/3"}},
        {"nothing", "", {}},
        {"plain text", "hello", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(z100::paths_from_drop_text(c.text, "here"), c.paths) << c.name;
    }
}

}  // namespace

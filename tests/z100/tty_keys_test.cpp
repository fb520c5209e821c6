// The terminal's bytes turned into keys: escape sequences dropped whole, a
// lone Escape kept, everything else passed as it came.
#include <gtest/gtest.h>

#include <string>

#include "z100/tty_keys.h"

namespace {

// '|' in the input stands for a pause of ESCAPE_PAUSE_MS with nothing typed.
std::string keys_of(const std::string& input) {
    // A new filter for each call, so no half-read sequence carries over from one case to the next.
    // Keys are drained after every character, so the result is in release order. For "\x1b[1|3"
    // nothing comes out up to the pause, the pause discards the unfinished sequence, and the 3
    // then passes, giving "3".
    z100::TerminalKeyFilter filter;
    std::string keys;
    for (char c : input) {
        if (c == '|') {
            filter.pause();
        } else {
            // Plain char may be signed; the cast gives the filter the byte as 0..255.
            filter.take(static_cast<uint8_t>(c));
        }
        while (std::optional<uint8_t> key = filter.key()) keys += static_cast<char>(*key);
    }
    return keys;
}

// Shared by both tables below. In the first, keys holds the raw bytes let through; in the second,
// host key names, each followed by a space.
struct Case {
    const char* what;
    std::string input;
    std::string keys;
};

TEST(TerminalKeyFilter, DropsSequencesAndKeepsALoneEscape) {
    // "\x1b" and "3" are separate literals in the Alt+3 row because a hex escape takes every hex
    // digit that follows: "\x1b3" would be read as one character.
    for (const Case& c : std::vector<Case>{
             {"plain keys", "3\rm", "3\rm"},
             {"a lone Escape, once the pause has passed", "\x1b|", "\x1b"},
             {"an arrow", "\x1b[A", ""},
             {"an arrow in application mode", "\x1bOA", ""},
             {"F12", "\x1b[24~", ""},
             {"F1", "\x1bOP", ""},
             {"Ctrl+Right, with parameters", "\x1b[1;5C", ""},
             {"a private sequence", "\x1b[?25h", ""},
             {"keys around a sequence", "3\x1b[B\r", "3\r"},
             {"two sequences", "\x1b[A\x1b[24~", ""},
             {"a sequence, then Escape", "\x1b[A\x1b|", "\x1b"},
             {"Escape twice", "\x1b\x1b|", "\x1b\x1b"},
             {"Alt+3: Escape, then 3",
              "\x1b"
              "3",
              "\x1b"
              "3"},
             {"Escape then Enter", "\x1b\r", "\x1b\r"},
             {"a sequence cut short by a pause is dropped", "\x1b[1|3", "3"},
             {"SS3 cut short", "\x1bO|m", "m"},
             {"a sequence broken off by a control byte", "\x1b[1\r", "\r"},
             {"broken off by an ESC that begins a new one", "\x1b[1\x1b[A", ""},
             {"a pause with nothing pending", "|3|", "3"},
         }) {
        EXPECT_EQ(keys_of(c.input), c.keys) << c.what;
    }
}

// Feeds ESC [ 2 ~ byte by byte without a pause, so only the final byte can settle it.
TEST(TerminalKeyFilter, DecidesOnlyOnceTheSequenceOrThePauseIsOver) {
    z100::TerminalKeyFilter filter;
    EXPECT_FALSE(filter.deciding());
    filter.take(0x1B);
    EXPECT_TRUE(filter.deciding());
    EXPECT_FALSE(filter.key().has_value()) << "an ESC alone is not yet Escape";
    filter.take('[');
    filter.take('2');
    EXPECT_TRUE(filter.deciding());
    filter.take('~');
    EXPECT_FALSE(filter.deciding());
    // Settled, yet no key: all four bytes were dropped, the leading ESC included.
    EXPECT_FALSE(filter.key().has_value());
}

// The host keys a terminal's bytes hold, in order, as names.
std::string host_keys_of(const std::string& input) {
    z100::TerminalKeyFilter filter;
    std::string keys;
    // Everything is fed before anything is read, so the filter has to queue several host keys in
    // order. Typed keys are left undrained and must not hold up host_key(): "3\x1b[6~\r" still
    // gives "PgDn ".
    for (char c : input) filter.take(static_cast<uint8_t>(c));
    filter.pause();
    while (std::optional<z100::HostKey> key = filter.host_key()) {
        // There is no default, so an enumerator not listed here would add nothing to the names.
        switch (*key) {
            case z100::HostKey::page_down:
                keys += "PgDn ";
                break;
            case z100::HostKey::page_up:
                keys += "PgUp ";
                break;
            case z100::HostKey::right:
                keys += "Right ";
                break;
            case z100::HostKey::left:
                keys += "Left ";
                break;
            case z100::HostKey::home:
                keys += "Home ";
                break;
            case z100::HostKey::end:
                keys += "End ";
                break;
        }
    }
    return keys;
}

TEST(TerminalKeyFilter, TellsThePagingKeysOfEveryCommonTerminal) {
    for (const Case& c : std::vector<Case>{
             {"Page Down and Up", "\x1b[6~\x1b[5~", "PgDn PgUp "},
             {"the arrows, normal and application mode", "\x1b[C\x1b[D\x1bOC\x1bOD",
              "Right Left Right Left "},
             {"Home and End as xterm sends them", "\x1b[H\x1b[F\x1bOH\x1bOF", "Home End Home End "},
             {"Home and End as the Linux console and rxvt send them",
              "\x1b[1~\x1b[4~\x1b[7~\x1b[8~", "Home End Home End "},
             {"with a modifier", "\x1b[1;5C\x1b[6;2~", "Right PgDn "},
             {"other keys are none", "\x1b[A\x1b[B\x1bOP\x1b[24~\x1b[2~\x1b[?25h", ""},
             {"among typed keys, which stay keys", "3\x1b[6~\r", "PgDn "},
             {"cut short by a pause", "\x1b[6|~", ""},
         }) {
        std::string input = c.input;
        // '|' is a pause, as above: feed the two halves apart.
        size_t pause = input.find('|');
        // Only rows without a pause compare c.keys. A row with '|' is checked just for yielding no
        // host key, so its keys must stay empty.
        if (pause == std::string::npos) {
            EXPECT_EQ(host_keys_of(input), c.keys) << c.what;
            continue;
        }
        // One filter takes both halves: in "\x1b[6|~" the pause ends the sequence after the 6, and
        // the later '~' must not complete it as Page Down.
        z100::TerminalKeyFilter filter;
        for (char ch : input.substr(0, pause)) filter.take(static_cast<uint8_t>(ch));
        filter.pause();
        // The + 1 skips the '|' itself; if it came last, substr would return an empty string.
        for (char ch : input.substr(pause + 1)) filter.take(static_cast<uint8_t>(ch));
        EXPECT_FALSE(filter.host_key()) << c.what;
    }
    // The typed keys around a host key still reach the Z-100.
    EXPECT_EQ(keys_of("3\x1b[6~\r"), "3\r");
}

}  // namespace

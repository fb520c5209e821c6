// The terminal's bytes turned into keys: escape sequences dropped whole, a
// lone Escape kept, everything else passed as it came.
#include <gtest/gtest.h>

#include <string>

#include "z100/tty_keys.h"

namespace {

// '|' in the input stands for a pause of ESCAPE_PAUSE_MS with nothing typed.
std::string keys_of(const std::string& input) {
    // A new filter for each call, so an unfinished sequence can't leak from one case into the
    // next.
    z100::TerminalKeyFilter filter;
    std::string keys;
    // Keys are drained after every byte or pause, because one byte can release two: in Alt+3 the
    // ESC is held back until the 3 arrives, and then both come out.
    for (char c : input) {
        if (c == '|') {
            filter.pause();
        } else {
            // char may be signed, so the cast keeps bytes above 0x7F in the range 128 to 255.
            filter.take(static_cast<uint8_t>(c));
        }
        while (std::optional<uint8_t> key = filter.key()) keys += static_cast<char>(*key);
    }
    return keys;
}

struct Case {
    const char* what;
    std::string input;
    std::string keys;
};

TEST(TerminalKeyFilter, DropsSequencesAndKeepsALoneEscape) {
    // Where a 3 follows ESC the literal is split in two, since "\x1b3" would be read as one long
    // hex escape.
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

// deciding() tells a caller that bytes are being held back and that a pause would still change the
// outcome. It must be false before the first byte and again once a sequence has ended.
TEST(TerminalKeyFilter, DecidesOnlyOnceTheSequenceOrThePauseIsOver) {
    z100::TerminalKeyFilter filter;
    EXPECT_FALSE(filter.deciding());
    filter.take(0x1B);
    EXPECT_TRUE(filter.deciding());
    EXPECT_FALSE(filter.key().has_value()) << "an ESC alone is not yet Escape";
    filter.take('[');
    filter.take('2');
    EXPECT_TRUE(filter.deciding());
    // The 2 is a parameter and leaves the sequence open; the tilde is its final byte. The whole
    // sequence then vanishes, so no key is waiting.
    filter.take('~');
    EXPECT_FALSE(filter.deciding());
    EXPECT_FALSE(filter.key().has_value());
}

}  // namespace

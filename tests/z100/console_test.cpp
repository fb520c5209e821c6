// The console terminal, the keyboard queue and the trace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "z100/machine.h"

namespace {

using z100::Machine;

// Bytes a program prints go into a Machine, and the tests look at what comes of them: the
// terminal's counters, the text an observer hears, the keys to be read. The terminal picks escape
// sequences out of the bytes, and its answer to a configuration query joins the same queue as
// typed keys. console_poll_char takes a key or reports none; console_get_char turns to the
// attached key source when nothing is queued, and gets Escape without one. No Machine is shared
// between tests, so counters start at zero.
void put(Machine& machine, const std::string& bytes) {
    for (char c : bytes) machine.console_put_char(static_cast<uint8_t>(c));
}

// Everything waiting in the console input, taken without waiting.
std::string drain(Machine& machine) {
    // Each poll removes a byte, so a later drain returns just what came since. The loop ends at
    // the first empty poll.
    std::string got;
    while (std::optional<uint8_t> key = machine.console_poll_char()) got += static_cast<char>(*key);
    return got;
}

TEST(Console, AnswersTheConfigurationQuery) {
    for (auto [digit, letter] :
         std::vector<std::pair<char, char>>{{'0', 'B'}, {'1', 'A'}, {'7', 'D'}}) {
        Machine machine({static_cast<uint8_t>(digit), static_cast<uint8_t>(letter)});
        put(machine, "\x1bi0");
        EXPECT_EQ(drain(machine), std::string("\x1biE") + digit + letter);
    }
}

TEST(Console, AnswersEveryQueryAndOnlyThatQuery) {
    Machine machine;
    put(machine, "\x1bi1\x1bi");  // another parameter; a query not yet complete
    EXPECT_EQ(drain(machine), "");
    // The 0 completes the ESC i left open by the call before, so the terminal's place in a
    // sequence has to last between calls. ESC i 1 gets no answer and is not counted, hence two
    // queries, not three.
    put(machine, "0\x1bi0");
    EXPECT_EQ(drain(machine), "\x1biE0B\x1biE0B");
    EXPECT_EQ(machine.terminal().queries(), 2u);
}

TEST(Console, TypedAheadKeysStayAheadOfTheAnswer) {
    Machine machine;
    machine.keyboard().queue({'x', 'y'});
    put(machine, "\x1bi0");
    EXPECT_EQ(drain(machine), "xy\x1biE0B");
}

TEST(Console, ActsOnTheSequencesTheProgramSends) {
    Machine machine;
    EXPECT_TRUE(machine.terminal().cursor_visible());
    put(machine, "\x1bH\x1bx5");
    EXPECT_EQ(machine.terminal().cursor_homes(), 1u);
    EXPECT_FALSE(machine.terminal().cursor_visible());
    put(machine, "text\a\a");
    EXPECT_EQ(machine.terminal().bells(), 2u);
    put(machine, "\x1bz");
    EXPECT_EQ(machine.terminal().resets(), 1u);
    EXPECT_TRUE(machine.terminal().cursor_visible());
    EXPECT_EQ(machine.terminal().unknown_sequences(), 0u);
}

// ESC Y takes two bytes after it and ESC x one. Were they read as commands, each z would count as
// a reset and the H as a home.
TEST(Console, ParametersAreNotTakenAsCommands) {
    Machine machine;
    // Cursor addressing to row 'z', column 'H'; mode set with parameter 'z'.
    put(machine, "\x1bYzH\x1bxz");
    EXPECT_EQ(machine.terminal().resets(), 0u);
    EXPECT_EQ(machine.terminal().cursor_homes(), 0u);
    EXPECT_TRUE(machine.terminal().cursor_visible());
}

TEST(Console, StandardOutputReachesTheTerminal) {
    Machine machine;
    std::string text = "picture.gif:  0 seconds to decode.\n\a\x1bz";
    machine.standard_output(text.data(), text.size());
    EXPECT_EQ(machine.terminal().bells(), 1u);
    EXPECT_EQ(machine.terminal().resets(), 1u);
}

// Hears the text the terminal shows.
class ShownText final : public z100::Observer {
  public:
    void machine_ran() override {}
    void text_shown(uint8_t ch) override { text += static_cast<char>(ch); }
    std::string text;
};

// Tab, line feed, 7Fh and E9h are shown, the carriage return is not. ESC q is unknown and takes no
// parameter, so the d after it is text again.
TEST(Console, ShowsTextWithTheSequencesAndControlCodesDecoded) {
    Machine machine;
    ShownText shown;
    machine.add_observer(&shown);
    // Home, cursor off, an address (row and column), the bell, a return, a
    // query, reset, and an unknown command: none of them is shown.
    put(machine, "\x1bH\x1bx5a\tb\x1bY  c\x07\r\n\x1bi0\x1bz\x1bqd\xe9\x7f");
    const char out[] = "e\x1b";
    machine.standard_output(out, 2);
    // shown is declared after machine and so destroyed before it; its pointer must not stay
    // behind.
    machine.remove_observer(&shown);
    EXPECT_EQ(shown.text,
              "a\tbc\nd\xe9\x7f"
              "e");
}

TEST(Keyboard, ScriptedKeysComeOnlyWhenTheProgramWaitsWithNothingQueued) {
    Machine machine;
    z100::ScriptedKeys script({'3', '\r'});
    machine.keyboard().attach(&script);
    machine.keyboard().queue('a');  // typed ahead
    EXPECT_EQ(machine.console_poll_char(), std::optional<uint8_t>('a'));
    EXPECT_EQ(machine.console_poll_char(), std::nullopt);  // a poll never takes a scripted key
    EXPECT_EQ(script.left(), 2u);
    // The answer is queued, so the waits below are served from the queue and the script keeps both
    // its keys.
    put(machine, "\x1bi0");
    for (char c : std::string("\x1biE0B")) EXPECT_EQ(machine.console_get_char(), uint8_t(c));
    EXPECT_EQ(script.left(), 2u);
    EXPECT_EQ(machine.console_get_char(), '3');
    EXPECT_EQ(machine.console_get_char(), '\r');
    for (int i = 0; i < 3; ++i) EXPECT_EQ(machine.console_get_char(), 0x1B);
}

TEST(Keyboard, WithoutKeysEveryWaitGetsEscape) {
    Machine machine;
    EXPECT_EQ(machine.console_get_char(), 0x1B);
    EXPECT_EQ(machine.console_get_char(), 0x1B);
}

// A source like a window or terminal: keys typed while the program runs.
class TypedKeys final : public z100::KeySource {
  public:
    std::optional<uint8_t> typed_key() override {
        if (typed.empty()) return std::nullopt;
        uint8_t key = typed.front();
        typed.erase(typed.begin());
        return key;
    }
    uint8_t wait_key() override { return 'w'; }
    std::vector<uint8_t> typed;
};

TEST(Keyboard, TypedKeysArriveInTheOrderTheyWereProduced) {
    Machine machine;
    TypedKeys keys;
    machine.keyboard().attach(&keys);
    keys.typed = {'1', '2'};
    put(machine, "\x1bi0");  // the answer comes after the keys typed before the query
    // The query has already moved 1 and 2 into the queue ahead of its answer; had it not, this
    // assignment would lose them.
    keys.typed = {'3'};
    EXPECT_EQ(drain(machine), "12\x1biE0B3");
    EXPECT_EQ(machine.console_get_char(), 'w');
}

// The backslashes are doubled for C++: "\\x41" is the four characters \x41 and becomes the single
// byte 41h. Hex digits may be of either case, and \x needs two of them.
TEST(KeyText, EscapesBecomeKeys) {
    for (auto [text, keys] : std::vector<std::pair<std::string, std::vector<uint8_t>>>{
             {"", {}},
             {"3\\r", {'3', 0x0D}},
             {"\\e", {0x1B}},
             {"\\x41\\x0d\\xfF", {0x41, 0x0D, 0xFF}},
             {"a\\\\b", {'a', '\\', 'b'}},
             {"m /", {'m', ' ', '/'}},
         }) {
        std::vector<uint8_t> got;
        std::string error;
        EXPECT_TRUE(z100::parse_key_text(text, got, error)) << text << ": " << error;
        EXPECT_EQ(got, keys) << text;
    }
}

TEST(KeyText, BadEscapesAreRefused) {
    for (std::string text : {"\\", "ab\\", "\\n", "\\x", "\\x4", "\\x4g", "\\q"}) {
        std::vector<uint8_t> got;
        std::string error;
        EXPECT_FALSE(z100::parse_key_text(text, got, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

// Six lines come from eight operations: the plane write and the standard output leave none, though
// the latter holds a bell. 6B is the queued k, -- an empty poll, and the last 1B the Escape that a
// wait gets without keys.
TEST(Trace, OneLinePerConsoleAndPortOperation) {
    Machine machine;
    z100::TraceMemory trace;
    machine.set_trace(&trace);
    machine.keyboard().queue('k');
    machine.console_poll_char();
    machine.console_poll_char();
    machine.console_put_char(0x1B);
    machine.port_out(0xDC, 0x0C);
    machine.port_in(0xD8);
    machine.plane_write(0xE000, 0, 0xFF);  // not a port or console operation
    machine.console_get_char();
    std::string text = "\a";
    machine.standard_output(text.data(), text.size());
    EXPECT_EQ(trace.lines, (std::vector<std::string>{"poll 6B", "poll --", "putc 1B", "out DC 0C",
                                                     "in D8 00", "getc 1B"}));
}

}  // namespace

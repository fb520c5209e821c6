// The z100 program's command line, read in-process: what each option sets,
// that both ways of giving a value mean the same, and that the help lists
// every option of the table.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/options.h"

namespace {

using Args = std::vector<std::string>;

// A failed parse is recorded with the parser's error text, but EXPECT_TRUE does not stop the test,
// so the options are returned as far as they were filled in.
host::LaunchOptions parsed(const Args& args) {
    host::LaunchOptions options;
    std::string error;
    EXPECT_TRUE(host::parse_options(args, options, error)) << error;
    return options;
}

TEST(ParseOptions, EachOptionSetsItsField) {
    // The C++ literal holds a backslash and an r, as a shell user would type them; the parser
    // turns that pair into the one byte 0x0D.
    EXPECT_EQ(parsed({"--keys", "3\\r"}).keys, (std::vector<uint8_t>{'3', 0x0D}));
    // An empty value still sets the field, to no bytes, which differs from the option being
    // absent: there the optional holds nothing.
    EXPECT_EQ(parsed({"--keys="}).keys, std::vector<uint8_t>{});
    EXPECT_FALSE(parsed({}).keys.has_value());
    EXPECT_EQ(parsed({"--typeahead=\\e"}).typeahead, std::vector<uint8_t>{0x1B});
    host::LaunchOptions config = parsed({"--config", "1A"});
    EXPECT_EQ(config.machine.display_digit, '1');
    EXPECT_EQ(config.machine.class_letter, 'A');
    // The largest 32-bit value, 2^32 - 1, must come through without wrapping or being refused.
    EXPECT_EQ(parsed({"--heap=4294967295"}).machine.memory_bytes, 4294967295u);
    EXPECT_EQ(parsed({"--monitor", "mono"}).machine.monitor, z100::Monitor::mono);
    EXPECT_EQ(parsed({"--monitor=color"}).machine.monitor, z100::Monitor::colour);
    EXPECT_EQ(parsed({"--screenshot", "a.png"}).screenshot, "a.png");
    EXPECT_EQ(parsed({"--planes=p"}).planes, "p");
    EXPECT_EQ(parsed({"--trace=t"}).trace, "t");
    EXPECT_EQ(parsed({"--window-dump=w"}).window_dump, "w");
    EXPECT_EQ(parsed({"--scale", "10"}).zoom, 10);
    // The two options write the same field, so the later one wins, whichever it is.
    EXPECT_EQ(parsed({"--window", "--headless"}).display, host::Display::headless);
    EXPECT_EQ(parsed({"--headless", "--window"}).display, host::Display::window);
    EXPECT_TRUE(parsed({"-h"}).help);
    EXPECT_TRUE(parsed({"--help"}).help);
    EXPECT_TRUE(parsed({"--version"}).version);
}

TEST(ParseOptions, PlaxsArgumentsBeginAtTheFirstWordThatIsNoOptionOrAfterTheDoubleDash) {
    // The 9 is taken as the value of --heap, so pic is the first free word; from there on even
    // --keys is passed along unread, and its lack of a value is no error.
    EXPECT_EQ(parsed({"--heap", "9", "pic", "/D8", "--keys"}).plax_arguments,
              (Args{"pic", "/D8", "--keys"}));
    EXPECT_EQ(parsed({"--", "--help"}).plax_arguments, Args{"--help"});
    EXPECT_FALSE(parsed({"--", "--help"}).help);
    EXPECT_EQ(parsed({"-", "x"}).plax_arguments, (Args{"-", "x"}));  // a lone dash is a name
}

TEST(ParseOptions, ErrorsNameTheOption) {
    // In order: an unknown name, a missing value, a value that is no number, a value for a flag
    // that takes none, a zero scale, an empty file name, and a letter before the digit.
    for (const Args& args : std::vector<Args>{{"--bogus"},
                                              {"--heap"},
                                              {"--heap=x"},
                                              {"--help=1"},
                                              {"--scale", "0"},
                                              {"--screenshot="},
                                              {"--config", "B0"}}) {
        host::LaunchOptions options;
        std::string error;
        EXPECT_FALSE(host::parse_options(args, options, error)) << args[0];
        // Cuts "--heap=x" to "--heap"; without an equals sign find gives npos and substr keeps the
        // whole word.
        std::string name = args[0].substr(0, args[0].find('='));
        EXPECT_NE(error.find(name), std::string::npos) << error;
    }
}

TEST(ParseOptions, TheHelpListsEveryOptionOfTheTableWithinEightyColumns) {
    std::string help = host::z100_help_text();
    for (const host::OptionRule& rule : host::option_rules()) {
        std::string head = std::string("  ") + rule.name + (rule.value_name ? " " : "");
        bool listed = help.find(head) != std::string::npos;
        // Holds both ways: a rule whose help is null must not appear in the text.
        EXPECT_EQ(listed, rule.help != nullptr) << rule.name;
    }
    for (const std::string& text : {help, host::plax_help_text()}) {
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
    }
}

}  // namespace

/*
 * Turns a command line into LaunchOptions and writes the help and version texts. One table, RULES,
 * drives both parsing and the z100 option list: each row holds a name, an optional value name, an
 * optional help text and a function that checks the value and stores it. parse_options and
 * parse_plax_options share read_options, which walks the words from the front, finds the row,
 * applies it, and leaves the remaining words in plax_arguments. A row's function reports only why
 * a value is bad; read_options puts the option's name before it. The plax program takes a subset
 * of the table and has its option help written by hand.
 */
#include "host/options.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "host/pacing.h"
#include "host/picture_folder.h"
#include "plax_version.h"
#include "z100/keyboard.h"

namespace host {

namespace {

// Decimal digits only: a sign, a space or a suffix such as 640K is refused. bytes is written only
// on success, so a bad value leaves the earlier heap size in place.
bool parse_heap(const std::string& text, uint32_t& bytes) {
    // Ten characters are enough for 4294967295, and the cap keeps the sum below from overflowing:
    // the largest input, 9999999999, fits easily in 64 bits. Leading zeros count towards the ten.
    if (text.empty() || text.size() > 10) return false;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    // Ten digits can still exceed 32 bits: 4294967295 passes, 4294967296 is refused here rather
    // than wrapping to 0 in the cast.
    if (value > UINT32_MAX) return false;
    bytes = static_cast<uint32_t>(value);
    return true;
}

// Plain ASCII ranges, so the answer does not change with the locale as std::isalpha's may.
bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Shared by the options that name a file or folder. Only emptiness is checked, as in --trace= with
// nothing after it; nothing is opened here, so a path that cannot be written passes the parsing.
bool a_file_name(const std::string& value, std::string& field, std::string& why) {
    if (value.empty()) {
        why = "expected a file name";
        return false;
    }
    field = value;
    return true;
}

// The order of the rows is the order of the help. A null value name marks a flag, which
// read_options refuses to give a value; a null help text keeps a row out of the help while it
// still parses. Each function returns false with why set to refuse a value. The vector is filled
// during static initialisation, so static initialisers in other files must not rely on it.
const std::vector<OptionRule> RULES = {
    {"--keys", "TEXT",
     "keys typed one at a time, each when PLAX waits for a key\n"
     "and none is waiting; then Escape (default: the terminal,\n"
     "or Escape when there is none)",
     [](const std::string& value, LaunchOptions& options, std::string& why) {
         // Parsed into a local first, so options.keys is assigned only when the whole text is
         // good.
         std::vector<uint8_t> keys;
         if (!z100::parse_key_text(value, keys, why)) return false;
         options.keys = keys;
         return true;
     }},
    {"--typeahead", "TEXT",
     "keys already waiting when PLAX starts\n"
     "(in both: \\r Enter, \\e Escape, \\xHH, \\\\)",
     [](const std::string& value, LaunchOptions& options, std::string& why) {
         return z100::parse_key_text(value, options.typeahead, why);
     }},
    {"--config", "DL", "display digit and class letter the console reports (0B)",
     [](const std::string& value, LaunchOptions& options, std::string& why) {
         // The length is tested first, so both indexes are valid. A digit and a letter in either
         // case pass: 0B and 0b do, B0 and 10B do not.
         if (value.size() != 2 || value[0] < '0' || value[0] > '9' || !is_letter(value[1])) {
             why = "expected a display digit and a class letter such as 0B, not '" + value + "'";
             return false;
         }
         // Stored as characters, not numbers: 0B gives '0' (48) and 'B' (66), with the letter's
         // case kept.
         options.machine.display_digit = static_cast<uint8_t>(value[0]);
         options.machine.class_letter = static_cast<uint8_t>(value[1]);
         return true;
     }},
    {"--heap", "BYTES", "size of the far heap (655360)",
     [](const std::string& value, LaunchOptions& options, std::string& why) {
         // The message states the same range parse_heap enforces, the whole of a uint32_t; 0 is
         // accepted.
         if (parse_heap(value, options.machine.memory_bytes)) return true;
         why = "expected a number of bytes from 0 to 4294967295, not '" + value + "'";
         return false;
     }},
    {"--screenshot", "FILE", "write what the monitor shows at the end as a PNG",
     [](const std::string& value, LaunchOptions& options, std::string& why) {
         return a_file_name(value, options.screenshot, why);
     }},
    {"--aspect", "native|4:3",
     "how screenshots lay the screen out: its own pixels,\n"
     "640 by its lines, or the monitor's 4:3 picture, 640 x 480\n"
     "in every mode, as the window shows it (native)",
     [](const std::string& value, LaunchOptions& options, std::string& why) {
         if (value == "native") {
             options.aspect = z100::Aspect::native;
         } else if (value == "4:3") {
             options.aspect = z100::Aspect::four_by_three;
         } else {
             why = "expected native or 4:3, not '" + value + "'";
             return false;
         }
         return true;
     }},
    {"--monitor", "colour|mono",
     "colour monitor, or monochrome monitor on colour\n"
     "hardware (colour)",
     [](const std::string& value, LaunchOptions& options, std::string& why) {
         // Both spellings are taken, though the help and the error message name only colour.
         if (value == "colour" || value == "color") {
             options.machine.monitor = z100::Monitor::colour;
         } else if (value == "mono") {
             options.machine.monitor = z100::Monitor::mono;
         } else {
             why = "expected colour or mono, not '" + value + "'";
             return false;
         }
         return true;
     }},
    {"--planes", "FILE",
     "write the three planes at the end: green, red, blue,\n"
     "65536 bytes each",
     [](const std::string& value, LaunchOptions& options, std::string& why) {
         return a_file_name(value, options.planes, why);
     }},
    {"--trace", "FILE", "write one line per console or port operation",
     [](const std::string& value, LaunchOptions& options, std::string& why) {
         return a_file_name(value, options.trace, why);
     }},
    {"--pace", "SECONDS",
     "stretch the picture's build-up on the screen, and each\n"
     "redraw, to take about this long: 0.1 to 3600",
     [](const std::string& value, LaunchOptions& options, std::string& why) {
         if (parse_pace(value, options.pace)) return true;
         why = "expected a number of seconds from 0.1 to 3600, not '" + value + "'";
         return false;
     }},
    {"--record", "FILE.gif",
     "record what the monitor shows as an animated GIF that\n"
     "plays at the run's pace (without --pace, 3 seconds)",
     [](const std::string& value, LaunchOptions& options, std::string& why) {
         return a_file_name(value, options.record, why);
     }},
    {"--slideshow", "SECONDS",
     "end each picture's run by itself this long after it is\n"
     "drawn (keys still work; a redraw waits as long again):\n"
     "0.1 to 3600",
     [](const std::string& value, LaunchOptions& options, std::string& why) {
         // The same parser as --pace, so a change to the range parse_pace accepts affects both
         // options, their messages and their help.
         if (parse_pace(value, options.slideshow)) return true;
         why = "expected a number of seconds from 0.1 to 3600, not '" + value + "'";
         return false;
     }},
    {"--loop", nullptr, "after the last picture, start again from the first",
     [](const std::string&, LaunchOptions& options, std::string&) {
         options.loop = true;
         return true;
     }},
    {"--jobs", "N",
     "a batch: run N pictures at once, each in a process of\n"
     "its own, their output kept in order (default: one per\n"
     "processor when --keys is given and no window opens;\n"
     "else one at a time); 1 to 1024",
     [](const std::string& value, LaunchOptions& options, std::string& why) {
         int jobs = 0;
         // At most four digits, so jobs stays at or below 9999 and cannot overflow an int. A
         // MOST_JOBS of five digits would need this length raised too.
         bool number = !value.empty() && value.size() <= 4;
         for (char c : value) {
             // Once false, number stays false, so one bad character refuses the whole value: for
             // 1x2, jobs stops at 1 and the check below still fails.
             number = number && c >= '0' && c <= '9';
             if (number) jobs = jobs * 10 + (c - '0');
         }
         if (!number || jobs < 1 || jobs > MOST_JOBS) {
             why = "expected a number of runs from 1 to " + std::to_string(MOST_JOBS) + ", not '" +
                   value + "'";
             return false;
         }
         options.jobs = jobs;
         return true;
     }},
    {"--gallery", "DIR/",
     "a batch that writes DIR/index.html, a page of every\n"
     "picture's screenshot (it implies --screenshot DIR/\n"
     "at --aspect=4:3)",
     [](const std::string& value, LaunchOptions& options, std::string& why) {
         // Only the folder is kept here; options.screenshot and options.aspect, which the help
         // says are implied, are not touched by this function.
         return a_file_name(value, options.gallery, why);
     }},
    {"--fit", "screen|none",
     "a picture of another kind is shrunk to fit the 640 x 480\n"
     "screen, keeping its proportions, or keeps its size and\n"
     "PLAX crops it as any GIF (screen)",
     [](const std::string& value, LaunchOptions& options, std::string& why) {
         if (value == "screen" || value == "none") {
             // The value is already known to be one of the two words, so anything but screen means
             // none, stored as false.
             options.fit = value == "screen";
             return true;
         }
         why = "expected screen or none, not '" + value + "'";
         return false;
     }},
    {"--all-kinds", nullptr,
     "a folder stands for its pictures of every kind, not its\n"
     "GIFs only",
     [](const std::string&, LaunchOptions& options, std::string&) {
         options.all_kinds = true;
         return true;
     }},
    {"--keep-converted", "FILE.gif",
     "write the GIF a picture of another kind\n"
     "was turned into (of several pictures: a\n"
     "folder, DIR/NAME.gif)",
     [](const std::string& value, LaunchOptions& options, std::string& why) {
         return a_file_name(value, options.keep_converted, why);
     }},
    {"--window", nullptr,
     "show the screen in a window, or fail if none can open\n"
     "(default: a window when a display is reachable)",
     [](const std::string&, LaunchOptions& options, std::string&) {
         options.display = Display::window;  // the last of the two wins
         return true;
     }},
    {"--headless", nullptr, "no window, even where a display is reachable",
     [](const std::string&, LaunchOptions& options, std::string&) {
         options.display = Display::headless;
         return true;
     }},
    {"--scale", "N",
     "the window's zoom, a whole number from 1 to 10\n"
     "(default: the largest the desktop holds)",
     [](const std::string& value, LaunchOptions& options, std::string& why) {
         // Accepts one digit from 1 to 9, or exactly 10; 0, 05 and 11 are refused. The limit is
         // spelled out here and in the help, while MOST_ZOOM only feeds the message, so a new
         // limit has to be changed in all of these places.
         if (value.size() > 2 || value.empty() || value[0] < '1' || value[0] > '9' ||
             (value.size() == 2 && value != "10")) {
             why = "expected a whole zoom from 1 to " + std::to_string(MOST_ZOOM) + ", not '" +
                   value + "'";
             return false;
         }
         // std::stoi throws on text without a number, but only 1 to 9 and 10 get this far.
         options.zoom = std::stoi(value);
         return true;
     }},
    // For the tests: what the window shows at the end, as a PNG.
    {"--window-dump", "FILE", nullptr,
     [](const std::string& value, LaunchOptions& options, std::string& why) {
         return a_file_name(value, options.window_dump, why);
     }},
    {"--help", nullptr, "this text",
     [](const std::string&, LaunchOptions& options, std::string&) {
         options.help = true;
         return true;
     }},
    {"--version", nullptr, "the version",
     [](const std::string&, LaunchOptions& options, std::string&) {
         options.version = true;
         return true;
     }},
};

// The options the plax program takes before its picture.
constexpr const char* PLAX_OPTIONS[] = {"--pace", "--record",    "--slideshow",     "--loop",
                                        "--fit",  "--all-kinds", "--keep-converted"};

// Names match whole and in exact case, with no abbreviations: --head does not find --headless. The
// pointer is into RULES, so it stays valid for the rest of the run; null means there is no such
// option.
const OptionRule* rule_named(const std::string& name) {
    // -h is --help, as most programs have it.
    const std::string& wanted = name == "-h" ? std::string("--help") : name;
    for (const OptionRule& rule : RULES)
        if (wanted == rule.name) return &rule;
    return nullptr;
}

constexpr size_t HELP_COLUMN = 22;  // where the options' descriptions start

// One entry a row, with descriptions aligned at HELP_COLUMN. Line breaks within a help text are
// written as plain \n in the table and indented here.
std::string options_help() {
    std::string text;
    for (const OptionRule& rule : RULES) {
        if (rule.help == nullptr) continue;
        std::string head = std::string("  ") + rule.name;
        if (rule.value_name) head += std::string(" ") + rule.value_name;
        // At least two spaces separate name and description. "  --keys TEXT" is 13 characters and
        // gets 9 spaces, reaching column 22; "  --keep-converted FILE.gif" is 27, too long, so its
        // description starts at column 29 and only its further lines return to 22.
        head += head.size() + 2 <= HELP_COLUMN ? std::string(HELP_COLUMN - head.size(), ' ') : "  ";
        text += head;
        for (const char* c = rule.help; *c; ++c) {
            text += *c;
            if (*c == '\n') text += std::string(HELP_COLUMN, ' ');
        }
        text += '\n';
    }
    return text;
}

// The keys of the window, in both programs' help.
const char WINDOW_KEYS[] =
    "In the window, keys type on the Z-100's keyboard, and closing it acts as\n"
    "Escape and ends the show. The window's own keys: F9 swaps the monitor\n"
    "between colour and monochrome (screenshots show what it shows), F11 or\n"
    "Alt+Enter fills the whole screen or goes back to a window, F12 saves the\n"
    "screen as z100-screen-NNN.png in the current folder, F10 starts and stops\n"
    "recording it as z100-recording-NNN.gif there (a recording ends with its\n"
    "picture). A picture or folder dropped on the window is shown next.\n";

const char PAGING_KEYS[] =
    "Paging, in the window and on the terminal: Escape ends the picture and the\n"
    "next one starts (after the last, the program ends); Page Down or Right\n"
    "shows the next picture, Page Up or Left the previous one, Home the first,\n"
    "End the last. Each ends the picture's run normally.\n";

// Ends with a newline, as the other shared help blocks do, so the texts that join them add "\n"
// only for a blank line.
const char NAMING_PICTURES[] =
    "PICTURE is a picture: a host path, absolute or relative, with or without\n"
    ".gif in any case (cat, CAT.GIF, ../pics/cat.gif, '/home/me/my pics/cat'),\n"
    "tried as NAME.gif first and then as NAME itself, and told by its first\n"
    "bytes: a GIF goes to PLAX as it is, whatever its name; a PNG, JPEG, WebP,\n"
    "TIFF, BMP, PNM, HEIC or AVIF picture is turned into a GIF first (its first\n"
    "frame, upright, over black, shrunk to the screen, colour profiles ignored),\n"
    "which PLAX reads under the name without its last extension (photo for\n"
    "photo.jpg). So photo alone means photo.gif or a file named photo, never\n"
    "photo.jpg. - is the picture on standard input. A folder stands for the\n"
    "GIFs directly in it (with --all-kinds, its pictures of every kind) in\n"
    "natural order (pic2 before pic10). The leading words that name a picture\n"
    "or a folder are the pictures; from the first that names neither, the\n"
    "rest are PLAX's switches, the same for every picture. A word that begins\n"
    "with / and has no other / (/D8, /?, /tmp) is always a switch: name a\n"
    "picture or folder right under the root as /./NAME. PLAX is given each\n"
    "picture's plain name (cat) in its folder, one whole run a picture; its\n"
    "spill file raster.tmp stays in the current folder.\n";

}  // namespace

const std::vector<OptionRule>& option_rules() {
    return RULES;
}

namespace {

// Reads options off the front of `arguments` until the first word that is not
// one (or "--"), which is where PLAX's words begin. With `only`, just these
// options count, and only where no picture has the word's name.
bool read_options(const std::vector<std::string>& arguments, LaunchOptions& options,
                  std::string& error, const std::vector<std::string>* only) {
    // i is always the first word not yet consumed. For --pace 5 cat /D8 it goes from 0 to 1 to
    // fetch the value, then to 2, where cat ends the loop and leaves cat and /D8 for PLAX.
    size_t i = 0;
    for (; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--" && only == nullptr) {
            // break skips the loop's own ++i, so the -- has to be stepped over here or it would be
            // passed on as PLAX's first word. With only set, -- is not special: it fails the
            // lookup below and stays among PLAX's words.
            ++i;
            break;
        }
        // The first word that is not an option is PLAX's file name.
        if (argument.size() < 2 || argument[0] != '-') break;

        std::string name = argument;
        // Optional, so that --keys= (a value that is empty) differs from --keys alone (no value
        // yet, so the next word is taken).
        std::optional<std::string> value;
        size_t equals = argument.find('=');
        // Split at the first = only: --keys=a=b gives the value a=b. Words with a single dash are
        // not split, so -h=x is looked up whole and is unknown.
        if (argument.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
        }
        // Ends the options instead of failing, so a word outside the list goes to PLAX's words.
        // The name is looked up without its value, but the picture is sought under the whole word,
        // so a picture named like --pace=5 wins over the option. The file lookup happens only for
        // listed names.
        if (only != nullptr &&
            (std::find(only->begin(), only->end(), name) == only->end() || find_picture(argument)))
            break;
        const OptionRule* rule = rule_named(name);
        if (rule == nullptr) {
            error = "unknown option " + name + " (see --help)";
            return false;
        }
        if (rule->value_name == nullptr && value) {
            error = name + ": takes no value";
            return false;
        }
        if (rule->value_name != nullptr && !value) {
            if (i + 1 == arguments.size()) {
                error = name + ": needs a value (see --help)";
                return false;
            }
            // The next word is taken whatever it looks like: --screenshot --loop names a file
            // --loop and does not turn looping on. The loop's ++i then moves past it.
            value = arguments[++i];
        }
        std::string why;
        // Options take effect at once and in order, so a repeated one overwrites the earlier, and
        // --window --headless ends headless. After a failure the options already applied stay set
        // and plax_arguments is unchanged. A flag receives an empty string, which its function
        // ignores.
        if (!rule->apply(value.value_or(""), options, why)) {
            error = name + ": " + why;
            return false;
        }
    }
    // Replaces any earlier contents, and leaves the list empty when every word was an option. The
    // arguments must not be options.plax_arguments itself, since assign may not read from the
    // vector it overwrites.
    options.plax_arguments.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i),
                                  arguments.end());
    return true;
}

}  // namespace

bool parse_options(const std::vector<std::string>& arguments, LaunchOptions& options,
                   std::string& error) {
    return read_options(arguments, options, error, nullptr);
}

// Differs from parse_options in what stops it: --scale or a mistyped option is no error here but
// the first of PLAX's words, and --help and --version are likewise left in plax_arguments for the
// caller. A listed option with a bad or absent value still fails.
bool parse_plax_options(const std::vector<std::string>& arguments, LaunchOptions& options,
                        std::string& error) {
    // Each name listed in PLAX_OPTIONS needs a row in RULES; without one, read_options would
    // accept the name here and then report it as unknown.
    const std::vector<std::string> only(std::begin(PLAX_OPTIONS), std::end(PLAX_OPTIONS));
    return read_options(arguments, options, error, &only);
}

std::string version() {
    std::string text = PLAX_VERSION;
    // An empty PLAX_GIT_COMMIT leaves out the whole parenthesis, not just the commit in it.
    if (*PLAX_GIT_COMMIT != '\0') text += std::string(" (commit ") + PLAX_GIT_COMMIT + ")";
    return text;
}

std::string version_text(const std::string& program) {
    return program + " " + version() + "\n";
}

// The option list comes from RULES, so a new row with a help text shows up here by itself; the
// paragraphs on batches and folders are fixed text and need editing by hand. NAMING_PICTURES is
// wrapped in std::string because + cannot join two character arrays.
std::string z100_help_text() {
    return "usage: z100 [OPTIONS] [--] PICTURE... [SWITCH...]\n"
           "Runs PLAX on an emulated Zenith Z-100 with each picture and the\n"
           "switches as its command line; its output and exit code are PLAX's\n"
           "(of several pictures: 0 when every run ended normally, else the\n"
           "largest).\n"
           "\n" +
           std::string(NAMING_PICTURES) + "\n" + options_help() +
           "\n"
           "With several pictures, --screenshot, --planes, --trace and --record take\n"
           "a folder (an existing one, or a name ending in /): DIR/NAME.png,\n"
           "NAME.planes, NAME.trace, NAME-recording.gif for each picture (NAME-2 ...\n"
           "for a name that pictures share). --keys and --typeahead start again for\n"
           "each picture. A batch (--jobs, --gallery, or several pictures with --keys\n"
           "and no window) runs each picture in a process of its own, keeps each\n"
           "run's output whole and in order, shows a progress line on a terminal, and\n"
           "ends with a summary line on stderr.\n"
           "\n" +
           PAGING_KEYS + "\n" + WINDOW_KEYS;
}

// The options here are written out, not taken from RULES: a change to PLAX_OPTIONS, or to the
// range or default of an option in it, has to be repeated in this text.
std::string plax_help_text() {
    return "usage: plax [OPTIONS] PICTURE... [SWITCH...]\n"
           "Shows GIF pictures with PLAX, the Z-100's GIF viewer, on an emulated\n"
           "Zenith Z-100: in a window on a desktop, else headless.\n"
           "\n" +
           std::string(NAMING_PICTURES) +
           "\n"
           "PLAX's switches, after the picture:\n"
           "  /Dn   dither size n: 1 (none, the default), 2, 4, 8, 16, 32 or 64\n"
           "  /M    monochrome monitor: grey levels\n"
           "  /1    one plane: only the green plane, with the luminance\n"
           "  /I    no interlace: the 240-line mode\n"
           "  /Q    quick: rows are not kept, so nothing can be redrawn\n"
           "  /?    report the file's structure instead of showing it\n"
           "\n"
           "Keys while the picture is shown: 0 to 6 choose the dither size (1 to 64),\n"
           "m grey, c colour, Enter redraws with the choice, Escape ends the run.\n" +
           PAGING_KEYS + WINDOW_KEYS +
           "\n"
           "OPTIONS, before the first picture:\n"
           "  --pace SECONDS       stretch each picture's build-up to take about that\n"
           "                       long\n"
           "  --record FILE.gif    record the screen as an animated GIF (of several\n"
           "                       pictures: a folder, DIR/NAME-recording.gif)\n"
           "  --slideshow SECONDS  each picture ends by itself that long after it is\n"
           "                       drawn (keys still work): 0.1 to 3600\n"
           "  --loop               after the last picture, start again from the first\n"
           "  --fit screen|none    a picture of another kind shrunk to the screen, or\n"
           "                       kept at its size (screen)\n"
           "  --all-kinds          a folder's pictures of every kind, not its GIFs only\n"
           "  --keep-converted FILE.gif  write the GIF such a picture was turned into\n"
           "\n"
           "plax PICTURE is z100 -- PICTURE with the default options; z100 --help lists\n"
           "the emulator's options (screenshots, scripted keys, the machine's setup).\n"
           "plax --version prints the version.\n";
}

}  // namespace host

// The program's entry: the command line, the fixed run sequence, the usage
// text and the exit codes.
#include "app/run.h"

#include <cctype>
#include <cstring>

#include "app/command_loop.h"
#include "display/patterns.h"
#include "display/video_mode.h"
#include "gif/input_buffer.h"
#include "gif/lzw.h"
#include "gif/lzw_fast.h"
#include "gif/rows.h"
#include "gif/stream.h"
#include "platform/platform.h"
#include "records/gif_records.h"
#include "records/settings.h"
#include "store/line_store.h"

namespace plax {

namespace {

char file_name_record[FILE_NAME_SIZE];

const char EXTENSION[] = ".gif";
// sizeof counts the terminating zero of the literal, so one is taken off: 5 - 1 = 4.
constexpr size_t EXTENSION_LENGTH = sizeof EXTENSION - 1;
constexpr size_t LONGEST_NAME = FILE_NAME_SIZE - EXTENSION_LENGTH - 1;

const char* const USAGE_LINES[] = {
    BANNER,
    " ",
    "PLAX fname [options]",
    " ",
    " fname:   GIF file name, without .GIF extension.",
    " ",
    " Options:",
    "   /I\t- Don't use interlace mode.",
    "   /M   - Assume monochrome monitor.",
    "   /Dn  - Set number of dither pixels, valid values of n are:",
    "          1  - 1 by 1 pattern (no dithering, default)",
    "          2  - 2 by 1 pattern",
    "          4  - 2 by 2 pattern",
    "          8  - 4 by 2 pattern",
    "         16  - 4 by 4 pattern",
    "         32  - 8 by 4 pattern",
    "         64  - 8 by 8 pattern",
    "   /Q  - Don't save image while decoding.",
    "         Disables changing dither size/monitor type and redisplaying.",
    "   /?  - Displays information about the picture,",
    "         but the picture is not displayed.",
};

// Never returns, and read_command_line relies on that: after its checks it uses argv[1] and the
// found option without testing them again.
[[noreturn]] void usage_exit() {
    print_usage();
    exit_program(EXIT_USAGE);
}

// The number after /D, read as "%d" reads it; one that does not fit 16 bits
// becomes 0, which is no dither size.
int16_t dither_number(const char* digits) {
    // Reading stops at the first character that is not a digit, so "16x" gives 16. The limit is
    // tested after every digit, which keeps value far below the 32-bit limit however long the text
    // is: "40000" passes 4, 40, 400 and 4000, then 40000 exceeds 32767 and the result is 0.
    int32_t value = 0;
    for (; *digits >= '0' && *digits <= '9'; ++digits) {
        value = value * 10 + (*digits - '0');
        if (value > INT16_MAX) return 0;
    }
    return static_cast<int16_t>(value);
}

void set_dither(const char* argument) {
    // A bare "/D" has its terminating zero at argument[2], so it fails this test and leaves the
    // dither size as it was.
    if (argument[2] >= '0' && argument[2] <= '9')
        change_setting(&Settings::dither_size, dither_number(argument + 2));
}
void clear_interlace(const char*) {
    change_setting(&Settings::use_interlace, 0);
}
void set_monochrome(const char*) {
    change_setting(&Settings::color_monitor, 0);
}
void set_quick(const char*) {
    change_setting(&Settings::quick, 1);
}
void set_info_only(const char*) {
    change_setting(&Settings::info_only, 1);
}
void set_single_plane(const char*) {
    change_setting(&Settings::single_plane, 1);
}

// The action gets the whole argument, slash and key included, so that set_dither can read the
// digits from its third character on. The other actions ignore it.
struct Option {
    char key;
    void (*action)(const char* argument);
};

// Keys are stored in upper case because the lookup converts the typed letter first; a lower-case
// entry here would never match.
const Option OPTIONS[] = {
    {'D', set_dither}, {'I', clear_interlace}, {'M', set_monochrome},
    {'Q', set_quick},  {'?', set_info_only},   {'1', set_single_plane},
};

// The first argument must be the picture's name. One that starts with a slash is taken for a
// switch without a name and ends in the usage text, so "/dir/pic" is refused too.
void read_command_line(int argc, char** argv) {
    if (argc < 2) usage_exit();
    const char* name = argv[1];
    if (name[0] == '/') usage_exit();

    // A name too long for file_name is refused like a file that cannot be opened.
    size_t length = std::strlen(name);
    if (length > LONGEST_NAME) {
        out_printf("bad file : %s%s \n", name, EXTENSION);
        exit_program(EXIT_BAD_FILE);
    }
    std::memcpy(file_name_record, name, length);
    // The extra byte copies the terminating zero; the length check above guarantees that it still
    // fits.
    std::memcpy(file_name_record + length, EXTENSION, EXTENSION_LENGTH + 1);

    // The file is opened before any switch is looked at.
    if (!open_picture_file(file_name)) {
        out_printf("bad file : %s \n", file_name);
        exit_program(EXIT_BAD_FILE);
    }

    // Switches are read up to the first argument without a slash, and what follows is ignored:
    // "pic /D8 x /Q" sets the dither size but not quick mode.
    for (int i = 2; i < argc && argv[i][0] == '/'; ++i) {
        // The cast to unsigned char is needed because toupper is undefined for negative values. A
        // lone "/" gives the key 0, which matches no option and so leads to the usage text.
        char key = static_cast<char>(std::toupper(static_cast<unsigned char>(argv[i][1])));
        const Option* found = nullptr;
        for (const Option& option : OPTIONS) {
            if (option.key == key) {
                found = &option;
                break;
            }
        }
        if (found == nullptr) usage_exit();
        found->action(argv[i]);
    }
}

// The order matters: the line store is open before decoding starts and stays open through the key
// loop, because redraw_picture fetches its rows from it. Even a successful run ends through
// exit_program.
void run_sequence(int argc, char** argv) {
    read_command_line(argc, argv);
    open_line_store();
    decode_stream();
    if (!settings.info_only) {
        out_printf("\a");
        command_loop();
        out_printf("\x1bz");
        out_printf("%s:  %d seconds to decode.\n", file_name, static_cast<int>(decode_seconds));
    }
    // run_plax closes the store again on the way out, also after a run that ended before opening
    // it, so close_line_store has to tolerate repeated and early calls.
    close_line_store();
    out_puts(BANNER);
    exit_program(EXIT_NORMAL);
}

}  // namespace

// Other modules read the name through this const reference, while the writable record stays
// private to this file.
const char (&file_name)[FILE_NAME_SIZE] = file_name_record;

void print_usage() {
    for (const char* line : USAGE_LINES) out_puts(line);
}

int run_plax(int argc, char** argv) {
    reset_program_state();
    int code = EXIT_NORMAL;
    try {
        run_sequence(argc, argv);
    } catch (const ProgramExit& exit) {
        // A ProgramExit thrown at any depth of the run lands here and supplies the exit code, so
        // the cleanup below follows early and normal ends alike.
        code = exit.code;
    }
    // Every way out passes here: nothing the run opened stays open, and no
    // spill file is left behind.
    close_picture_file();
    close_line_store();
    out_flush();
    return code;
}

namespace {

void reset_file_name() {
    std::memset(file_name_record, 0, sizeof file_name_record);
}

}  // namespace

const StateReset state_resets[] = {
    {"reset_settings", reset_settings},
    {"reset_gif_records", reset_gif_records},
    {"reset_input_buffer_state", reset_input_buffer_state},
    {"reset_stream_state", reset_stream_state},
    {"reset_lzw_state", reset_lzw_state},
    {"reset_fast_lzw_state", reset_fast_lzw_state},
    {"reset_rows_state", reset_rows_state},
    {"reset_line_store_state", reset_line_store_state},
    {"reset_video_mode_state", reset_video_mode_state},
    {"reset_patterns_state", reset_patterns_state},
    {"reset_heap", reset_heap},
    {"reset_file_name", reset_file_name},
};
// The header declares the array without a bound, so code outside this file needs the count to walk
// it.
const size_t state_reset_count = sizeof state_resets / sizeof state_resets[0];

void reset_program_state() {
    for (const StateReset& each : state_resets) each.reset();
}

}  // namespace plax

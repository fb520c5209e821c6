/*
 * Turns a fuzzer's bytes into one whole run of the program and judges how it ended. The first
 * HEADER_BYTES choose the command line, machine, spill file faults and typed keys by indexing
 * small tables, and the rest is the picture. parse_input decodes that layout and make_input packs
 * it, so a change to one needs the same change in the other. run_case runs the case on an
 * in-memory file system and copies the results into an Outcome before the program's state is
 * reset. check_outcome then needs only the case and that Outcome.
 */
#include "fuzz/fuzz_case.h"

#include <cctype>

#include "app/run.h"
#include "gif/input_buffer.h"
#include "host/machine_hardware.h"
#include "platform/platform.h"
#include "records/settings.h"
#include "store/line_store.h"
#include "tests/support/memory_file_system.h"

namespace plax_fuzz {

const char PICTURE_NAME[] = "fuzz";

namespace {

// The picture is stored under this name, while the usual argument is PICTURE_NAME, without the
// extension. Passing this name instead makes the program look for fuzz.gif.gif, which does not
// exist.
const char PICTURE_FILE[] = "fuzz.gif";
const char USAGE_LAST_LINE[] = "         but the picture is not displayed.\n";
constexpr uint32_t INPUT_BUFFER_BLOCK = plax::INPUT_BUFFER_BLOCK_BYTES;
// The largest width a GIF's 16-bit fields can hold; one heap size leaves room for two such rows.
constexpr uint32_t WIDEST_ROW = 65535;

// What follows /D: the sizes, and numbers and text that are none.
const char* const DITHER_TEXTS[16] = {"1",           "2",     "4",     "8", "16", "32", "64", "0",
                                      "99999999999", "32767", "32768", "",  "x",  "-3", "8x", "3"};
// Switches that are not plain: a lone slash, unknown letters, letters with
// more after them, and a word that ends the switches.
const char* const ODD_SWITCHES[16] = {"/",  "/X",    "/IM", "/DQ", "/??", "//", "/d",  "other",
                                      "/Z", "/\xff", "/ ",  "/0",  "/9",  "/q", "/m1", "/c"};
const uint8_t DISPLAY_DIGITS[4] = {'0', '1', '2', '9'};
// 'B' comes first, so an all-zero header gets class 1 ('B' less 'A'); 'Z' gives 25, a class far
// outside the two that video_mode.h describes.
const uint8_t CLASS_LETTERS[4] = {'B', 'A', 'C', 'Z'};
// From the default down to too little for the input buffer, with sizes that
// leave room for a few rows of 320 or 640 pixels, so that rows spill.
const uint32_t HEAP_SIZES[16] = {
    plax::DEFAULT_HEAP_BYTES,
    0,
    8000,
    INPUT_BUFFER_BLOCK,
    INPUT_BUFFER_BLOCK + 320,
    INPUT_BUFFER_BLOCK + 640,
    INPUT_BUFFER_BLOCK + 2 * 640,
    INPUT_BUFFER_BLOCK + 3 * 640,
    INPUT_BUFFER_BLOCK + 4 * 640,
    INPUT_BUFFER_BLOCK + 16 * 640,
    INPUT_BUFFER_BLOCK + 2 * WIDEST_ROW,
    12000,
    20000,
    65536,
    200000,
    INPUT_BUFFER_BLOCK + 100 * 640,
};
// Half of the eight choices set no limit, so that many inputs spill without a fault.
const uint32_t SPILL_ROOM[8] = {NO_LIMIT, NO_LIMIT, NO_LIMIT, NO_LIMIT, 0, 640, 10000, 100000};
const uint8_t KEYS[16] = {'0', '1',  '3',  '4',  '6', 'm', 'M', 'c',
                          'C', '\r', '\r', 0x1B, '7', 'x', '2', '5'};

std::string lower(std::string text) {
    // The cast to unsigned char matters where char is signed: std::tolower is undefined for
    // negative values other than EOF.
    for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

}  // namespace

FuzzCase parse_input(const uint8_t* data, size_t size) {
    // Header bytes the input lacks stay zero, so every input, even an empty one, gives a valid
    // case.
    uint8_t header[HEADER_BYTES] = {};
    for (size_t i = 0; i < HEADER_BYTES && i < size; ++i) header[i] = data[i];

    FuzzCase c;
    const uint8_t switches = header[0];
    c.odd_name = header[3] & 0x10;
    c.arguments.push_back(c.odd_name ? PICTURE_FILE : PICTURE_NAME);
    std::vector<std::string> chosen;
    if (switches & SWITCH_NO_INTERLACE) chosen.push_back("/I");
    if (switches & SWITCH_MONOCHROME) chosen.push_back("/M");
    if (switches & SWITCH_QUICK) chosen.push_back("/Q");
    if (switches & SWITCH_REPORT) chosen.push_back("/?");
    if (switches & SWITCH_ONE_PLANE) chosen.push_back("/1");
    if (switches & SWITCH_DITHER)
        chosen.push_back(std::string("/D") + DITHER_TEXTS[header[1] & 15]);
    for (std::string& word : chosen)
        c.arguments.push_back(switches & SWITCH_LOWER_CASE ? lower(word) : word);
    // Added after the lower-casing, so the odd word keeps its own spelling. header[1] serves two
    // tables: 0x23 gives "/D8" from its low half and "/IM" from its high half, each used only if
    // its switch bit is set.
    if (switches & SWITCH_ODD) {
        c.odd_switch = true;
        c.arguments.push_back(ODD_SWITCHES[header[1] >> 4]);
    }

    // For example, header[2] = 0x46 gives digit '2', letter 'A' and heap size 4, the input buffer
    // plus 320 bytes.
    c.machine.display_digit = DISPLAY_DIGITS[header[2] & 3];
    c.machine.class_letter = CLASS_LETTERS[(header[2] >> 2) & 3];
    c.machine.memory_bytes = HEAP_SIZES[header[2] >> 4];

    c.spill_room = SPILL_ROOM[header[3] & 7];
    c.spill_create_fails = header[3] & 0x08;
    // Three bits allow at most 7 keys, packed two to a byte with the low half first, so header[7]
    // is the last byte read. With 3 keys, header[4] = 0x21 and header[5] = 0x05 type '1', '3' and
    // 'm'.
    const size_t key_count = header[3] >> 5;
    for (size_t i = 0; i < key_count; ++i) {
        uint8_t byte = header[4 + i / 2];
        c.keys.push_back(KEYS[i % 2 == 0 ? byte & 15 : byte >> 4]);
    }

    if (size > HEADER_BYTES) c.picture.assign(data + HEADER_BYTES, data + size);
    return c;
}

// The fields of h are table indices, not the values they select; bits beyond a field's width are
// dropped. The dither text and odd switch take effect only if h.switches has their bits set.
std::vector<uint8_t> make_input(const Header& h, const std::vector<uint8_t>& picture) {
    std::vector<uint8_t> bytes(HEADER_BYTES, 0);
    bytes[0] = h.switches;
    bytes[1] = static_cast<uint8_t>((h.dither_text & 15) | (h.odd_switch << 4));
    bytes[2] =
        static_cast<uint8_t>((h.display_digit & 3) | ((h.class_letter & 3) << 2) | (h.heap << 4));
    // Keys after the seventh are dropped, as a larger count would not fit in the top three bits.
    size_t keys = h.keys.size() < 7 ? h.keys.size() : 7;
    bytes[3] = static_cast<uint8_t>((h.spill_room & 7) | (h.spill_create_fails ? 0x08 : 0) |
                                    (h.odd_name ? 0x10 : 0) | (keys << 5));
    for (size_t i = 0; i < keys; ++i)
        bytes[4 + i / 2] |= static_cast<uint8_t>((h.keys[i] & 15) << (i % 2 == 0 ? 0 : 4));
    bytes.insert(bytes.end(), picture.begin(), picture.end());
    return bytes;
}

Outcome run_case(const FuzzCase& c) {
    test_support::MemoryFileSystem files;
    files.add_file(PICTURE_FILE, c.picture);
    files.fail_create = c.spill_create_fails;
    files.file_size_limit = c.spill_room;

    z100::Machine machine(c.machine);
    z100::ScriptedKeys keys(c.keys);
    machine.keyboard().attach(&keys);

    Outcome outcome;
    plax::bind_file_system(&files);
    outcome.exit_code = host::run_on_machine(machine, c.arguments, &outcome.output);
    // Heap use, settings and line length are the program's globals, so they must be read before
    // reset_program_state.
    outcome.heap_used = plax::heap_used();
    outcome.report_mode = plax::settings.info_only != 0;
    outcome.video_untouched = machine.video_as_at_power_on();
    outcome.console_queries = machine.terminal().queries();
    outcome.console_resets = machine.terminal().resets();
    outcome.stray_writes = machine.stray_writes();
    outcome.line_length = plax::line_length;
    // The run is over: nothing of it may touch these files any more.
    plax::reset_program_state();
    // files is a local object, so the binding must not outlive this call.
    plax::bind_file_system(nullptr);

    outcome.spill_file_left = files.exists(plax::SPILL_FILE_NAME);
    outcome.handles_left = files.open_handles();
    const std::vector<uint8_t>* picture = files.contents(PICTURE_FILE);
    // A missing picture counts as changed; testing for null first also guards the comparison.
    outcome.picture_changed = picture == nullptr || *picture != c.picture;
    return outcome;
}

// Returns the first broken rule, or an empty string. The checks before the switch hold for every
// exit code.
std::string check_outcome(const FuzzCase& c, const Outcome& o) {
    const std::string& out = o.output;
    if (o.spill_file_left) return "raster.tmp was left behind";
    if (o.handles_left != 0) return std::to_string(o.handles_left) + " files left open";
    if (o.picture_changed) return "the picture file was changed";
    if (o.heap_used > c.machine.memory_bytes)
        return "the heap grew to " + std::to_string(o.heap_used) + " bytes, beyond " +
               std::to_string(c.machine.memory_bytes);
    if (o.stray_writes != 0) return "stores outside the video planes";
    // Report mode sets no video mode and asks the console nothing.
    if (o.report_mode && (!o.video_untouched || o.console_queries != 0))
        return "report mode touched the console or the video hardware";
    switch (o.exit_code) {
        case plax::EXIT_NORMAL:
            if (!out.ends_with(std::string(plax::BANNER) + "\n"))
                return "a normal end without the banner last";
            if (!o.report_mode && (o.console_queries == 0 || o.console_resets == 0))
                return "a normal end in display mode without the console query and reset";
            return "";
        case plax::EXIT_USAGE:
            // Only an odd switch excuses this end: a bad number such as "/Dx" does not. The
            // reverse is not required, since odd words like "/q" may be accepted.
            if (!c.odd_switch) return "the usage text for a command line without an odd switch";
            if (!out.ends_with(USAGE_LAST_LINE)) return "exit code 1 without the usage text";
            return "";
        case plax::EXIT_BAD_FILE:
            // Only the name can excuse this code; an empty or damaged picture under the right name
            // must end some other way. The message must be the entire output.
            if (!c.odd_name) return "exit code 2 for a picture that is there";
            if (out != "bad file : fuzz.gif.gif \n") return "exit code 2 without its message";
            return "";
        // With a 640-byte row, a heap of INPUT_BUFFER_BLOCK + 320 may end here, but one of
        // INPUT_BUFFER_BLOCK + 640 may not.
        case plax::EXIT_OUT_OF_MEMORY:
            // Room for the input buffer and one row is always enough: a row is
            // released before the next is asked for, so its buffer can be taken.
            // A row is as long as line_length when the run ended: 640 until an
            // image has begun (a redraw may come before any), then by width.
            if (c.machine.memory_bytes >= INPUT_BUFFER_BLOCK + o.line_length)
                return "out of memory with room for a row";
            if (!out.ends_with("not enough memory for the input buffer\n") &&
                !out.ends_with("not enough memory for a picture row\n"))
                return "exit code 3 without its message";
            return "";
        case plax::EXIT_SPILL_FAILED:
            // Either a size limit or a failing create is enough to excuse this end.
            if (c.spill_room == NO_LIMIT && !c.spill_create_fails)
                return "the spill file failed on a file system without faults";
            if (!out.ends_with("cannot use the spill file raster.tmp\n"))
                return "exit code 4 without its message";
            return "";
        default:
            return "exit code " + std::to_string(o.exit_code) + " is not one PLAX has";
    }
}

}  // namespace plax_fuzz

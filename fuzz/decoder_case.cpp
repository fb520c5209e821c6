#include "fuzz/decoder_case.h"

#include <algorithm>

#include "app/run.h"
#include "display/video_mode.h"
#include "gif/input_buffer.h"
#include "gif/rows.h"
#include "gif/stream.h"
#include "platform/platform.h"
#include "records/gif_records.h"
#include "records/settings.h"
#include "store/line_store.h"
#include "tests/model/lzw_model.h"
#include "tests/support/fake_machine.h"
#include "tests/support/memory_file_system.h"

namespace plax_fuzz {

namespace {

const char PICTURE_FILE[] = "fuzz.gif";
constexpr uint8_t OPTION_QUICK = 0x01, OPTION_NO_INTERLACE = 0x02;

// A colour Z-100 of the class with the 480-line mode whose console answers
// the configuration query; quiet, and kept from input to input, so that a
// run allocates nothing for it.
test_support::FakeMachine& quiet_machine() {
    static test_support::FakeMachine machine{test_support::FakeMachine::Quiet{}};
    machine.query_answer = "0C";
    return machine;
}

uint8_t options_of(const uint8_t* data, size_t size) {
    return size > 0 ? data[0] : 0;
}

constexpr uint16_t WIDEST_SCREEN = 2048;
// The lines of the screen the machine is likely to show the picture on: the
// 480-line mode, or the 240-line mode when /I is off. The model is checked
// against the lines the decoder had; this only saves running it twice.
uint16_t expected_lines(uint8_t options) {
    const uint16_t mode =
        (options & OPTION_NO_INTERLACE) ? plax::MODE_240_LINES : plax::MODE_480_LINES;
    return plax::mode_lines(plax::MODE_TABLE[mode]);
}

// The GIF of the input, its logical screen width modulo WIDEST_SCREEN.
std::vector<uint8_t> picture_of(const uint8_t* data, size_t size) {
    std::vector<uint8_t> gif(data + (size > 0 ? 1 : 0), data + size);
    if (gif.size() >= 8) {
        const auto width = static_cast<uint16_t>((gif[6] | gif[7] << 8) % WIDEST_SCREEN);
        gif[6] = static_cast<uint8_t>(width);
        gif[7] = static_cast<uint8_t>(width >> 8);
    }
    return gif;
}

// Empties the outcome for a new decoding; its buffers stay allocated.
void start_outcome(DecoderOutcome& outcome, uint16_t lines) {
    std::vector<uint16_t> indices = std::move(outcome.row_indices);
    std::vector<uint8_t> bytes = std::move(outcome.row_bytes);
    indices.clear();
    bytes.clear();
    outcome = DecoderOutcome{};
    outcome.row_indices = std::move(indices);
    outcome.row_bytes = std::move(bytes);
    outcome.lines = lines;
}

// Adds one row to the outcome's rows.
void add_row(DecoderOutcome& outcome, uint16_t index, const uint8_t* bytes, size_t length) {
    if (outcome.row_indices.empty()) outcome.row_length = length;
    outcome.uneven_rows = outcome.uneven_rows || length != outcome.row_length;
    outcome.row_indices.push_back(index);
    outcome.row_bytes.insert(outcome.row_bytes.end(), bytes, bytes + length);
}

// The rows the line store holds, those in the spill file read back.
void add_stored_rows(DecoderOutcome& outcome) {
    for (uint16_t i = 0; i < plax::LINE_SLOT_COUNT; ++i) {
        const plax::LineSlot& slot = plax::line_store.slots[i];
        if ((slot.flags & (plax::SLOT_RESIDENT | plax::SLOT_SAVED)) == 0) continue;
        const bool locked = (slot.flags & plax::SLOT_LOCKED) != 0;
        if (!locked) plax::get_line(i);
        add_row(outcome, i, slot.buffer, plax::line_length);
        if (!locked) plax::return_line(&slot, plax::RowChange::unchanged);
    }
}

// PLAX on the picture, its decoder on the given path.
void decode_with(const std::vector<uint8_t>& picture, uint8_t options, plax::LzwPath path,
                 DecoderOutcome& outcome) {
    test_support::FakeMachine& machine = quiet_machine();
    machine.start_over();
    test_support::MemoryFileSystem files;
    files.add_file(PICTURE_FILE, picture);
    plax::reset_program_state();
    plax::bind_hardware(&machine);
    plax::bind_file_system(&files);
    plax::change_setting(&plax::Settings::quick, (options & OPTION_QUICK) ? 1 : 0);
    plax::change_setting(&plax::Settings::use_interlace, (options & OPTION_NO_INTERLACE) ? 0 : 1);
    plax::choose_lzw_path(path);

    start_outcome(outcome, 0);
    try {
        if (!plax::open_picture_file(PICTURE_FILE)) throw plax::ProgramExit{plax::EXIT_BAD_FILE};
        plax::open_line_store();
        plax::decode_stream();
        add_stored_rows(outcome);
        const std::vector<uint8_t>* spill = files.contents(plax::SPILL_FILE_NAME);
        if (spill != nullptr && !spill->empty())
            outcome.kept_columns =
                std::min<size_t>(plax::screen_descriptor.width, plax::line_length);
    } catch (const plax::ProgramExit& exit) {
        outcome.exit_code = exit.code;
    }
    const plax::LzwDecoder& d = plax::lzw_decoder;
    std::copy(std::begin(d.table), std::end(d.table), outcome.table.begin());
    outcome.lines = plax::screen_info.lines;
    outcome.next_code = d.next_code;
    outcome.code_width = d.code_width;
    outcome.old_code = d.old_code;
    outcome.bit_offset = d.bit_offset;
    outcome.carry_count = d.carry_count;
    outcome.row = plax::row_cursor.row;
    outcome.x = plax::row_cursor.x;
    plax::close_line_store();
    plax::bind_hardware(nullptr);
    plax::bind_file_system(nullptr);
}

// The model on the picture; with a work limit, the walk stops at the first
// sub-block during which the model passes it, and *cut is that sub-block's
// offset in the picture (else the picture's length).
void run_model(const std::vector<uint8_t>& picture, uint8_t options, uint16_t lines,
               uint64_t work_limit, size_t* cut, DecoderOutcome& outcome) {
    const uint8_t* gif = picture.data();
    const size_t length = picture.size();
    auto u16 = [&](size_t at) { return static_cast<uint16_t>(gif[at] | gif[at + 1] << 8); };
    // The header and global table as the parser takes them: a file too short
    // for them is used as far as it goes, and nothing after it is parsed.
    const uint16_t screen_width = length >= 8 ? u16(6) : length == 7 ? gif[6] : 0;
    const uint8_t background = length >= 12 ? gif[11] : 0;
    lzw_model::Model model(screen_width, background, (options & OPTION_QUICK) != 0, lines);
    model.stop_after_work(work_limit, ROW_WORK);
    *cut = length;
    size_t pos = 13;
    bool whole = length >= pos;
    if (whole && (gif[10] & 0x80)) {
        pos += 3u * (2u << (gif[10] & 7));
        whole = length >= pos;
    }
    // The sub-blocks from pos to their terminator; false when the file ends
    // (or the work limit is passed) first.
    auto walk_sub_blocks = [&](bool decode) {
        while (pos < length) {
            const uint8_t block = gif[pos];
            if (block >= length - pos) return false;
            if (block == 0) {
                ++pos;
                return true;
            }
            if (decode && model.takes_sub_blocks()) {
                model.sub_block(std::vector<uint8_t>(gif + pos + 1, gif + pos + 1 + block));
                if (model.stopped()) {
                    *cut = pos;
                    return false;
                }
            }
            pos += 1u + block;
        }
        return false;
    };
    while (whole && pos < length && gif[pos] != 0x3B) {
        const uint8_t introducer = gif[pos++];
        if (introducer == 0x2C) {
            if (length - pos < 9) break;
            const uint8_t packed = gif[pos + 8];
            const size_t table_bytes = (packed & 0x80) ? 3u * (2u << (packed & 7)) : 0;
            if (length - pos < 9 + table_bytes + 1) break;
            model.begin_image({.left = u16(pos),
                               .top = u16(pos + 2),
                               .width = u16(pos + 4),
                               .height = u16(pos + 6),
                               .interlaced = (packed & 0x40) != 0,
                               .min_code_size = gif[pos + 9 + table_bytes]});
            pos += 9 + table_bytes + 1;
            if (!walk_sub_blocks(true)) break;
        } else if (introducer == 0x21) {
            if (pos >= length) break;
            ++pos;  // the label
            if (!walk_sub_blocks(false)) break;
        } else {
            break;
        }
    }

    start_outcome(outcome, lines);
    for (const auto& [index, row] : model.buffers())
        add_row(outcome, index, row.data(), row.size());
    for (uint16_t code = 0; code < plax::LZW_TABLE_SIZE; ++code) {
        const lzw_model::Entry& entry = model.table()[code];
        outcome.table[code] = {.first = entry.first, .last = entry.last, .prefix = entry.prefix};
    }
    outcome.next_code = model.next_code();
    outcome.code_width = model.code_width();
    outcome.old_code = model.old_code();
    outcome.bit_offset = model.bit_offset();
    outcome.carry_count = model.carry_count();
    outcome.row = model.row();
    outcome.x = model.x();
}

}  // namespace

std::string compare_outcomes(const DecoderOutcome& a, const DecoderOutcome& b,
                             bool compare_bit_state) {
    if (a.exit_code != b.exit_code) return "exit code";
    if (a.row_indices != b.row_indices) return "rows kept";
    if (a.uneven_rows || b.uneven_rows || a.row_length != b.row_length) return "row length";
    const size_t columns = std::min({a.kept_columns, b.kept_columns, a.row_length});
    for (size_t i = 0; i < a.row_indices.size(); ++i) {
        const size_t at = i * a.row_length;
        if (!std::equal(a.row_bytes.begin() + long(at), a.row_bytes.begin() + long(at + columns),
                        b.row_bytes.begin() + long(at)))
            return "row " + std::to_string(a.row_indices[i]);
    }
    for (uint16_t code = 0; code < plax::LZW_TABLE_SIZE; ++code) {
        const plax::LzwEntry &x = a.table[code], &y = b.table[code];
        if (x.first != y.first || x.last != y.last || x.prefix != y.prefix)
            return "table entry " + std::to_string(code);
    }
    if (a.next_code != b.next_code) return "next_code";
    if (a.code_width != b.code_width) return "code_width";
    if (a.old_code != b.old_code) return "old_code";
    if (a.carry_count != b.carry_count) return "carry_count";
    if (compare_bit_state && a.bit_offset != b.bit_offset) return "bit_offset";
    if (a.row != b.row || a.x != b.x) return "row cursor";
    return {};
}

std::string check_decoder_input(const uint8_t* data, size_t size, uint64_t work_limit) {
    // Kept from input to input, so that their buffers are allocated once.
    static DecoderOutcome fast, plain, model;
    const uint8_t options = options_of(data, size);
    std::vector<uint8_t> picture = picture_of(data, size);
    // The work limit cuts the picture where the model passes it; all three
    // then decode the cut picture.
    const uint16_t lines = expected_lines(options);
    size_t cut = picture.size();
    run_model(picture, options, lines, work_limit, &cut, model);
    const bool was_cut = cut < picture.size();
    picture.resize(cut);

    decode_with(picture, options, plax::LzwPath::fast, fast);
    decode_with(picture, options, plax::LzwPath::plain, plain);
    std::string problem = compare_outcomes(fast, plain, true);
    if (!problem.empty()) return "fast and plain path differ: " + problem;
    // Out of memory ends the run where the model does not stop.
    if (fast.exit_code != 0) return {};
    if (was_cut || fast.lines != lines)
        run_model(picture, options, fast.lines, NO_WORK_LIMIT, &cut, model);
    problem = compare_outcomes(fast, model, true);
    if (!problem.empty()) return "decoder and model differ: " + problem;
    return {};
}

}  // namespace plax_fuzz

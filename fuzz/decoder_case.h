// One input of the decoder-level fuzzer: a GIF decoded by PLAX's parser,
// LZW decoder and row output into the line store in memory, on a machine
// whose plane writes do nothing (as the decoder benchmark's), once on the
// decoder's fast path and once on its plain path, and by the plain model of
// the decoder (tests/model). All three must leave the same rows, table and
// decoder state.
//
//   byte 0  bit 0: /Q (one row buffer), bit 1: /I (the 240-line mode)
//   byte 1 on: the GIF file, its logical screen width taken modulo 2048 (so
//           that every row kind is reached, but no input makes hundreds of
//           rows of 64 KB; the whole-run fuzzer takes the widest screens)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "display/row_display.h"
#include "gif/lzw.h"

namespace plax_fuzz {

struct DecoderOutcome {
    int exit_code = 0;
    uint16_t lines = 0;
    // Every row the line store holds (in memory or in the spill file): the
    // store indices in ascending order, and row_length bytes for each of them
    // in that order (uneven_rows when the rows were not all of one length).
    std::vector<uint16_t> row_indices;
    std::vector<uint8_t> row_bytes;
    size_t row_length = 0;
    bool uneven_rows = false;
    // The columns that the rows must agree in: all, but where rows went to
    // the spill file, only what its records keep (the logical screen width).
    size_t kept_columns = SIZE_MAX;
    std::array<plax::LzwEntry, plax::LZW_TABLE_SIZE> table{};
    uint16_t next_code = 0, code_width = 0, old_code = 0, bit_offset = 0, carry_count = 0;
    uint16_t row = 0, x = 0;
};

// Empty when the two agree; otherwise the first difference.
std::string compare_outcomes(const DecoderOutcome& a, const DecoderOutcome& b,
                             bool compare_bit_state);

// The work of one decoding, for a bound per input: each pixel placed counts
// one, each completed row ROW_WORK (a row shown draws a whole screen line).
constexpr uint32_t ROW_WORK = plax::SCREEN_LINE_PIXELS;
constexpr uint64_t NO_WORK_LIMIT = UINT64_MAX;
// The fuzzer's bound: about 200 screen lines or 128 Ki pixels per input.
constexpr uint64_t FUZZ_WORK_LIMIT = uint64_t{1} << 17;

// The three decodings compared; empty when they agree. With a work limit the
// picture is first cut before the data sub-block during which the model
// passes the limit (the file then ends there).
std::string check_decoder_input(const uint8_t* data, size_t size,
                                uint64_t work_limit = NO_WORK_LIMIT);

}  // namespace plax_fuzz

// The GIF stream parser and the picture report.
#pragma once

#include <cstdint>

#include "records/gif_records.h"

namespace plax {

extern const uint8_t (&signature)[6];
extern const uint8_t& min_code_size;
// Seconds decode_stream took, by the time of day (may be negative across midnight).
extern const int32_t& decode_seconds;

void decode_stream();
void print_screen_report();
void read_extension();
void read_image();

// For tests that start the decoder below the parser.
void set_min_code_size(uint8_t size);

void reset_stream_state();

}  // namespace plax

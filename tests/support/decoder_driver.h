// PLAX's decoder driven from below the parser, as read_image drives it: an
// image begun from its descriptor and code size, then its data sub-blocks
// handed on one by one where they lie behind their length bytes.
#pragma once

#include <cstdint>

#include "records/gif_records.h"

namespace test_support {

// The image's records set, its rows begun and the decoder started.
void begin_image_data(const plax::ImageDescriptor& image, uint8_t min_code_size);

// Decodes the sub-block whose length byte is at `length_byte`; the byte before
// it must be writable too (the decoder puts its carried bytes over both).
void decode_sub_block_at(uint8_t* length_byte);

}  // namespace test_support

#include "tests/support/decoder_driver.h"

#include "gif/lzw.h"
#include "gif/rows.h"
#include "gif/stream.h"

namespace test_support {

void begin_image_data(const plax::ImageDescriptor& image, uint8_t min_code_size) {
    plax::set_image_descriptor(image);
    plax::set_min_code_size(min_code_size);
    plax::begin_image_rows();
    plax::lzw_init(min_code_size);
}

void decode_sub_block_at(uint8_t* length_byte) {
    // The length is read first: the decoder may put carried bytes over it.
    const uint8_t length = *length_byte;
    plax::decode_sub_block(length_byte + 1, static_cast<uint16_t>(8 * length));
}

}  // namespace test_support

/*
 * Keeps the single writable copy of each GIF record private and hands out const references to it,
 * so that a change comes through the setters below.
 */
#include "records/gif_records.h"

#include <cstring>

namespace plax {

namespace {

ScreenDescriptor screen_record;
ImageDescriptor image_record;
ColorMap global_record;
ColorMap local_record;

}  // namespace

const ScreenDescriptor& screen_descriptor = screen_record;
const ImageDescriptor& image_descriptor = image_record;
const ColorMap& global_map = global_record;
const ColorMap& local_map = local_record;

void set_screen_descriptor(const ScreenDescriptor& screen) {
    screen_record = screen;
}

void set_image_descriptor(const ImageDescriptor& image) {
    image_record = image;
}

// The count may be at most 256, the entries rgb has room for. With count 4 and bytes 10 the table
// is 12 bytes: 10 are copied and 2 zeroed, while entries past count keep what they held.
void set_global_map(uint16_t count, const uint8_t* rgb, uint32_t bytes) {
    const uint32_t table_bytes = 3u * count;
    if (bytes > table_bytes) bytes = table_bytes;
    global_record.count = count;
    if (bytes > 0) std::memmove(&global_record.rgb[0][0], rgb, bytes);
    std::memset(&global_record.rgb[0][0] + bytes, 0, table_bytes - bytes);
}

void set_local_map(uint16_t count, const uint8_t* rgb) {
    local_record.count = count;
    if (count > 0) std::memmove(&local_record.rgb[0][0], rgb, 3u * count);
}

void reset_gif_records() {
    screen_record = ScreenDescriptor{};
    image_record = ImageDescriptor{};
    global_record = ColorMap{};
    local_record = ColorMap{};
}

}  // namespace plax

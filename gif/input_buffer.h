// The 8192-byte read-ahead buffer over the picture file, and the file's handle.
#pragma once

#include <cstdint>

namespace plax {

constexpr int16_t INPUT_BUFFER_SIZE = 8192;
// Two spare bytes in front of the data area, which the LZW decoder writes its
// carried bytes into when a sub-block starts at data[0].
constexpr uint32_t INPUT_BUFFER_SPARE_BYTES = 2;
// What the buffer takes from the far heap: the first block of every run.
constexpr uint32_t INPUT_BUFFER_BLOCK_BYTES = INPUT_BUFFER_SIZE + INPUT_BUFFER_SPARE_BYTES;
static_assert(INPUT_BUFFER_BLOCK_BYTES == 8194);

struct InputBuffer {
    int fd = -1;
    int16_t avail = 0;
    int32_t file_pos = 0;
    int16_t at_eof = 0;
    uint8_t* next = nullptr;
    uint8_t* data = nullptr;  // two spare bytes lie in front of it
};

extern const InputBuffer& input_buffer;

// Opens the picture file for the buffer; false when it cannot be opened.
bool open_picture_file(const char* name);
// Closes the picture file if it is open.
void close_picture_file();

void open_input_buffer();
void refill_input_buffer();
// The parser has taken `count` bytes from next on.
void consume_input(uint16_t count);

void reset_input_buffer_state();

}  // namespace plax

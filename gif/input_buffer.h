// The 8192-byte read-ahead buffer over the picture file.
#pragma once

#include <cstdint>

namespace plax {

constexpr int16_t INPUT_BUFFER_SIZE = 8192;

struct InputBuffer {
    int fd = -1;
    int16_t avail = 0;
    int32_t file_pos = 0;
    int16_t at_eof = 0;
    uint8_t* next = nullptr;
    uint8_t* data = nullptr;  // two spare bytes lie in front of it
};

extern InputBuffer input_buffer;

void open_input_buffer(InputBuffer* buffer);
void refill_input_buffer(InputBuffer* buffer);

void reset_input_buffer_state();

}  // namespace plax

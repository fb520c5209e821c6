// The read-ahead buffer over the picture file. A refill never moves bytes in
// memory: it seeks back over the unconsumed tail and reads again from there, so
// that the sub-block the parser is about to hand on lies whole at data[0].
#include "gif/input_buffer.h"

#include "platform/platform.h"

namespace plax {

namespace {
InputBuffer buffer_record;
}  // namespace

const InputBuffer& input_buffer = buffer_record;

bool open_picture_file(const char* name) {
    buffer_record.fd = file_system().open_read(name);
    return buffer_record.fd >= 0;
}

void close_picture_file() {
    if (buffer_record.fd < 0) return;
    file_system().close(buffer_record.fd);
    buffer_record.fd = -1;
}

void consume_input(uint16_t count) {
    buffer_record.avail = static_cast<int16_t>(buffer_record.avail - count);
    buffer_record.next += count;
}

void open_input_buffer() {
    InputBuffer* buffer = &buffer_record;
    auto* block = static_cast<uint8_t*>(far_alloc(INPUT_BUFFER_BLOCK_BYTES));
    if (block == nullptr) {
        out_printf("not enough memory for the input buffer\n");
        exit_program(EXIT_OUT_OF_MEMORY);
    }
    block[0] = 0;
    block[1] = 0;
    buffer->data = block + INPUT_BUFFER_SPARE_BYTES;
    buffer->next = buffer->data;
    buffer->file_pos = 0;
    buffer->avail = 0;
    buffer->at_eof = 0;
    refill_input_buffer();
}

void refill_input_buffer() {
    InputBuffer* buffer = &buffer_record;
    buffer->file_pos -= static_cast<int32_t>(buffer->avail);
    file_system().seek(buffer->fd, buffer->file_pos);
    int32_t got = file_system().read(buffer->fd, buffer->data, INPUT_BUFFER_SIZE);
    // A read error counts as the end of the file: no bytes, never a negative count.
    if (got < 0) got = 0;
    if (got > INPUT_BUFFER_SIZE) got = INPUT_BUFFER_SIZE;
    buffer->avail = static_cast<int16_t>(got);
    buffer->at_eof = buffer->avail < INPUT_BUFFER_SIZE ? 1 : 0;
    buffer->file_pos += static_cast<int32_t>(buffer->avail);
    buffer->next = buffer->data;
}

void reset_input_buffer_state() {
    // The handle is only forgotten: each run closes its own picture file, and a
    // handle left behind by a test may belong to a file system no longer bound.
    buffer_record = InputBuffer{};
}

}  // namespace plax

// The line store: every picture row in its own heap buffer while the heap
// lasts; beyond that, rows nobody holds lend their buffers and are kept in the
// spill file, one record of the logical screen width per store index.
#include "store/line_store.h"

#include <cstring>

#include "platform/platform.h"
#include "records/gif_records.h"

namespace plax {

const char SPILL_FILE_NAME[] = "raster.tmp";

namespace {

LineStore line_store_record;
uint16_t line_length_record = LINE_LENGTH_AT_START;

// Rows must not be shown wrong silently: a spill record that cannot be
// written or read back ends the run.
[[noreturn]] void spill_failed() {
    out_printf("cannot use the spill file %s\n", SPILL_FILE_NAME);
    exit_program(EXIT_SPILL_FAILED);
}

// Bytes of a spill record: the logical screen width, never more than a buffer holds.
uint16_t record_bytes() {
    return screen_descriptor.width < line_length ? screen_descriptor.width : line_length;
}

int32_t record_offset(uint16_t index) {
    return static_cast<int32_t>(index) * static_cast<int32_t>(screen_descriptor.width);
}

void seek_record(uint16_t index) {
    if (line_store_record.spill_fd < 0) spill_failed();
    int32_t offset = record_offset(index);
    if (file_system().seek(line_store_record.spill_fd, offset) != offset) spill_failed();
}

void write_record(uint16_t index, const uint8_t* buffer) {
    seek_record(index);
    uint16_t bytes = record_bytes();
    if (file_system().write(line_store_record.spill_fd, buffer, bytes) != bytes) spill_failed();
}

void read_record(uint16_t index, uint8_t* buffer) {
    seek_record(index);
    uint16_t bytes = record_bytes();
    if (file_system().read(line_store_record.spill_fd, buffer, bytes) != bytes) spill_failed();
}

// The first slot other than `except` whose flags, masked, equal `wanted`.
LineSlot* find_slot(uint16_t except, uint16_t mask, uint16_t wanted) {
    for (uint16_t i = 0; i < LINE_SLOT_COUNT; ++i) {
        if (i != except && (line_store_record.slots[i].flags & mask) == wanted)
            return &line_store_record.slots[i];
    }
    return nullptr;
}

uint8_t* take_buffer(LineSlot* from) {
    uint8_t* buffer = from->buffer;
    from->buffer = nullptr;
    from->flags &= static_cast<uint16_t>(~SLOT_RESIDENT);
    return buffer;
}

void obtain_line_buffer(uint16_t index) {
    auto* buffer = static_cast<uint8_t*>(far_alloc(line_length));
    if (buffer == nullptr) {
        // A row whose spill copy is current costs no write, so it goes first.
        constexpr uint16_t MASK = SLOT_RESIDENT | SLOT_SAVED | SLOT_LOCKED;
        if (LineSlot* saved = find_slot(index, MASK, SLOT_RESIDENT | SLOT_SAVED))
            buffer = take_buffer(saved);
    }
    if (buffer == nullptr) {
        if (LineSlot* unsaved = find_slot(index, SLOT_RESIDENT | SLOT_LOCKED, SLOT_RESIDENT)) {
            auto unsaved_index = static_cast<uint16_t>(unsaved - line_store_record.slots);
            write_record(unsaved_index, unsaved->buffer);
            unsaved->flags |= SLOT_SAVED;
            buffer = take_buffer(unsaved);
        }
    }
    if (buffer == nullptr) {
        out_printf("not enough memory for a picture row\n");
        exit_program(EXIT_OUT_OF_MEMORY);
    }
    line_store_record.slots[index].buffer = buffer;
    line_store_record.slots[index].flags |= SLOT_RESIDENT;
}

}  // namespace

const LineStore& line_store = line_store_record;
const uint16_t& line_length = line_length_record;

void set_line_length(uint16_t screen_width) {
    line_length_record = line_length_for(screen_width);
}

void open_line_store() {
    close_line_store();
    // A failed create is not fatal: small pictures never spill. The handle
    // stays -1, so a file of that name that is not ours is never deleted.
    line_store_record.spill_fd = file_system().create_scratch(SPILL_FILE_NAME);
    for (LineSlot& slot : line_store_record.slots) {
        slot.buffer = nullptr;
        slot.flags = 0;
    }
}

void close_line_store() {
    if (line_store_record.spill_fd < 0) return;
    file_system().close(line_store_record.spill_fd);
    line_store_record.spill_fd = -1;
    file_system().remove(SPILL_FILE_NAME);
}

const LineSlot* get_line(uint16_t store_index) {
    if (store_index >= LINE_SLOT_COUNT) store_index = SCRATCH_ROW;
    LineSlot& slot = line_store_record.slots[store_index];
    if (!(slot.flags & SLOT_RESIDENT)) {
        obtain_line_buffer(store_index);
        if (slot.flags & SLOT_SAVED) {
            read_record(store_index, slot.buffer);
        } else {
            std::memset(slot.buffer, screen_descriptor.background, line_length);
        }
    }
    slot.flags |= SLOT_LOCKED;
    return &slot;
}

void return_line(const LineSlot* slot, RowChange change) {
    LineSlot& returned = line_store_record.slots[slot - line_store_record.slots];
    uint16_t cleared = SLOT_LOCKED;
    if (change == RowChange::changed) cleared |= SLOT_SAVED;
    returned.flags = static_cast<uint16_t>(returned.flags & ~cleared);
}

void reset_line_store_state() {
    // The spill handle is only forgotten (see reset_input_buffer_state); the
    // buffers belong to the heap, which reset_heap releases.
    line_store_record = LineStore{};
    line_length_record = LINE_LENGTH_AT_START;
}

}  // namespace plax

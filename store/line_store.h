// The line store: one buffer per picture row, spilled to raster.tmp when the
// heap runs out.
#pragma once

#include <cstdint>

namespace plax {

constexpr uint16_t SLOT_LOCKED = 1;
constexpr uint16_t SLOT_RESIDENT = 2;
constexpr uint16_t SLOT_SAVED = 4;
constexpr uint16_t LINE_SLOT_COUNT = 481;

struct LineSlot {
    uint8_t* buffer = nullptr;
    uint16_t flags = 0;
};

struct LineStore {
    LineSlot slots[LINE_SLOT_COUNT];
    int spill_fd = -1;
};

extern LineStore line_store;
extern const char SPILL_FILE_NAME[];  // "raster.tmp"

void open_line_store();
void close_line_store();  // safe to call when the store is not open
LineSlot* get_line(uint16_t store_index);

void reset_line_store_state();

}  // namespace plax

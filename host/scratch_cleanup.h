// The scratch file a run leaves behind when a signal ends it. PLAX removes its
// spill file itself on every way its run ends, but a signal ends the process
// in the middle: then the file PLAX has created and not yet removed is removed
// by the signal handler (host/signals.h).
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace host {

// PLAX's file system, passed through to `inner`, that remembers the scratch
// file created and not yet removed. One at a time: PLAX has one.
class ScratchTracking final : public plax::FileSystem {
  public:
    explicit ScratchTracking(plax::FileSystem& inner) : inner_(inner) {}
    ~ScratchTracking() override;  // forgets the file: it is not ours to remove any more
    ScratchTracking(const ScratchTracking&) = delete;
    ScratchTracking& operator=(const ScratchTracking&) = delete;

    int open_read(const char* name) override { return inner_.open_read(name); }
    int create_scratch(const char* name) override;
    int32_t read(int handle, void* buffer, uint32_t length) override {
        return inner_.read(handle, buffer, length);
    }
    int32_t write(int handle, const void* buffer, uint32_t length) override {
        return inner_.write(handle, buffer, length);
    }
    int32_t seek(int handle, int32_t offset) override { return inner_.seek(handle, offset); }
    int close(int handle) override { return inner_.close(handle); }
    int remove(const char* name) override;

  private:
    plax::FileSystem& inner_;
};

// Removes the scratch file created and not yet removed, if any.
// Async-signal-safe: for the signal handler.
void remove_tracked_scratch();

// The path a signal would remove now, empty when none (for tests).
const char* tracked_scratch_path();

}  // namespace host

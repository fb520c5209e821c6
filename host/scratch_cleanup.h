// The scratch file a run leaves behind when a signal ends it. PLAX removes its
// spill file itself on every way its run ends, but a signal ends the process
// in the middle: then the file PLAX has created and not yet removed is removed
// by the signal handler (host/signals.h).
#pragma once

#include <cstdint>

#include "host/file_system_layer.h"
#include "platform/platform.h"

namespace host {

// PLAX's file system, passed through to `inner`, that remembers the scratch
// file created and not yet removed. One at a time: PLAX has one.
class ScratchTracking final : public FileSystemLayer {
  public:
    explicit ScratchTracking(plax::FileSystem& inner) : FileSystemLayer(inner) {}
    ~ScratchTracking() override;  // forgets the file: it is not ours to remove any more

    int create_scratch(const char* name) override;
    int remove(const char* name) override;
};

// Removes the scratch file created and not yet removed, if any.
// Async-signal-safe: for the signal handler.
void remove_tracked_scratch();

// The path a signal would remove now, empty when none (for tests).
const char* tracked_scratch_path();

}  // namespace host

#include "host/scratch_cleanup.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace host {

namespace {

// Read by the signal handler, so plain memory and a flag: the path is
// complete before the flag says it is there.
char tracked_path[PATH_MAX + 64];
volatile sig_atomic_t tracking = 0;

void forget() {
    tracking = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

// The absolute path, as the working directory is now; false when it does not
// fit (the file is then left to PLAX alone).
bool remember(const char* name) {
    forget();
    size_t length = 0;
    if (name[0] != '/') {
        if (getcwd(tracked_path, sizeof tracked_path) == nullptr) return false;
        length = std::strlen(tracked_path);
        if (length + 1 >= sizeof tracked_path) return false;
        tracked_path[length++] = '/';
    }
    size_t name_length = std::strlen(name);
    if (length + name_length >= sizeof tracked_path) return false;
    std::memcpy(tracked_path + length, name, name_length + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    tracking = 1;
    return true;
}

}  // namespace

ScratchTracking::~ScratchTracking() {
    forget();
}

int ScratchTracking::create_scratch(const char* name) {
    int handle = inner_.create_scratch(name);
    if (handle >= 0) remember(name);
    return handle;
}

int ScratchTracking::remove(const char* name) {
    // Forgotten first: once PLAX has asked for it to go, a signal must not
    // remove a file of that name that someone else has made meanwhile.
    forget();
    return inner_.remove(name);
}

void remove_tracked_scratch() {
    if (tracking) unlink(tracked_path);
    tracking = 0;
}

const char* tracked_scratch_path() {
    return tracking ? tracked_path : "";
}

}  // namespace host

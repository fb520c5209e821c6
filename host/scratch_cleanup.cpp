#include "host/scratch_cleanup.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "z100/gif_recording.h"

namespace host {

namespace {

// Read by the signal handler, so plain memory and a flag: the path is
// complete before the flag says it is there.
char tracked_path[PATH_MAX + 64];
volatile sig_atomic_t tracking = 0;

// SIGPIPE too: output into a pipe that is closed (`| head`) ends the process
// by it at the next write, in the middle of the picture.
constexpr int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
struct sigaction previous[NSIG];
bool installed = false;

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

void on_ending_signal(int number, siginfo_t* info, void* context) {
    if (tracking) unlink(tracked_path);
    tracking = 0;
    z100::complete_recordings_now();
    const struct sigaction& before = previous[number];
    if (before.sa_flags & SA_SIGINFO) {
        if (before.sa_sigaction != nullptr) before.sa_sigaction(number, info, context);
    } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
        before.sa_handler(number);
    }
    // Ends the process with the signal, as if nobody had handled it (if the
    // handler before has not already seen to that: the signal is blocked
    // here, so it arrives only as this handler returns).
    signal(number, SIG_DFL);
    raise(number);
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

void remove_scratch_on_signals() {
    if (installed) return;
    installed = true;
    // Under a file size limit (ulimit -f) a write beyond it would end the
    // process by SIGXFSZ; ignored, the write fails, and PLAX ends the run
    // itself, with its message, and removes the spill file.
    signal(SIGXFSZ, SIG_IGN);
    for (int number : ENDING_SIGNALS) {
        struct sigaction action {};
        action.sa_sigaction = on_ending_signal;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        if (sigaction(number, nullptr, &previous[number]) != 0) continue;
        if (!(previous[number].sa_flags & SA_SIGINFO) && previous[number].sa_handler == SIG_IGN)
            continue;
        sigaction(number, &action, nullptr);
    }
}

const char* tracked_scratch_path() {
    return tracking ? tracked_path : "";
}

}  // namespace host

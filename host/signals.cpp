#include "host/signals.h"

#include <signal.h>

#include <atomic>
#include <cassert>
#include <cerrno>
#include <cstdlib>

#include "host/scratch_cleanup.h"
#include "z100/tty_keys.h"

namespace host {

namespace {

constexpr int ENDING_SIGNALS[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,
                                  SIGPIPE, SIGABRT, SIGSEGV, SIGBUS};

// Read by the handlers, so plain memory and flags: a slot's action is complete
// before its flag says it is there.
struct Leftovers {
    LeftoverAction::Action action[MOST_LEFTOVER_ACTIONS] = {};
    void* context[MOST_LEFTOVER_ACTIONS] = {};
    volatile sig_atomic_t live[MOST_LEFTOVER_ACTIONS] = {};
};
Leftovers leftovers;

struct sigaction previous[NSIG];
bool installed = false;

void fence() {
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

void run_leftover_actions() {
    for (int slot = 0; slot < MOST_LEFTOVER_ACTIONS; ++slot) {
        if (!leftovers.live[slot]) continue;
        leftovers.live[slot] = 0;  // at most once, even if another signal comes
        fence();
        leftovers.action[slot](leftovers.context[slot]);
    }
}

void on_ending_signal(int number, siginfo_t* info, void* context) {
    int saved_errno = errno;
    z100::restore_terminal();
    run_leftover_actions();
    remove_tracked_scratch();
    const struct sigaction& before = previous[number];
    if (before.sa_flags & SA_SIGINFO) {
        if (before.sa_sigaction != nullptr) before.sa_sigaction(number, info, context);
    } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
        before.sa_handler(number);
    }
    // Ends the process with the signal, as if nobody had handled it: the
    // signal is blocked here, so it arrives as this handler returns (a fault
    // comes back at once, as its instruction runs again).
    signal(number, SIG_DFL);
    raise(number);
    errno = saved_errno;
}

void on_stop_signal(int);

void handle_stop() {
    struct sigaction stop {};
    stop.sa_handler = on_stop_signal;
    sigemptyset(&stop.sa_mask);
    stop.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &stop, nullptr);
}

// Ctrl-Z: the shell gets its terminal back while the process is stopped.
void on_stop_signal(int) {
    int saved_errno = errno;
    z100::restore_terminal();
    signal(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(SIGTSTP);  // stopped here until SIGCONT
    // Not stopped at all in an orphaned process group (the stop is dropped):
    // raw mode again at once. After a stop, SIGCONT has done so already.
    z100::reclaim_terminal();
    handle_stop();
    errno = saved_errno;
}

// Continued (after Ctrl-Z, or a stop by SIGSTOP): raw mode again, if the
// terminal is ours to take.
void on_continue_signal(int) {
    int saved_errno = errno;
    z100::reclaim_terminal();
    errno = saved_errno;
}

bool ignored_at_start(int number) {
    struct sigaction now {};
    if (sigaction(number, nullptr, &now) != 0) return true;
    return !(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_IGN;
}

}  // namespace

void install_signal_handlers() {
    if (installed) return;
    installed = true;
    // Under a file size limit a write beyond it would end the process by
    // SIGXFSZ; ignored, the write fails, and PLAX ends the run itself, with its
    // message, and removes the spill file.
    signal(SIGXFSZ, SIG_IGN);

    // One ending signal at a time: the cleanup is not interrupted by another.
    struct sigaction ending {};
    ending.sa_sigaction = on_ending_signal;
    ending.sa_flags = SA_SIGINFO;
    sigemptyset(&ending.sa_mask);
    for (int number : ENDING_SIGNALS) sigaddset(&ending.sa_mask, number);
    sigaddset(&ending.sa_mask, SIGTSTP);
    for (int number : ENDING_SIGNALS) {
        if (sigaction(number, nullptr, &previous[number]) != 0) continue;
        if (!(previous[number].sa_flags & SA_SIGINFO) && previous[number].sa_handler == SIG_IGN)
            continue;
        sigaction(number, &ending, nullptr);
    }

    if (!ignored_at_start(SIGTSTP)) handle_stop();
    struct sigaction resume {};
    resume.sa_handler = on_continue_signal;
    sigemptyset(&resume.sa_mask);
    resume.sa_flags = SA_RESTART;
    sigaction(SIGCONT, &resume, nullptr);
    // exit() in the middle of a run gives the terminal back too.
    std::atexit(z100::restore_terminal);
}

LeftoverAction::LeftoverAction(Action action, void* context) {
    for (int slot = 0; slot < MOST_LEFTOVER_ACTIONS; ++slot) {
        if (leftovers.live[slot]) continue;
        leftovers.action[slot] = action;
        leftovers.context[slot] = context;
        fence();
        leftovers.live[slot] = 1;
        slot_ = slot;
        return;
    }
    assert(!"more leftover actions than MOST_LEFTOVER_ACTIONS");
}

LeftoverAction::~LeftoverAction() {
    if (slot_ < 0) return;
    // Registrations nest, so the live slots are always the first ones, in
    // the order they were made.
    for (int later = slot_ + 1; later < MOST_LEFTOVER_ACTIONS; ++later)
        assert(!leftovers.live[later] &&
               "leftover actions end in the reverse order of their start");
    leftovers.live[slot_] = 0;
    fence();
}

}  // namespace host

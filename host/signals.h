// The one place that handles the signals that end the process in the middle
// of a run, and those that stop and continue it.
//
// A signal that ends the process (INT, TERM, HUP, QUIT, PIPE: output into a
// closed pipe, as with `| head`; ABRT, SEGV, BUS) runs, in this order:
//   1. the terminal is given back as it was (z100::restore_terminal);
//   2. every registered leftover action: what must be completed or removed
//      rather than left behind half-made (see LeftoverAction);
//   3. PLAX's spill file is removed (host/scratch_cleanup.h);
//   4. a handler that was installed before (a sanitizer's) runs, and the
//      signal then ends the process as it would have without any handler.
// Ctrl-Z (TSTP) gives the terminal back while the process is stopped; CONT
// takes it again when the process continues in the foreground. XFSZ is
// ignored: a write beyond a file size limit (ulimit -f) fails instead, and PLAX
// ends its run itself. Signals ignored when the program started (nohup, a
// background job's Ctrl-C) stay ignored.
#pragma once

namespace host {

// Installs the handlers, once; later calls do nothing.
void install_signal_handlers();

// While this object lives, an ending signal runs `action(context)` after the
// terminal is given back and before the spill file goes; actions run in the
// order they were registered (registrations nest: objects on the stack or
// members of one that lives as long). The action must be async-signal-safe (write,
// close, unlink, rename: no allocation, no stdio, no locks); it runs at most
// once. At most MOST_LEFTOVER_ACTIONS live at a time.
class LeftoverAction {
  public:
    using Action = void (*)(void* context);
    LeftoverAction(Action action, void* context);
    ~LeftoverAction();
    LeftoverAction(const LeftoverAction&) = delete;
    LeftoverAction& operator=(const LeftoverAction&) = delete;

  private:
    int slot_ = -1;
};

constexpr int MOST_LEFTOVER_ACTIONS = 8;

}  // namespace host

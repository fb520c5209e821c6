// The emulated Z-100's monitor and keyboard as a window on the desktop (SDL2).
// It shows what the monitor shows, derived from the 6845 registers and the
// planes exactly as a screenshot is, stretched to the monitor's 4:3 picture,
// and turns keys typed into it into the bytes the Z-100's keyboard sends.
//
// It follows the running machine as its observer: every so many operations it
// looks at the clock and redraws at display rate, never so often that drawing
// takes more than a small share of the time. Whenever the program waits for a
// key it redraws at once and keeps the window alive until a key comes.
//
// The window's own keys: F9 swaps the monitor, F11 and Alt+Enter switch
// between the window and the whole screen, F12 saves a screenshot, F10 starts
// and stops a recording. Page Down and Up, Right, Left, Home and End (on the
// keypad too) are host keys, and files dropped on the window are drops: both
// go to the host input, never to the Z-100.
//
// The window is a module of its own (libz100_window.so), loaded only when a
// window is to open: SDL and the fifty libraries it links would otherwise be
// loaded by every run, headless ones too, and loading them costs more than a
// whole run of a small picture.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "z100/keyboard.h"
#include "z100/layout.h"
#include "z100/machine.h"

namespace z100 {

// ---- The window -----------------------------------------------------------------

// What F10 does. The recording belongs to the program that opened the window,
// not to the window module: its signal handlers must be able to complete it,
// and the module has copies of the machine's code of its own.
class RecordingSwitch {
  public:
    virtual ~RecordingSwitch() = default;
    virtual void toggle() = 0;  // starts recording, or stops and completes it
};

struct WindowOptions {
    std::string title = "Z-100";
    int zoom = 0;  // a fixed whole zoom (window 640n x 480n); 0: fit the desktop
    Aspect screenshot_aspect = Aspect::native;  // of the screenshots F12 saves
    RecordingSwitch* recording = nullptr;       // F10; none: F10 does nothing
};

// Whether the environment names a desktop to open a window on ($DISPLAY,
// $WAYLAND_DISPLAY, or a video driver chosen through $SDL_VIDEODRIVER).
bool display_named();

class Window : public KeySource, public Observer {
  public:
    // Opens the window on `machine` and starts following it. Null, with a
    // reason, when there is no display to open it on (or only a driver that
    // shows nothing, such as SDL's dummy and offscreen drivers), or when the
    // window module cannot be loaded.
    static std::unique_ptr<Window> open(Machine& machine, const WindowOptions& options,
                                        std::string& error);
    ~Window() override = default;

    // Keys come from `script` instead of the window's keyboard (nullptr: from
    // the keyboard again). The window still redraws and can still be closed.
    virtual void take_keys_from(KeySource* script) = 0;
    // The window's title from now on.
    virtual void set_title(const std::string& title) = 0;

    // KeySource: keys typed into the window. Once it has been closed, every
    // wait gets Escape, so the program comes to its normal end. Page Up and
    // Down, the arrows Left and Right, Home and End are host keys, and files
    // or folders dropped on it are drops (the paths of one drop told one
    // after another), told to the host input as they come. A wait in
    // progress gets the key the host input answers; an answer outside a wait
    // (while the program runs, or met by the poll before a wait) is not
    // kept. Either way the keys typed before it are dropped: their run is
    // ending. With a script, a wait with a deadline is the script's, waited
    // in short slices so that the window stays alive meanwhile.
    // Observer: redraws when it is time to.

    // Draws the screen as it is now, showing the window if it is not yet
    // shown. Until then it stays hidden while the program runs and has not
    // touched the video hardware, and shows at the first wait for a key.
    virtual void present() = 0;
    virtual bool closed() const = 0;
    // The window was closed (as by its close button): hidden at once.
    virtual void close() = 0;
    // Writes what the window's drawing area shows as a PNG, read back from the
    // renderer after drawing the screen as it is now (without a bell's flash).
    virtual bool write_contents(const std::string& path, std::string& error) = 0;
    // Whether the window fills the screen (F11, Alt+Enter); the picture is
    // then letterboxed at 4:3.
    virtual bool fullscreen() const = 0;
    virtual void set_fullscreen(bool on) = 0;
    // The name of the renderer SDL chose, for messages.
    virtual std::string renderer_name() const = 0;

    // How long presenting has taken in all, and how often, for measuring.
    virtual std::chrono::nanoseconds drawing_time() const = 0;
    virtual uint64_t presents() const = 0;
};

// The window module's one entry point, which Window::open looks up by this
// name: a new window (the caller owns it), or null with a reason.
extern "C" Window* z100_open_window(Machine& machine, const WindowOptions& options,
                                    std::string& error);
constexpr char OPEN_WINDOW_SYMBOL[] = "z100_open_window";

}  // namespace z100

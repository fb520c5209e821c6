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
// between the window and the whole screen, F12 saves a screenshot.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "z100/beeper.h"
#include "z100/keyboard.h"
#include "z100/layout.h"
#include "z100/machine.h"
#include "z100/recorder.h"
#include "z100/video.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace z100 {

constexpr uint8_t KEY_BACKSPACE = 0x08;

// ---- Keys -------------------------------------------------------------------

// The byte a key that types no text sends (an SDL key code): Enter 0Dh, Escape
// 1Bh, Backspace 08h; nothing for every other such key.
std::optional<uint8_t> key_for_keycode(int32_t keycode);
// The bytes typed text (UTF-8, as SDL's text input gives it) sends: printable
// ASCII characters as themselves; characters the Z-100's keyboard does not
// have send nothing.
std::vector<uint8_t> keys_for_text(const char* utf8);

// What a key that the window keeps for itself does, for an SDL key code and
// the modifiers held (SDL's KMOD_ bits); none for every key the Z-100 gets.
enum class WindowKey { none, swap_monitor, toggle_fullscreen, save_screenshot, toggle_recording };
WindowKey window_key(int32_t keycode, uint16_t modifiers);

// ---- The window -----------------------------------------------------------------

struct WindowOptions {
    std::string title = "Z-100";
    int zoom = 0;  // a fixed whole zoom (window 640n x 480n); 0: fit the desktop
    Aspect screenshot_aspect = Aspect::native;  // of the screenshots F12 saves
};

// Whether the environment names a desktop to open a window on ($DISPLAY,
// $WAYLAND_DISPLAY, or a video driver chosen through $SDL_VIDEODRIVER).
bool display_named();

class Window final : public KeySource, public Observer {
  public:
    // Opens the window on `machine` and starts following it. Null, with a
    // reason, when there is no display to open it on (or only a driver that
    // shows nothing, such as SDL's dummy and offscreen drivers).
    static std::unique_ptr<Window> open(Machine& machine, const WindowOptions& options,
                                        std::string& error);
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Keys come from `script` instead of the window's keyboard (nullptr: from
    // the keyboard again). The window still redraws and can still be closed.
    void take_keys_from(KeySource* script) { script_ = script; }

    // KeySource: keys typed into the window. Once it has been closed, every
    // wait gets Escape, so the program comes to its normal end.
    std::optional<uint8_t> typed_key() override;
    uint8_t wait_key() override;

    // Observer: redraws when it is time to.
    void machine_ran() override;

    // Draws the screen as it is now, showing the window if it is not yet
    // shown. Until then it stays hidden while the program runs and has not
    // touched the video hardware, and shows at the first wait for a key.
    void present();
    bool closed() const { return closed_; }
    // The window was closed (as by its close button): hidden at once.
    void close();
    // Writes what the window's drawing area shows as a PNG, read back from the
    // renderer after drawing the screen as it is now (without a bell's flash).
    bool write_contents(const std::string& path, std::string& error);
    // Whether the window fills the screen (F11, Alt+Enter); the picture is
    // then letterboxed at 4:3.
    bool fullscreen() const { return fullscreen_; }
    void set_fullscreen(bool on);
    // F10: starts recording the screen to the next free z100-recording-NNN.gif
    // in the current folder (laid out as F12's screenshots are), or stops and
    // completes the recording; said on stderr. A recording still going when
    // the window goes is completed then.
    void toggle_recording();
    bool recording() const { return recorder_ != nullptr; }
    // The name of the renderer SDL chose, for messages.
    std::string renderer_name() const;

    // How long presenting has taken in all, and how often, for measuring.
    std::chrono::nanoseconds drawing_time() const { return drawing_time_; }
    uint64_t presents() const { return presents_; }

  private:
    Window(Machine& machine, SDL_Window* window, SDL_Renderer* renderer, Aspect screenshot_aspect);
    void show();
    void pump_events();
    void handle(const SDL_Event& event);
    void draw(bool with_flash);
    void save_screenshot();
    void swap_monitor();
    void ring();

    Machine& machine_;
    SDL_Window* window_;
    SDL_Renderer* renderer_;
    SDL_Texture* texture_ = nullptr;  // the 4:3 picture at zoom 1
    Aspect screenshot_aspect_;
    KeySource* script_ = nullptr;
    std::deque<uint8_t> typed_;
    bool shown_ = false;
    bool closed_ = false;
    bool needs_present_ = false;
    bool fullscreen_ = false;

    using Clock = std::chrono::steady_clock;
    Clock::time_point next_present_{};
    Clock::time_point flash_until_{};
    bool flash_shown_ = false;  // the last redraw showed a bell's flash
    uint32_t bells_seen_ = 0;
    std::chrono::nanoseconds drawing_time_{0};
    std::chrono::nanoseconds typical_cost_{0};  // of one redraw, the first one aside
    uint64_t presents_ = 0;
    std::optional<Beeper> beeper_{std::in_place};  // closed before SDL is
    std::unique_ptr<Recorder> recorder_;
};

}  // namespace z100

// The window module: the SDL window, its pacing, and its keys.
#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <vector>

#include "z100/window.h"

#include "z100/beeper.h"
#include "z100/quiet_stderr.h"
#include "z100/snapshot.h"
#include "z100/window_keys.h"

namespace z100 {

namespace {

using namespace std::chrono_literals;

// At most one redraw per 60th of a second, and drawing may take at most one
// part in DRAWING_SHARE of the time, so a slow renderer draws less often
// instead of slowing the program down.
constexpr std::chrono::nanoseconds SHORTEST_INTERVAL = 16'666'667ns;
constexpr int DRAWING_SHARE = 40;
constexpr std::chrono::milliseconds FLASH_TIME = 150ms;
// A script's timed wait is waited in slices this long, so that the window
// still redraws and can be closed meanwhile.
constexpr std::chrono::milliseconds SCRIPT_SLICE = 20ms;

bool is_showing_driver(const char* driver) {
    return driver != nullptr && std::strcmp(driver, "dummy") != 0 &&
           std::strcmp(driver, "offscreen") != 0;
}

// SDL hands an X window's title to Xlib in the current locale, and in the C
// locale that programs start in, a title beyond ASCII (the dash, a picture's
// name) would be dropped. So the title is set in a UTF-8 locale, and the C
// locale comes back at once; where there is none, in ASCII.
void show_title(SDL_Window* window, const std::string& title) {
    std::string before = std::setlocale(LC_CTYPE, nullptr);
    if (std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr) {
        SDL_SetWindowTitle(window, title.c_str());
        std::setlocale(LC_CTYPE, before.c_str());
        return;
    }
    std::string ascii;
    for (char c : title) ascii += static_cast<unsigned char>(c) < 0x80 ? c : '?';
    SDL_SetWindowTitle(window, ascii.c_str());
}

// The window on SDL's video driver, following the machine as its observer.
class SdlWindow final : public Window {
    using Clock = std::chrono::steady_clock;

  public:
    SdlWindow(Machine& machine, SDL_Window* window, SDL_Renderer* renderer,
              Aspect screenshot_aspect, RecordingSwitch* recording);
    ~SdlWindow() override;
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    void take_keys_from(KeySource* script) override { script_ = script; }
    void set_title(const std::string& title) override { show_title(window_, title); }
    std::optional<uint8_t> typed_key() override;
    uint8_t wait_key() override;
    std::optional<uint8_t> wait_key_until(KeyDeadline deadline) override;
    void machine_ran() override;
    void present() override;
    bool closed() const override { return closed_; }
    void close() override;
    bool write_contents(const std::string& path, std::string& error) override;
    bool fullscreen() const override { return fullscreen_; }
    void set_fullscreen(bool on) override;
    std::string renderer_name() const override;
    std::chrono::nanoseconds drawing_time() const override { return drawing_time_; }
    uint64_t presents() const override { return presents_; }

  private:
    void show();
    std::optional<uint8_t> wait_for_key(std::optional<Clock::time_point> deadline);
    std::optional<uint8_t> key_ready();
    void take_events_until_key();
    void pump_events();
    void handle(const SDL_Event& event);
    void tell_host_key(HostKey key);
    void tell_dropped(const std::vector<std::string>& paths);
    void draw(bool with_flash);
    void save_screenshot();
    void swap_monitor();
    void ring();

    Machine& machine_;
    SDL_Window* window_;
    SDL_Renderer* renderer_;
    SDL_Texture* texture_ = nullptr;  // the 4:3 picture at zoom 1
    Aspect screenshot_aspect_;
    RecordingSwitch* recording_;
    KeySource* script_ = nullptr;
    std::deque<uint8_t> typed_;
    // Inside a wait for a key, the key the host input answered with; outside
    // one its answers are not kept.
    bool waiting_ = false;
    std::optional<uint8_t> answered_;
    bool dropping_ = false;  // between the start of a drop and its end
    std::string host_name_;  // this machine's, as file URIs name it
    bool shown_ = false;
    bool closed_ = false;
    bool needs_present_ = false;
    bool fullscreen_ = false;

    Clock::time_point next_present_{};
    Clock::time_point flash_until_{};
    bool flash_shown_ = false;  // the last redraw showed a bell's flash
    uint32_t bells_seen_ = 0;
    std::chrono::nanoseconds drawing_time_{0};
    std::chrono::nanoseconds typical_cost_{0};  // of one redraw, the first one aside
    uint64_t presents_ = 0;
    std::optional<Beeper> beeper_{std::in_place};  // closed before SDL is
};

}  // namespace

// ---- The window -----------------------------------------------------------------

extern "C" __attribute__((visibility("default"))) Window* z100_open_window(
    Machine& machine, const WindowOptions& options, std::string& error) {
    // Ctrl-C and SIGTERM end the program as they would without a window; the
    // host restores what needs restoring.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    bool started;
    {
        QuietStderr quiet;
        started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    }
    if (!started) {
        error = SDL_GetError();
        return nullptr;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!is_showing_driver(driver)) {
        error =
            std::string("SDL's ") + (driver ? driver : "unknown") + " video driver shows nothing";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }

    int zoom = options.zoom;
    if (zoom <= 0) {
        SDL_Rect usable;
        zoom = SDL_GetDisplayUsableBounds(0, &usable) == 0 ? default_zoom(usable.w, usable.h) : 1;
    }
    // Hidden until there is something to show: a run that ends before it sets
    // up the screen (a report, a file that cannot be opened) opens nothing.
    Uint32 flags = SDL_WINDOW_HIDDEN | (options.zoom > 0 ? 0 : SDL_WINDOW_RESIZABLE);
    SDL_Window* window = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          PICTURE_WIDTH * zoom, PICTURE_HEIGHT * zoom, flags);
    if (window == nullptr) {
        error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    // No vertical sync: a redraw must never hold the program up.
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
    if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (renderer == nullptr) {
        error = SDL_GetError();
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    // The title comes last: the renderer may have made the window anew, and
    // only set_title gives it in a form beyond ASCII.
    show_title(window, options.title);
    SDL_StartTextInput();
    // Files and folders dropped on the window, and text (file URIs) too.
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    SDL_EventState(SDL_DROPTEXT, SDL_ENABLE);
    SDL_EventState(SDL_DROPBEGIN, SDL_ENABLE);
    SDL_EventState(SDL_DROPCOMPLETE, SDL_ENABLE);
    return new SdlWindow(machine, window, renderer, options.screenshot_aspect, options.recording);
}

namespace {

SdlWindow::SdlWindow(Machine& machine, SDL_Window* window, SDL_Renderer* renderer,
                     Aspect screenshot_aspect, RecordingSwitch* recording)
    : machine_(machine),
      window_(window),
      renderer_(renderer),
      screenshot_aspect_(screenshot_aspect),
      recording_(recording),
      bells_seen_(machine.terminal().bells()) {
    machine_.add_observer(this);
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) == 0) host_name_ = name;
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                 PICTURE_WIDTH, PICTURE_HEIGHT);
    // Whole pixels, as the monitor's scan lines are: no blending between them.
    if (texture_ != nullptr) SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    // The renderer's first drawing sets it up (shaders, buffers) and costs
    // many times a later one: done here, before the program runs.
    draw(false);
    SDL_RenderPresent(renderer_);
}

SdlWindow::~SdlWindow() {
    machine_.remove_observer(this);
    beeper_.reset();
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
}

std::optional<uint8_t> SdlWindow::typed_key() {
    pump_events();
    if (script_ != nullptr) return script_->typed_key();
    if (closed_ || typed_.empty()) return std::nullopt;
    uint8_t key = typed_.front();
    typed_.pop_front();
    return key;
}

uint8_t SdlWindow::wait_key() {
    return *wait_for_key(std::nullopt);
}

std::optional<uint8_t> SdlWindow::wait_key_until(KeyDeadline deadline) {
    return wait_for_key(deadline);
}

std::optional<uint8_t> SdlWindow::wait_for_key(std::optional<Clock::time_point> deadline) {
    present();
    waiting_ = true;
    answered_.reset();
    struct EndOfWait {
        SdlWindow& window;
        ~EndOfWait() {
            window.waiting_ = false;
            window.answered_.reset();
        }
    } end_of_wait{*this};
    for (;;) {
        take_events_until_key();
        if (std::optional<uint8_t> key = key_ready()) return key;
        Clock::time_point now = Clock::now();
        bool flash_over = flash_shown_ && now >= flash_until_;
        if (needs_present_ || flash_over) present();
        if (script_ != nullptr) {
            if (!deadline) return script_->wait_key();
            if (now >= *deadline) return std::nullopt;
            if (std::optional<uint8_t> key =
                    script_->wait_key_until(std::min(*deadline, now + SCRIPT_SLICE)))
                return key;
            continue;
        }
        if (deadline && now >= *deadline) return std::nullopt;
        // Sleep until something happens, a bell's flash is to end, or the
        // deadline comes (rounded up: waking early would only sleep again).
        int timeout = -1;
        auto until = [&](Clock::time_point then) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(then - Clock::now());
            int ms = static_cast<int>(std::max<int64_t>(left.count(), 0));
            timeout = timeout < 0 ? ms : std::min(timeout, ms);
        };
        if (flash_shown_) until(flash_until_ + 1ms);
        if (deadline) until(*deadline);
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, timeout) == 1) handle(event);
    }
}

// The key the wait in progress gets now, if any: Escape once the window has
// been closed, the host input's answer, else the next key typed (a script's
// keys are the script's to give).
std::optional<uint8_t> SdlWindow::key_ready() {
    if (closed_) return KEY_ESCAPE;
    if (answered_) return answered_;
    if (script_ != nullptr || typed_.empty()) return std::nullopt;
    uint8_t key = typed_.front();
    typed_.pop_front();
    return key;
}

// Events are taken one at a time while a wait has no key, so that a key the
// wait returns leaves what came after it (a host key, a drop) to the next
// wait. All the paths of one drop are told in the same wait, though: told in
// turn over several waits, each would end the run of the one dropped before.
void SdlWindow::take_events_until_key() {
    auto has_key = [&] { return answered_ || (script_ == nullptr && !typed_.empty()); };
    SDL_Event event;
    while (!closed_ && (dropping_ || !has_key()) && SDL_PollEvent(&event) == 1) handle(event);
}

void SdlWindow::machine_ran() {
    if (closed_ || Clock::now() < next_present_) return;
    if (!shown_ && machine_.video_as_at_power_on()) return;
    pump_events();
    present();
}

void SdlWindow::show() {
    if (shown_ || closed_) return;
    shown_ = true;
    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);
}

void SdlWindow::pump_events() {
    SDL_Event event;
    while (SDL_PollEvent(&event) == 1) handle(event);
}

void SdlWindow::handle(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            close();
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                close();
            } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                       event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                       event.window.event == SDL_WINDOWEVENT_SHOWN ||
                       event.window.event == SDL_WINDOWEVENT_RESTORED) {
                needs_present_ = true;
            }
            break;
        case SDL_KEYDOWN: {
            WindowKey own = window_key(event.key.keysym.sym, event.key.keysym.mod);
            if (own != WindowKey::none) {
                // A key held down acts once.
                if (event.key.repeat != 0) break;
                if (own == WindowKey::swap_monitor) swap_monitor();
                if (own == WindowKey::toggle_fullscreen) set_fullscreen(!fullscreen_);
                if (own == WindowKey::save_screenshot) save_screenshot();
                if (own == WindowKey::toggle_recording && recording_ != nullptr)
                    recording_->toggle();
            } else if (std::optional<HostKey> host =
                           host_key_for_keycode(event.key.keysym.sym, event.key.keysym.mod)) {
                if (event.key.repeat == 0) tell_host_key(*host);
            } else if (std::optional<uint8_t> key = key_for_keycode(event.key.keysym.sym)) {
                if (!closed_ && script_ == nullptr) typed_.push_back(*key);
            }
            break;
        }
        case SDL_TEXTINPUT:
            if (!closed_ && script_ == nullptr) {
                for (uint8_t key : keys_for_text(event.text.text)) typed_.push_back(key);
            }
            break;
        case SDL_DROPBEGIN:
            dropping_ = true;
            break;
        case SDL_DROPCOMPLETE:
            dropping_ = false;
            break;
        case SDL_DROPFILE:
        case SDL_DROPTEXT: {
            // SDL gives a file as a path, but some drivers as a file URI;
            // text names files as a URI list.
            std::string dropped = event.drop.file != nullptr ? event.drop.file : "";
            SDL_free(event.drop.file);
            std::vector<std::string> paths;
            if (event.type == SDL_DROPTEXT) {
                paths = paths_from_drop_text(dropped, host_name_);
            } else if (std::optional<std::string> path = path_from_file_uri(dropped, host_name_)) {
                paths.push_back(*path);
            } else if (!dropped.empty()) {
                paths.push_back(dropped);
            }
            tell_dropped(paths);
            break;
        }
        default:
            break;
    }
}

void SdlWindow::tell_host_key(HostKey key) {
    if (closed_ || host_input() == nullptr) return;
    std::optional<uint8_t> answer = host_input()->host_key(key);
    if (!answer) return;
    // The run that these keys were typed for is ending: the next one must
    // not get them.
    typed_.clear();
    if (waiting_ && !answered_) answered_ = answer;
}

void SdlWindow::tell_dropped(const std::vector<std::string>& paths) {
    if (closed_ || host_input() == nullptr) return;
    for (const std::string& path : paths) {
        std::optional<uint8_t> answer = host_input()->dropped(path);
        if (!answer) continue;
        typed_.clear();
        if (waiting_ && !answered_) answered_ = answer;
    }
}

void SdlWindow::close() {
    if (closed_) return;
    closed_ = true;
    typed_.clear();
    SDL_HideWindow(window_);
}

void SdlWindow::present() {
    if (closed_) return;
    show();
    uint32_t bells = machine_.terminal().bells();
    if (bells != bells_seen_) {
        bells_seen_ = bells;
        ring();
    }
    Clock::time_point start = Clock::now();
    flash_shown_ = start < flash_until_;
    draw(flash_shown_);
    SDL_RenderPresent(renderer_);
    needs_present_ = false;

    Clock::time_point end = Clock::now();
    auto cost = std::chrono::duration_cast<std::chrono::nanoseconds>(end - start);
    drawing_time_ += cost;
    // The first redraw of the program's screen makes the texture for its
    // mode and says little about the others; from the second on, the pace
    // follows a running average of their cost.
    ++presents_;
    if (presents_ == 2) {
        typical_cost_ = cost;
    } else if (presents_ > 2) {
        typical_cost_ = (typical_cost_ * 3 + cost) / 4;
    }
    next_present_ = end + std::max(SHORTEST_INTERVAL, typical_cost_ * (DRAWING_SHARE - 1));
}

void SdlWindow::draw(bool with_flash) {
    Frame frame = four_by_three(machine_.frame());
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);

    void* texels = nullptr;
    int pitch = 0;
    if (frame.height > 0 && texture_ != nullptr &&
        SDL_LockTexture(texture_, nullptr, &texels, &pitch) == 0) {
        assert(frame.width == PICTURE_WIDTH && frame.height == PICTURE_HEIGHT);
        for (int y = 0; y < PICTURE_HEIGHT; ++y) {
            uint8_t* out = static_cast<uint8_t*>(texels) + static_cast<ptrdiff_t>(y) * pitch;
            const uint8_t* mix = &frame.pixels[static_cast<size_t>(y) * PICTURE_WIDTH];
            for (int x = 0; x < PICTURE_WIDTH; ++x) {
                std::memcpy(out, frame.palette[mix[x]].data(), 3);
                out += 3;
            }
        }
        SDL_UnlockTexture(texture_);
        Rect place = picture_rect(width, height);
        SDL_Rect target{place.x, place.y, place.w, place.h};
        SDL_RenderCopy(renderer_, texture_, nullptr, &target);
    }

    if (with_flash) {
        // The visible bell: an amber frame around the window's edge.
        int thickness = std::max(4, height / 60);
        SDL_SetRenderDrawColor(renderer_, 255, 176, 0, 255);
        SDL_Rect edges[4] = {{0, 0, width, thickness},
                             {0, height - thickness, width, thickness},
                             {0, 0, thickness, height},
                             {width - thickness, 0, thickness, height}};
        SDL_RenderFillRects(renderer_, edges, 4);
    }
}

bool SdlWindow::write_contents(const std::string& path, std::string& error) {
    show();
    draw(false);
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    bool read =
        SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB24, rgb.data(), width * 3) == 0;
    if (!closed_) SDL_RenderPresent(renderer_);
    if (!read) {
        error = SDL_GetError();
        return false;
    }
    return write_rgb_png(path, static_cast<uint32_t>(width), static_cast<uint32_t>(height), rgb,
                         error);
}

std::string SdlWindow::renderer_name() const {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer_, &info) != 0 || info.name == nullptr) return "unknown";
    return info.name;
}

void SdlWindow::save_screenshot() {
    std::string saved, error;
    if (save_numbered_screenshot(".", machine_.frame(), saved, error, screenshot_aspect_)) {
        std::fprintf(stderr, "z100: saved the screen as %s\n", saved.c_str());
    } else {
        std::fprintf(stderr, "z100: cannot save the screen: %s\n", error.c_str());
    }
}

void SdlWindow::swap_monitor() {
    Monitor now = machine_.monitor() == Monitor::colour ? Monitor::mono : Monitor::colour;
    machine_.set_monitor(now);
    needs_present_ = true;
    std::fprintf(stderr, "z100: the monitor is now %s\n",
                 now == Monitor::colour ? "colour" : "monochrome");
}

void SdlWindow::set_fullscreen(bool on) {
    if (on == fullscreen_ || closed_) return;
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        std::fprintf(stderr, "z100: cannot switch to %s: %s\n",
                     on ? "the whole screen" : "a window", SDL_GetError());
        return;
    }
    fullscreen_ = on;
    needs_present_ = true;
}

void SdlWindow::ring() {
    flash_until_ = Clock::now() + FLASH_TIME;
    beeper_->beep();
}

}  // namespace

}  // namespace z100

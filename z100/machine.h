// The emulated Z-100 as a program running on it sees it: console output and
// input (the MS-DOS console services over the terminal and keyboard), the I/O
// ports of the video hardware, and stores into the video planes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "z100/crtc6845.h"
#include "z100/keyboard.h"
#include "z100/pace.h"
#include "z100/terminal.h"
#include "z100/trace.h"
#include "z100/video.h"

namespace z100 {

constexpr uint8_t PORT_VIDEO_CONTROL_FIRST = 0xD8;  // D8h to DBh
constexpr uint8_t PORT_VIDEO_CONTROL_LAST = 0xDB;
constexpr uint8_t PORT_CRTC_INDEX = 0xDC;
constexpr uint8_t PORT_CRTC_DATA = 0xDD;
constexpr uint8_t PORT_STATUS = 0xE0;
constexpr uint8_t STATUS_RETRACE = 0x10;  // bit 4 of port E0h
// Bit 4 of the status port changes after this many reads of it, so a program
// waiting for it to change always sees it do so.
constexpr uint32_t STATUS_READS_PER_PHASE = 4;

constexpr uint32_t DEFAULT_MEMORY_BYTES = 655360;

// Something outside the machine that follows it as it runs, such as a window
// showing the screen or a recording of it. It is told after every
// OBSERVE_PERIOD operations of the program rather than on each one, so it can
// keep up at its own pace (a clock check, now and then a redraw) at almost no
// cost to the program, and whenever the program asks for a key.
class Observer {
  public:
    virtual ~Observer() = default;
    virtual void machine_ran() = 0;
    // The program is about to read a key (and to wait for one if none is there).
    virtual void key_wanted() {}
    // The program has written an I/O port: programs draw in steps between
    // port writes, so the screen is seldom caught in the middle of one here.
    virtual void port_written() {}
    // The terminal has shown ch as text (see Terminal::put).
    virtual void text_shown(uint8_t ch) { static_cast<void>(ch); }
};
constexpr uint32_t OBSERVE_PERIOD = 256;
constexpr size_t MOST_OBSERVERS = 8;

struct MachineConfig {
    // The answer to the configuration query: ESC i E, then these two.
    uint8_t display_digit = '0';
    uint8_t class_letter = 'B';
    // Memory left to the program for its far heap.
    uint32_t memory_bytes = DEFAULT_MEMORY_BYTES;
    Monitor monitor = Monitor::colour;
};

class Machine {
  public:
    // The machine's clock keeps to `host` when paced (tests give their own).
    explicit Machine(const MachineConfig& config = {}, HostTime& host = steady_host_time());
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // ---- What the program does -------------------------------------------
    void console_put_char(uint8_t ch);           // MS-DOS character output
    std::optional<uint8_t> console_poll_char();  // a waiting character, without waiting
    uint8_t console_get_char();                  // waits for the next character, no echo
    void port_out(uint8_t port, uint8_t value);
    uint8_t port_in(uint8_t port);
    void plane_write(uint16_t segment, uint16_t offset, uint8_t value);
    // count bytes stored from offset on, as count plane_writes at offset,
    // offset + 1 ... (16-bit): the same stores, counted alike.
    void plane_write_line(uint16_t segment, uint16_t offset, const uint8_t* bytes, uint16_t count);
    // The program's standard output, which on the Z-100 is the console too. Not
    // traced: the trace shows the console and port operations.
    void standard_output(const char* data, size_t length);

    // Switched off and on again: the 6845, the video control ports, the
    // planes, the keyboard's queue, the terminal's state, the counts and the
    // clock as at power-on. What is plugged in stays: the monitor, the
    // keyboard's source, the observers and the trace. The terminal's counters
    // of what it did keep growing, so a viewer can still tell what is new.
    void power_on();

    // ---- The machine's parts --------------------------------------------
    const MachineConfig& config() const { return config_; }
    const Crtc6845& crtc() const { return crtc_; }
    Keyboard& keyboard() { return keyboard_; }
    const Terminal& terminal() const { return terminal_; }
    const Planes& planes() const { return planes_; }
    uint8_t video_control(uint8_t port) const;               // D8h to DBh: the last value written
    uint32_t stray_writes() const { return stray_writes_; }  // stores outside the planes

    DisplaySetup display_setup() const;
    // The monitor plugged into the colour hardware, which can be swapped while
    // the machine runs; the program cannot tell (the configuration reply names
    // the display hardware, not the monitor). It starts as the config says.
    Monitor monitor() const { return monitor_; }
    void set_monitor(Monitor monitor) { monitor_ = monitor; }
    // The 6845 and the video control ports still as at power-on: the program
    // has not set up the screen (yet).
    bool video_as_at_power_on() const;
    Frame frame() const { return render_frame(crtc_.registers(), planes_, display_setup()); }

    // nullptr stops recording.
    void set_trace(TraceSink* sink) { trace_ = sink; }
    // Observers are told in the order they were added; at most MOST_OBSERVERS.
    void add_observer(Observer* observer);
    void remove_observer(Observer* observer);

    // ---- Time -------------------------------------------------------------
    // Stores into the video planes since power-on: paced, the machine's time.
    uint64_t plane_stores() const { return plane_stores_; }
    // Writes that can change what the monitor shows (plane stores, the 6845's
    // registers, the video control ports): when the count has not moved, the
    // screen has not changed.
    uint64_t screen_writes() const { return plane_stores_ + register_writes_; }
    // Paced, each plane store takes this many seconds (see PaceClock).
    void set_store_period(double seconds) { clock_.set_store_period(seconds, plane_stores_); }
    void set_paced(bool paced) { clock_.set_paced(paced, plane_stores_); }
    const PaceClock& clock() const { return clock_; }
    Nanoseconds run_time() const { return clock_.run_time(plane_stores_); }

  private:
    void record(TraceEvent::Kind kind, uint8_t port, uint8_t value) {
        if (trace_) trace_->record(TraceEvent{kind, port, value});
    }
    void count_operation() {
        if (++operations_ == OBSERVE_PERIOD) period_passed();
    }
    void period_passed();
    // The terminal takes ch; the observers hear of the text it shows.
    void to_terminal(uint8_t ch);

    MachineConfig config_;
    Crtc6845 crtc_;
    std::array<uint8_t, 4> video_control_{};
    uint32_t status_reads_ = 0;
    Planes planes_;
    Keyboard keyboard_;
    Terminal terminal_;
    uint32_t stray_writes_ = 0;
    Monitor monitor_;
    TraceSink* trace_ = nullptr;
    std::array<Observer*, MOST_OBSERVERS> observers_{};
    size_t observer_count_ = 0;
    uint32_t operations_ = 0;
    uint64_t plane_stores_ = 0;
    uint64_t register_writes_ = 0;
    PaceClock clock_;
};

}  // namespace z100

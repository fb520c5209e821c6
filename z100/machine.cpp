/*
 * Carries out the program's console, port and plane operations on the machine's parts. Console
 * output, port accesses and plane stores are counted, and at each OBSERVE_PERIOD period_passed
 * lets the clock sleep, then tells the observers. That happens inside the program's own call, so a
 * sleep or a slow observer holds the program up. Between operations the count stays below
 * OBSERVE_PERIOD, which plane_write_line relies on to make progress.
 */
#include "z100/machine.h"

#include <algorithm>
#include <cassert>

namespace z100 {

Machine::Machine(const MachineConfig& config, HostTime& host)
    : config_(config),
      terminal_(keyboard_, config.display_digit, config.class_letter),
      monitor_(config.monitor),
      clock_(host) {}

void Machine::power_on() {
    crtc_.power_on();
    video_control_ = {};
    status_reads_ = 0;
    planes_ = Planes{};
    keyboard_.power_on();
    terminal_.power_on();
    stray_writes_ = 0;
    operations_ = 0;
    plane_stores_ = 0;
    register_writes_ = 0;
    // This sets the clock's base count to 0, so it belongs with the reset of plane_stores_: its
    // unsigned difference of the two would otherwise wrap or include old stores.
    clock_.restart();
}

void Machine::console_put_char(uint8_t ch) {
    record(TraceEvent::putc, 0, ch);
    to_terminal(ch);
    count_operation();
}

std::optional<uint8_t> Machine::console_poll_char() {
    std::optional<uint8_t> key = keyboard_.poll();
    if (key) {
        record(TraceEvent::poll, 0, *key);
    } else {
        record(TraceEvent::poll_none, 0, 0);
    }
    return key;
}

uint8_t Machine::console_get_char() {
    // Before the wait, so an observer can show or record the screen as it stays while the user
    // thinks.
    for (size_t i = 0; i < observer_count_; ++i) observers_[i]->key_wanted();
    uint8_t key = keyboard_.wait();
    clock_.waited(plane_stores_);
    record(TraceEvent::getc, 0, key);
    return key;
}

void Machine::to_terminal(uint8_t ch) {
    if (!terminal_.put(ch)) return;
    for (size_t i = 0; i < observer_count_; ++i) observers_[i]->text_shown(ch);
}

// A null observer is ignored, and so is one too many when asserts are compiled out. One added
// twice is told twice, and a single remove_observer drops both entries.
void Machine::add_observer(Observer* observer) {
    assert(observer_count_ < MOST_OBSERVERS);
    if (observer == nullptr || observer_count_ == MOST_OBSERVERS) return;
    observers_[observer_count_++] = observer;
}

void Machine::remove_observer(Observer* observer) {
    Observer** end = observers_.data() + observer_count_;
    Observer** kept = std::remove(observers_.data(), end, observer);
    observer_count_ = static_cast<size_t>(kept - observers_.data());
}

void Machine::period_passed() {
    operations_ = 0;
    clock_.keep_pace(plane_stores_);
    for (size_t i = 0; i < observer_count_; ++i) observers_[i]->machine_ran();
}

void Machine::port_out(uint8_t port, uint8_t value) {
    record(TraceEvent::out, port, value);
    count_operation();
    if (port >= PORT_VIDEO_CONTROL_FIRST && port <= PORT_VIDEO_CONTROL_LAST) {
        video_control_[port - PORT_VIDEO_CONTROL_FIRST] = value;
        ++register_writes_;
    } else if (port == PORT_CRTC_INDEX) {
        // Choosing a register leaves the picture as it was, so register_writes_ does not move.
        crtc_.select(value);
    } else if (port == PORT_CRTC_DATA) {
        crtc_.write(value);
        ++register_writes_;
    }
    // After the write, so observers see the new register values; ports that nothing here handles
    // are reported too.
    for (size_t i = 0; i < observer_count_; ++i) observers_[i]->port_written();
}

uint8_t Machine::port_in(uint8_t port) {
    uint8_t value = 0xFF;  // nothing answers: the bus floats high
    if (port >= PORT_VIDEO_CONTROL_FIRST && port <= PORT_VIDEO_CONTROL_LAST) {
        value = video_control_[port - PORT_VIDEO_CONTROL_FIRST];
    } else if (port == PORT_CRTC_INDEX) {
        value = 0;  // the index register cannot be read
    } else if (port == PORT_CRTC_DATA) {
        value = crtc_.read();
    } else if (port == PORT_STATUS) {
        // Reads 0 to 3 give 0, reads 4 to 7 give STATUS_RETRACE, reads 8 to 11 give 0 again.
        bool retrace = (status_reads_ / STATUS_READS_PER_PHASE) % 2 == 1;
        ++status_reads_;
        value = retrace ? STATUS_RETRACE : 0;
    }
    record(TraceEvent::in, port, value);
    count_operation();
    return value;
}

void Machine::plane_write(uint16_t segment, uint16_t offset, uint8_t value) {
    // The 20-bit address the processor forms, wrapping at 1 MiB.
    uint32_t address = ((static_cast<uint32_t>(segment) << 4) + offset) & 0xFFFFF;
    // With 64 KiB planes, address E1234h splits into window E0000h and byte 1234h.
    uint32_t window = address & ~(PLANE_BYTES - 1);
    uint16_t at = static_cast<uint16_t>(address & (PLANE_BYTES - 1));
    if (window == GREEN_PLANE_BASE) {
        planes_.bytes[GREEN][at] = value;
    } else if (window == RED_PLANE_BASE) {
        planes_.bytes[RED][at] = value;
    } else if (window == BLUE_PLANE_BASE) {
        planes_.bytes[BLUE][at] = value;
    } else {
        ++stray_writes_;
    }
    ++plane_stores_;
    count_operation();
}

void Machine::plane_write_line(uint16_t segment, uint16_t offset, const uint8_t* bytes,
                               uint16_t count) {
    while (count > 0) {
        // The bytes up to the end of the observers' period, of the offset's
        // 16 bits and of the 64 KiB window (so of the 1 MiB too) go at once.
        const uint32_t address = ((static_cast<uint32_t>(segment) << 4) + offset) & 0xFFFFF;
        const uint32_t window = address & ~(PLANE_BYTES - 1);
        const uint32_t at = address & (PLANE_BYTES - 1);
        // From E000h:FFF0h with count 600 and operations_ 200, the limits are 600, 56, 16 and 16,
        // so 16 bytes go first. The offset then wraps to 0 and the next run is 40, which ends the
        // period. No limit is ever 0, so each pass stores something.
        const uint32_t run = std::min(
            {uint32_t{count}, OBSERVE_PERIOD - operations_, 0x10000u - offset, PLANE_BYTES - at});
        uint8_t* plane = window == GREEN_PLANE_BASE  ? planes_.bytes[GREEN].data()
                         : window == RED_PLANE_BASE  ? planes_.bytes[RED].data()
                         : window == BLUE_PLANE_BASE ? planes_.bytes[BLUE].data()
                                                     : nullptr;
        if (plane != nullptr) {
            std::copy(bytes, bytes + run, plane + at);
        } else {
            stray_writes_ += run;
        }
        bytes += run;
        offset = static_cast<uint16_t>(offset + run);
        count = static_cast<uint16_t>(count - run);
        plane_stores_ += run;
        // count_operation for each of them: the period ends, if at all, with the last.
        operations_ += run;
        // The bytes and counts are in place by now, so observers find what single plane_writes
        // would have left.
        if (operations_ == OBSERVE_PERIOD) period_passed();
    }
}

void Machine::standard_output(const char* data, size_t length) {
    for (size_t i = 0; i < length; ++i) to_terminal(static_cast<uint8_t>(data[i]));
    // The whole block counts as one operation, whatever its length.
    count_operation();
}

uint8_t Machine::video_control(uint8_t port) const {
    if (port < PORT_VIDEO_CONTROL_FIRST || port > PORT_VIDEO_CONTROL_LAST) return 0;
    return video_control_[port - PORT_VIDEO_CONTROL_FIRST];
}

bool Machine::video_as_at_power_on() const {
    // Compares values, not whether writes took place: a program that puts the power-on values back
    // makes this true again.
    if (crtc_.registers() != CRTC_POWER_ON) return false;
    for (uint8_t value : video_control_) {
        if (value != 0) return false;
    }
    return true;
}

DisplaySetup Machine::display_setup() const {
    // Uses monitor_, not config_.monitor, so a swapped monitor shows in the next frame.
    return DisplaySetup{monitor_, config_.display_digit == '1'};
}

}  // namespace z100

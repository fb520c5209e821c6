// The machine's own clock. Unpaced, the machine runs as fast as the host does
// and its time is the host's. Paced, every store into the video planes takes
// a fixed share of a second: the machine's time is counted in plane stores,
// and the machine sleeps whenever it gets ahead of the host, so that what it
// draws appears at that rate and the host's clock, which the program reads,
// shows the stretched time. A wait for a key takes as long as it takes on the
// host: afterwards the machine's time catches up with the host's.
#pragma once

#include <chrono>
#include <cstdint>

namespace z100 {

using Nanoseconds = std::chrono::nanoseconds;

// The host's time as the clock reads it and sleeps on it; tests give their own.
class HostTime {
  public:
    virtual ~HostTime() = default;
    virtual Nanoseconds now() = 0;  // from any fixed point, never going back
    virtual void sleep_for(Nanoseconds duration) = 0;
};
HostTime& steady_host_time();

// Sleeps shorter than this are saved up: the machine may run this far ahead.
constexpr Nanoseconds SHORTEST_SLEEP = std::chrono::milliseconds(1);

class PaceClock {
  public:
    explicit PaceClock(HostTime& host = steady_host_time());
    // As new: unpaced, its time starting now.
    void restart();

    // Seconds a plane store takes while paced (0: none). Each function takes
    // the number of plane stores so far, which is the machine's time while paced.
    void set_store_period(double seconds, uint64_t stores);
    double store_period() const { return store_period_ns_ * 1e-9; }
    void set_paced(bool paced, uint64_t stores);
    bool paced() const { return paced_; }

    // The machine's time since it was started.
    Nanoseconds run_time(uint64_t stores) const;
    // Paced: sleeps while the machine's time is ahead of the host's.
    void keep_pace(uint64_t stores);
    // After a wait (for a key): the time the host spent waiting counts.
    void waited(uint64_t stores);

  private:
    Nanoseconds host_elapsed() const { return host_.now() - start_; }
    void rebase(uint64_t stores);

    HostTime& host_;
    Nanoseconds start_;
    // The time at the last change of rate or catch-up, and the stores then.
    Nanoseconds base_time_{0};
    uint64_t base_stores_ = 0;
    double store_period_ns_ = 0;
    bool paced_ = false;
};

}  // namespace z100

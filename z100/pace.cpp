/*
 * Keeps the machine's time as a base plus the stores made since at the current rate, or follows
 * the host when unpaced. Changing the rate or mode, or a paced wait, moves the base. Store counts
 * must not fall between restarts, as their difference is unsigned.
 */
#include "z100/pace.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace z100 {

namespace {

class SteadyHostTime final : public HostTime {
  public:
    Nanoseconds now() override {
        return std::chrono::duration_cast<Nanoseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }
    void sleep_for(Nanoseconds duration) override { std::this_thread::sleep_for(duration); }
};

}  // namespace

HostTime& steady_host_time() {
    static SteadyHostTime host;
    return host;
}

PaceClock::PaceClock(HostTime& host) : host_(host), start_(host.now()) {}

void PaceClock::restart() {
    start_ = host_.now();
    base_time_ = Nanoseconds{0};
    base_stores_ = 0;
    store_period_ns_ = 0;
    paced_ = false;
}

Nanoseconds PaceClock::run_time(uint64_t stores) const {
    // If pacing ends with the machine ahead, time stands still until the host catches up, rather
    // than going back.
    if (!paced_) return std::max(base_time_, host_elapsed());
    double stretch = static_cast<double>(stores - base_stores_) * store_period_ns_;
    return base_time_ + Nanoseconds(std::llround(stretch));
}

void PaceClock::rebase(uint64_t stores) {
    // Uses the old rate, mode and base_stores_, so it must come before any of them changes.
    base_time_ = run_time(stores);
    base_stores_ = stores;
}

void PaceClock::set_store_period(double seconds, uint64_t stores) {
    rebase(stores);
    store_period_ns_ = seconds > 0 ? seconds * 1e9 : 0;
}

void PaceClock::set_paced(bool paced, uint64_t stores) {
    rebase(stores);
    paced_ = paced;
}

void PaceClock::keep_pace(uint64_t stores) {
    if (!paced_) return;
    Nanoseconds ahead = run_time(stores) - host_elapsed();
    // A lead of 0.4 ms is left to grow; one of 1.2 ms is slept off whole.
    if (ahead >= SHORTEST_SLEEP) host_.sleep_for(ahead);
}

void PaceClock::waited(uint64_t stores) {
    if (!paced_) return;
    base_time_ = std::max(run_time(stores), host_elapsed());
    base_stores_ = stores;
}

}  // namespace z100

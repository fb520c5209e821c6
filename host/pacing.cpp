/*
 * Reads a pace in seconds and spreads that time over the plane stores of one picture: the observer
 * waits for the first port write that finds the screen's lines set, divides the seconds by the
 * stores and gives the machine the result, once.
 */
#include "host/pacing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "display/patterns.h"
#include "display/row_display.h"
#include "display/video_mode.h"
#include "gif/stream.h"

namespace host {

bool parse_pace(const std::string& text, double& seconds) {
    if (text.empty() || text.size() > 16) return false;
    for (char c : text) {
        // strtod alone would also take signs, exponents, hex and leading blanks; 1.2.3 passes here
        // but fails the end check below.
        if ((c < '0' || c > '9') && c != '.') return false;
    }
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(value)) return false;
    if (value < LEAST_PACE || value > MOST_PACE) return false;
    seconds = value;
    return true;
}

uint32_t build_up_stores() {
    const uint16_t height = plax::screen_descriptor.height;
    const uint16_t lines = plax::screen_info.lines;
    // Nothing is drawn beyond the screen's last line.
    uint32_t drawn = plax::rows_doubled(height, lines) ? 2u * height : std::min(height, lines);
    uint32_t planes = plax::plane_count == 1 ? 1 : 3;
    // Each screen line is SCREEN_LINE_PIXELS / 8 bytes a plane.
    return drawn * (plax::SCREEN_LINE_PIXELS / 8) * planes;
}

PaceSetter::PaceSetter(z100::Machine& machine, double seconds)
    : machine_(machine), seconds_(seconds) {
    machine_.add_observer(this);
}

PaceSetter::~PaceSetter() {
    machine_.remove_observer(this);
}

void PaceSetter::port_written() {
    if (set_ || plax::screen_info.lines == 0) return;
    set_ = true;
    uint32_t stores = build_up_stores();
    // With 200 lines drawn in three planes, 200 x 80 x 3 = 48000 stores, so 3 seconds give 62.5
    // microseconds a store.
    if (stores > 0) machine_.set_store_period(seconds_ / stores);
}

}  // namespace host

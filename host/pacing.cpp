/*
 * Checks the text of a pace and, at the first port write that finds a screen set up, turns the
 * wanted seconds into the machine's store period.
 */
#include "host/pacing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "display/row_display.h"

namespace host {

bool parse_pace(const std::string& text, double& seconds) {
    if (text.empty() || text.size() > 16) return false;
    for (char c : text) {
        if ((c < '0' || c > '9') && c != '.') return false;
    }
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    // "1.2.3" passes the character check, but strtod stops after "1.2", so the end test refuses
    // it.
    if (end != text.c_str() + text.size() || !std::isfinite(value)) return false;
    if (value < LEAST_PACE || value > MOST_PACE) return false;
    seconds = value;
    return true;
}

PaceSetter::PaceSetter(z100::Machine& machine, double seconds)
    : machine_(machine), seconds_(seconds) {
    machine_.add_observer(this);
}

PaceSetter::~PaceSetter() {
    machine_.remove_observer(this);
}

void PaceSetter::port_written() {
    if (set_) return;
    // None until the screen is set up (a screen of no lines draws nothing).
    uint32_t stores = plax::build_up_plane_stores();
    if (stores == 0) return;
    set_ = true;
    // Seconds for each store: 3 seconds over 60000 stores gives 0.00005.
    machine_.set_store_period(seconds_ / stores);
}

}  // namespace host

// A paced run: PLAX's build-up of the picture on the screen stretched to a
// chosen number of seconds. Once PLAX has set up the screen, the host asks the
// display how many plane stores one whole build-up takes
// (build_up_plane_stores) and sets the machine's rate of plane stores from it, so the stretch is
// spread evenly over what is drawn: a file cut short ends sooner, extra images take longer, and a
// redraw takes as long as the first build-up. PLAX itself is not touched: the machine sleeps as it
// draws, so the host's clock, which PLAX reads, shows the stretched time.
#pragma once

#include <cstdint>
#include <string>

#include "z100/machine.h"

namespace host {

constexpr double LEAST_PACE = 0.1;  // --pace SECONDS, 0.1 to 3600
constexpr double MOST_PACE = 3600;
constexpr double RECORDING_PACE = 3;  // a recording without --pace

// False for anything but a number of seconds from LEAST_PACE to MOST_PACE.
bool parse_pace(const std::string& text, double& seconds);

// Sets the machine's rate of plane stores as PLAX starts to draw (PLAX writes
// a video port before every line, its screen set up by then); whether the
// machine is paced is decided apart from it (a recording paces it too).
class PaceSetter final : public z100::Observer {
  public:
    PaceSetter(z100::Machine& machine, double seconds);
    ~PaceSetter() override;
    PaceSetter(const PaceSetter&) = delete;
    PaceSetter& operator=(const PaceSetter&) = delete;

    void machine_ran() override {}
    void port_written() override;

  private:
    z100::Machine& machine_;
    double seconds_;
    bool set_ = false;
};

}  // namespace host

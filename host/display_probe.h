// Why a window could not be opened, in words a user can act on: which display
// was tried, and what answered there.
#pragma once

#include <string>

namespace host {

// The display named by the environment ($DISPLAY, else $WAYLAND_DISPLAY, else
// $SDL_VIDEODRIVER) and why no window opened on it: `reason` is what SDL said;
// where that says little (an X display with no server behind it), what the
// display's socket tells is said instead.
std::string why_no_display(const std::string& reason);

}  // namespace host

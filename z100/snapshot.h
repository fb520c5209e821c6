// Files that show what the machine holds at a moment: a screenshot of what the
// monitor shows (PNG) and the raw contents of the three planes.
#pragma once

#include <string>

#include "z100/video.h"

namespace z100 {

// False, with a reason, when the file cannot be written.
bool write_screenshot(const std::string& path, const Frame& frame, std::string& error);

// The same for a file that must not exist yet, created exclusively so that
// nothing is ever overwritten: false with `exists` set when it is there
// already; a file that could not be finished is removed.
bool write_new_screenshot(const std::string& path, const Frame& frame, bool& exists,
                          std::string& error);

// 3 x 65536 bytes: the green plane, then red, then blue.
bool write_planes(const std::string& path, const Planes& planes, std::string& error);

}  // namespace z100

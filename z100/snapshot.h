// Files that show what the machine holds at a moment: a screenshot of what the
// monitor shows (PNG) and the raw contents of the three planes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "z100/layout.h"
#include "z100/machine.h"
#include "z100/video.h"

namespace z100 {

// Screenshots are indexed PNGs of the frame's eight colours, written for
// speed rather than size. False, with a reason, when the file cannot be
// written.
// `aspect` lays the screen out as its own pixels or as the 4:3 picture.
bool write_screenshot(const std::string& path, const Frame& frame, std::string& error,
                      Aspect aspect = Aspect::native);
// The same for what the machine's monitor shows now, each line rendered from
// the planes as the PNG takes it: a process's first touch of a page of memory
// is dear, and a whole frame is 75 of them.
bool write_screenshot(const std::string& path, const Machine& machine, std::string& error,
                      Aspect aspect = Aspect::native);

// The same for a file that must not exist yet, created exclusively so that
// nothing is ever overwritten: false with `exists` set when it is there
// already; a file that could not be finished is removed.
bool write_new_screenshot(const std::string& path, const Frame& frame, bool& exists,
                          std::string& error, Aspect aspect = Aspect::native);

// Saves `frame` in `directory` as z100-screen-NNN.png, taking the first number
// whose file does not exist (created exclusively, never overwriting one).
// True with the file's path in `saved`, or false with a reason.
bool save_numbered_screenshot(const std::string& directory, const Frame& frame, std::string& saved,
                              std::string& error, Aspect aspect = Aspect::native);

// Any RGB picture (three bytes a pixel, row after row) as a PNG, such as what a
// window's drawing area holds.
bool write_rgb_png(const std::string& path, uint32_t width, uint32_t height,
                   const std::vector<uint8_t>& rgb, std::string& error);

// 3 x 65536 bytes: the green plane, then red, then blue.
bool write_planes(const std::string& path, const Planes& planes, std::string& error);

}  // namespace z100

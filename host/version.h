// The project's version, and the git commit the programs were built from.
#pragma once

namespace host {

extern const char PLAX_PROJECT_VERSION[];  // CMake's project(VERSION)
extern const char PLAX_GIT_COMMIT[];       // empty when not built from a git clone

}  // namespace host

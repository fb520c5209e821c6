// The z100 and plax programs: their command lines, their help and version,
// and the run.
#pragma once

#include "host/options.h"
#include "host/session.h"

namespace host {

int z100_main(int argc, char** argv);
int plax_main(int argc, char** argv);

}  // namespace host

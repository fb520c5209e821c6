// Stand-in until the viewing loop lands.
#include "app/command_loop.h"

namespace plax {

void command_loop() {}

}  // namespace plax

// The viewing key loop after decoding.
#pragma once

namespace plax {

void command_loop();

}  // namespace plax

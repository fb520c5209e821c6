// The viewing key loop after decoding, and the redraw it asks for.
#pragma once

namespace plax {

// Shows every stored row again with the current patterns, where decoding put it.
void redraw_picture();

void command_loop();

}  // namespace plax

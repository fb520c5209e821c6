// Stand-in until row display lands.
#include "display/row_display.h"

namespace plax {

void show_row(const uint8_t*, uint16_t, uint16_t) {}
void redraw_picture() {}

}  // namespace plax

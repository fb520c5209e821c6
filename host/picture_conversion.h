// A picture of another kind turned into the GIF that PLAX reads, as its run
// starts: said once on stderr, kept where --keep-converted asks.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/options.h"
#include "host/picture_list.h"

namespace host {

// The GIF made of a picture of another kind; none after the stderr line that
// says why it cannot be made.
std::shared_ptr<const std::vector<uint8_t>> converted_gif(const Picture& picture,
                                                          const LaunchOptions& options);

}  // namespace host

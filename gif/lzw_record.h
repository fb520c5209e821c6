// The LZW decoder's record as its writers see it: gif/lzw.cpp and the fast
// path (gif/lzw_fast.cpp) only. Everyone else reads lzw_decoder.
#pragma once

#include "gif/lzw.h"

namespace plax {

extern LzwDecoder lzw_decoder_record;

}  // namespace plax

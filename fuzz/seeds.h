// The fuzzer's seeds of the project's own: fixtures made with the GIF writer
// (small and large pictures, interlaced, local tables, several images,
// extensions, images beyond the screen, odd LZW streams), each under several
// command lines, machines and heap sizes. The regression tests run them too.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_case.h"

namespace plax_fuzz {

using Picture = std::pair<std::string, std::vector<uint8_t>>;
std::vector<Picture> fixtures();
std::vector<std::pair<std::string, Header>> headers();

struct Seed {
    std::string name;
    std::vector<uint8_t> input;
};
std::vector<Seed> fixture_seeds();  // every fixture under every header

}  // namespace plax_fuzz

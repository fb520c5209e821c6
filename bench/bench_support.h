// What the decoding benchmarks share: the workloads (the real corpus and the
// project's own large pictures), where each file's images and sub-blocks lie,
// a file system and a machine in memory, and PLAX set up below its parser.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/gif_layout.h"

namespace bench {

// A picture to decode. The project's own are made on first use, so that a run
// of a few benchmarks does not wait for all of them.
class Workload {
  public:
    Workload(std::string name, std::function<std::vector<uint8_t>()> make)
        : name(std::move(name)), make_(std::move(make)) {}
    const std::vector<uint8_t>& bytes() const {
        if (!bytes_) bytes_ = make_();
        return *bytes_;
    }

    std::string name;  // the file's name, or the fixture's

  private:
    std::function<std::vector<uint8_t>()> make_;
    mutable std::optional<std::vector<uint8_t>> bytes_;
};

// Every file of the corpus's real/ folder (none when it is missing), then the
// fixtures made with the project's GIF writer.
std::vector<Workload> workloads(const std::string& corpus_dir);

using test_support::GifLayout;
using test_support::ImageLayout;
using test_support::read_layout;

// Pixels that a run on a screen of `lines` lines decodes of this image: all of
// an interlaced one, the rows above the screen's bottom of one that is not.
uint64_t decoded_pixels(const ImageLayout& image, uint16_t lines);

// PLAX's decoder fed one image's sub-blocks as the parser feeds them, from a
// copy of the file with the input buffer's two spare bytes in front.
class SubBlockFeeder {
  public:
    SubBlockFeeder(const std::vector<uint8_t>& bytes, const ImageLayout& image);
    // begin_image_rows, lzw_init, every sub-block the parser would decode,
    // end_image_rows. Leaves the copy as it found it.
    void decode();

  private:
    const std::vector<uint8_t>& file_;
    const ImageLayout& image_;
    std::vector<uint8_t> buffer_;
};

// Runs `argv` to its end, its output to /dev/null, with extra_env before the
// environment; the wall time it took, or a negative time when it did not exit
// with 0.
double run_process(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env);

}  // namespace bench

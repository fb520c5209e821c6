// Shared helpers for the tests: the corpus, scratch directories, files and
// running the built programs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/run.h"

namespace test_support {

// The shared corpus folder (real/, malformed/, golden/).
std::string corpus_dir();
bool corpus_available();
// Sorted paths of the .gif files in corpus/<folder>.
std::vector<std::string> corpus_files(const std::string& folder);
// corpus_files, or one placeholder when the corpus is missing, so that a suite
// over them still has a test, which SKIP_WITHOUT_CORPUS then skips.
std::vector<std::string> corpus_params(const std::string& folder);
// A test name from a corpus file's name: '_' for all but letters and digits.
std::string corpus_test_name(const std::string& path);
// The picture at `path` as PLAX, run in `dir`, is given it: relative, since a
// first argument that begins with a slash is taken for a switch, and without
// ".gif", which PLAX appends itself.
std::string plax_name(const std::string& path, const std::string& dir);

// The line every run of PLAX ends with.
inline const std::string BANNER = std::string(plax::BANNER) + "\n";

// Standard output with the decoding time blanked: it may tick over a second
// between two runs of the same picture; nothing else may differ.
std::string without_decoding_time(const std::string& out);

// Skips the current test with a clear message when the corpus is missing.
#define SKIP_WITHOUT_CORPUS()                                                    \
    do {                                                                         \
        if (!test_support::corpus_available())                                   \
            GTEST_SKIP() << "corpus not found at " << test_support::corpus_dir() \
                         << " (the shared folder belongs beside the project)";   \
    } while (0)

// A fresh directory that becomes the working directory for the object's life,
// so raster.tmp of one test never meets another's. Removed with its contents.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
    std::string previous_;
};

std::vector<uint8_t> read_file(const std::string& path);
void write_file(const std::string& path, const std::vector<uint8_t>& bytes);
bool file_exists(const std::string& path);

struct CommandResult {
    int exit_code = -1;  // 128 + signal number when killed by a signal
    std::string out;
    std::string err;
    bool timed_out = false;
};

// Runs a program with no standard input, capturing both outputs; kills it
// after timeout_seconds.
CommandResult run_command(const std::vector<std::string>& argv, int timeout_seconds = 30);

// The built programs of this build tree.
std::string z100_program();
std::string plax_program();

}  // namespace test_support

// load_figures [SIZES...]: the load figures of bench/load. Makes interlaced
// pictures of 4096, 8192 and 16384 pixels square and files of 1000, 5000 and
// 20000 images in a scratch directory, runs build/z100 on each, and prints
// the file size, the time and the peak memory of each run, and the time per
// pixel or per image, so that it can be seen that time grows as the file does
// and memory does not grow at all.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/robust/load_pictures.h"
#include "tests/support/child_process.h"
#include "tests/support/test_support.h"

namespace {

test_support::ChildResult run_plax(const std::string& dir, const std::string& name) {
    return test_support::run_child(
        {.argv = {test_support::z100_program(), "--headless", "--keys=", "--", name},
         .directory = dir,
         .cpu_limit_seconds = 1200,
         .timeout_seconds = 1800,
         .measure_alone = true});
}

bool report(const char* what, uint64_t file_bytes, double units, const char* unit,
            const test_support::ChildResult& r) {
    bool ok = r.exit_code == 0 && r.signal == 0 && !r.timed_out;
    std::printf("%-24s %10.1f MiB %8.2f s %8.2f s cpu %8ld KiB peak %9.2f ns/%s%s\n", what,
                double(file_bytes) / (1 << 20), r.wall_seconds, r.cpu_seconds, r.peak_rss_kib,
                r.cpu_seconds * 1e9 / units, unit, ok ? "" : "  FAILED");
    std::fflush(stdout);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes = {4096, 8192, 16384};
    std::vector<int> counts = {1000, 5000, 20000};
    bool keep = false;
    // load_figures [--keep] [--pictures SIZE...] [--images COUNT...]
    std::vector<int>* list = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (word == "--keep") {
            keep = true;
        } else if (word == "--pictures" || word == "--images") {
            if (list == nullptr) sizes.clear(), counts.clear();
            list = word == "--pictures" ? &sizes : &counts;
        } else if (list != nullptr && std::atoi(word.c_str()) > 0) {
            list->push_back(std::atoi(word.c_str()));
        } else {
            std::fprintf(stderr,
                         "usage: load_figures [--keep] [--pictures SIZE...] [--images COUNT...]\n");
            return 64;
        }
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "plax-load-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return 1;
    const std::string dir = pattern;
    bool ok = true;

    std::printf("%-24s %14s %10s %14s %16s %12s\n", "file", "size", "time", "processor", "memory",
                "per unit");
    for (int size : sizes) {
        std::string name = "interlaced-" + std::to_string(size);
        auto side = uint16_t(size > 65535 ? 65535 : size);
        uint64_t bytes =
            robust_test::write_interlaced_picture(dir + "/" + name + ".gif", side, side);
        std::string what = std::to_string(side) + " x " + std::to_string(side);
        ok = report(what.c_str(), bytes, double(side) * side, "pixel", run_plax(dir, name)) && ok;
    }
    for (int count : counts) {
        std::string name = "images-" + std::to_string(count);
        uint64_t bytes = robust_test::write_many_images(dir + "/" + name + ".gif", uint32_t(count));
        std::string what = std::to_string(count) + " images";
        ok = report(what.c_str(), bytes, count, "image", run_plax(dir, name)) && ok;
    }
    if (keep) {
        std::printf("the files are in %s\n", dir.c_str());
    } else {
        std::filesystem::remove_all(dir);
    }
    return ok ? 0 : 1;
}

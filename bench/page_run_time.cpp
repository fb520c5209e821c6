// page_run_time DIR FILE... : the native side of bench/web. Writes each named
// workload (a corpus file or one of the project's own pictures) into DIR,
// then times whole runs of it for a page, as the web build makes them (the
// screen's changes sent now and then, Escape at once), with a page that drops
// what it is sent. Prints one line per file: its name, then the median and the
// fastest of RUNS runs in milliseconds.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "host/web_session.h"

namespace {

constexpr int RUNS = 11;

class DroppingPage final : public host::Page {
  public:
    void show_lines(uint16_t, uint16_t, uint16_t, const uint8_t*) override {}
    void show_output(const char*, size_t) override {}
    void show_console(const char*, size_t) override {}
    void ring_bell() override {}
    std::optional<uint8_t> typed_key() override { return std::nullopt; }
    uint8_t wait_key() override { return z100::KEY_ESCAPE; }
    double now_ms() override {
        return std::chrono::duration<double, std::milli>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: page_run_time DIR FILE...\n");
        return 64;
    }
    std::vector<bench::Workload> workloads = bench::workloads(PLAX_CORPUS_DIR);
    if (chdir(argv[1]) != 0) {
        std::perror(argv[1]);
        return 66;
    }
    for (int i = 2; i < argc; ++i) {
        std::string name = argv[i];
        auto workload = std::find_if(workloads.begin(), workloads.end(),
                                     [&](const bench::Workload& w) { return w.name == name; });
        if (workload == workloads.end()) {
            std::fprintf(stderr, "page_run_time: no workload %s\n", name.c_str());
            return 66;
        }
        const std::vector<uint8_t>& bytes = workload->bytes();
        std::ofstream(name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));

        host::LaunchOptions options;
        options.keys = std::vector<uint8_t>{};
        options.plax_arguments = {name.substr(0, name.size() - 4)};  // without ".gif"
        std::vector<double> times;
        for (int run = 0; run < RUNS; ++run) {
            DroppingPage page;
            auto start = std::chrono::steady_clock::now();
            if (host::run_for_page(options, page) != 0) {
                std::fprintf(stderr, "page_run_time: the run of %s failed\n", name.c_str());
                return 1;
            }
            times.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
        }
        std::sort(times.begin(), times.end());
        std::printf("%s %.2f %.2f\n", name.c_str(), times[RUNS / 2], times[0]);
    }
    return 0;
}

// make_fuzz_seeds DIR [CORPUS]: writes the fuzzer's seed inputs into DIR: the
// project's own fixtures under several command lines, machines and heap sizes
// (fuzz/seeds.h), and, when CORPUS is given, every picture of its real/ and
// malformed/ folders in display and report mode.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_case.h"
#include "fuzz/seeds.h"

namespace fs = std::filesystem;
using plax_fuzz::Header;

namespace {

int written = 0;

void write_seed(const fs::path& dir, const std::string& name, const std::vector<uint8_t>& input) {
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(input.data()), std::streamsize(input.size()));
    if (out) ++written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: make_fuzz_seeds DIR [CORPUS]\n");
        return 1;
    }
    fs::path dir = argv[1];
    std::error_code error;
    fs::create_directories(dir, error);

    for (const plax_fuzz::Seed& seed : plax_fuzz::fixture_seeds())
        write_seed(dir, seed.name, seed.input);

    if (argc == 3) {
        for (const char* folder : {"real", "malformed"}) {
            for (const auto& entry : fs::directory_iterator(fs::path(argv[2]) / folder, error)) {
                if (entry.path().extension() != ".gif") continue;
                std::ifstream in(entry.path(), std::ios::binary);
                std::vector<uint8_t> picture((std::istreambuf_iterator<char>(in)), {});
                std::string name = std::string(folder) + "-" + entry.path().stem().string();
                write_seed(dir, name, plax_fuzz::make_input(Header{}, picture));
                write_seed(
                    dir, name + "-report",
                    plax_fuzz::make_input(Header{.switches = plax_fuzz::SWITCH_REPORT}, picture));
            }
        }
    }
    std::printf("%d seeds in %s\n", written, dir.c_str());
    return written > 0 ? 0 : 1;
}

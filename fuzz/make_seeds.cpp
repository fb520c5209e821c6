// make_fuzz_seeds [--decoder] DIR [CORPUS]: writes the fuzzer's seed inputs
// into DIR: the project's own fixtures under several command lines, machines
// and heap sizes (fuzz/seeds.h), and, when CORPUS is given, every picture of
// its real/ and malformed/ folders in display and report mode. With
// --decoder, the decoder-level fuzzer's (fuzz/decoder_case.h): the fixtures
// in its three modes and the corpus's pictures in the first.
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

// The decoder-level fuzzer's options byte: the 480-line mode, quick, the 240-line mode.
constexpr uint8_t DECODER_MODES[] = {0, 1, 2};

std::vector<uint8_t> decoder_input(uint8_t mode, const std::vector<uint8_t>& picture) {
    std::vector<uint8_t> input{mode};
    input.insert(input.end(), picture.begin(), picture.end());
    return input;
}

}  // namespace

int main(int argc, char** argv) {
    const bool decoder = argc > 1 && std::string(argv[1]) == "--decoder";
    if (decoder) {
        --argc;
        ++argv;
    }
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: make_fuzz_seeds [--decoder] DIR [CORPUS]\n");
        return 1;
    }
    fs::path dir = argv[1];
    std::error_code error;
    fs::create_directories(dir, error);

    if (decoder) {
        for (const auto& [name, picture] : plax_fuzz::fixtures())
            for (uint8_t mode : DECODER_MODES)
                write_seed(dir, name + "-" + std::to_string(mode), decoder_input(mode, picture));
    } else {
        for (const plax_fuzz::Seed& seed : plax_fuzz::fixture_seeds())
            write_seed(dir, seed.name, seed.input);
    }

    if (argc == 3) {
        for (const char* folder : {"real", "malformed"}) {
            for (const auto& entry : fs::directory_iterator(fs::path(argv[2]) / folder, error)) {
                if (entry.path().extension() != ".gif") continue;
                std::ifstream in(entry.path(), std::ios::binary);
                std::vector<uint8_t> picture((std::istreambuf_iterator<char>(in)), {});
                std::string name = std::string(folder) + "-" + entry.path().stem().string();
                if (decoder) {
                    write_seed(dir, name, decoder_input(0, picture));
                    continue;
                }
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

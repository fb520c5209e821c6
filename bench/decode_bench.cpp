// Decoding speed, per file, in pixels per second (items/s):
//   decoder/F   PLAX's LZW decoder and row output alone: the first image's
//               sub-blocks into rows of the line store, nothing drawn;
//   pipeline/F  the display pipeline of a run: decode_stream from a file in
//               memory, every row drawn into the emulated Z-100's planes
//               (the program-start state is set outside the time);
//   giflib/F    giflib decoding the same rows of the first image from memory;
//   stb/F       stb_image decoding the file's first frame from memory.
// The decoder's figures carry the first image's LZW code count (codes), which
// tells the kind of picture. With --in_turn=ROUNDS the decoder and giflib are
// timed in turn instead (run_in_turn).
// And redraw/*: one redraw of a full 640 x 480 screen, from rows in memory and
// from the spill file. bench/run turns the JSON output into a table.
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <stb_image.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "app/command_loop.h"
#include "app/run.h"
#include "bench/bench_support.h"
#include "display/patterns.h"
#include "display/row_display.h"
#include "display/video_mode.h"
#include "gif/input_buffer.h"
#include "gif/stream.h"
#include "host/machine_hardware.h"
#include "platform/platform.h"
#include "store/line_store.h"
#include "tests/model/lzw_model.h"
#include "tests/support/fake_machine.h"
#include "tests/support/giflib_reference.h"
#include "tests/support/memory_file_system.h"
#include "z100/machine.h"

namespace {

constexpr uint16_t SCREEN_LINES = 480;  // the interlaced mode a run on the machine gets
const char PICTURE[] = "pic.gif";

void count_pixels(benchmark::State& state, uint64_t pixels) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * pixels));
    state.counters["pixels"] = static_cast<double>(pixels);
}

// ---- (a) PLAX's decoder alone ------------------------------------------------

// PLAX below its parser, as a run in the 480-line mode sets it up; with no
// planes to draw, show_row only writes its port. Undone when it goes.
class DecoderSetup {
  public:
    explicit DecoderSetup(const bench::GifLayout& layout) {
        hardware_.keep_port_writes = false;
        hardware_.keep_output = false;
        plax::reset_program_state();
        plax::bind_hardware(&hardware_);
        plax::bind_file_system(&files_);
        plax::set_screen_descriptor({.width = layout.screen_width,
                                     .height = layout.screen_height,
                                     .background = layout.background});
        plax::change_screen_info(&plax::ScreenInfo::colors, 8);
        plax::change_screen_info(&plax::ScreenInfo::lines, SCREEN_LINES);
        plax::set_plane_patterns(&plax::plane_patterns[0][0][0], 0);
        plax::open_line_store();
    }
    ~DecoderSetup() {
        plax::close_line_store();
        plax::bind_hardware(nullptr);
        plax::bind_file_system(nullptr);
        plax::reset_program_state();
    }
    DecoderSetup(const DecoderSetup&) = delete;
    DecoderSetup& operator=(const DecoderSetup&) = delete;

  private:
    test_support::FakeMachine hardware_;  // binds itself
    test_support::MemoryFileSystem files_;
};

// LZW codes that a run on a screen of `lines` lines reads of this image (the
// clear and end codes included), counted by the plain model of the decoder.
// Pixels per code tell the kind of picture: photographs below 2.5, highly
// compressed pictures from 10 on, the middle between.
uint64_t lzw_codes(const std::vector<uint8_t>& bytes, const bench::GifLayout& layout,
                   const bench::ImageLayout& image, uint16_t lines) {
    lzw_model::Model model(layout.screen_width, layout.background, false, lines);
    model.begin_image({.left = image.left,
                       .top = image.top,
                       .width = image.width,
                       .height = image.height,
                       .interlaced = image.interlaced(),
                       .min_code_size = image.min_code_size});
    for (size_t at : image.sub_blocks) {
        if (!model.takes_sub_blocks()) break;
        model.sub_block(std::vector<uint8_t>(bytes.begin() + long(at + 1),
                                             bytes.begin() + long(at + 1 + bytes[at])));
    }
    return model.codes_read();
}

// LZW codes of a workload's first image, counted once.
uint64_t codes_of(const bench::Workload& workload, const bench::GifLayout& layout) {
    static std::map<std::string, uint64_t> counted;
    auto found = counted.find(workload.name);
    if (found != counted.end()) return found->second;
    const uint64_t codes = lzw_codes(workload.bytes(), layout, layout.images.front(), SCREEN_LINES);
    counted[workload.name] = codes;
    return codes;
}

void decoder(benchmark::State& state, const bench::Workload* workload) {
    const bench::GifLayout layout = bench::read_layout(workload->bytes());
    if (layout.images.empty()) return state.SkipWithError("no whole image");
    const bench::ImageLayout& image = layout.images.front();
    bool failed = false;
    try {
        DecoderSetup setup(layout);
        bench::SubBlockFeeder feeder(workload->bytes(), image);
        for (auto _ : state) feeder.decode();
    } catch (const plax::ProgramExit&) {
        failed = true;
    }
    if (failed) return state.SkipWithError("the decoder ended the run");
    count_pixels(state, bench::decoded_pixels(image, SCREEN_LINES));
    state.counters["codes"] = static_cast<double>(codes_of(*workload, layout));
}

// ---- (b) the display pipeline of a run --------------------------------------

// What the loader gives a program on the Z-100 (its static data as at the
// start), outside the timed part of a run.
void prepare_run(plax::Hardware& hardware, plax::FileSystem& files, uint32_t heap_bytes) {
    plax::reset_program_state();
    plax::bind_hardware(&hardware);
    plax::bind_file_system(&files);
    plax::set_heap_budget(heap_bytes);
}

// A run's decoding: the picture file opened, the line store opened,
// decode_stream. Returns PLAX's exit code.
int decode_run() {
    try {
        if (!plax::open_picture_file(PICTURE)) return plax::EXIT_BAD_FILE;
        plax::open_line_store();
        plax::decode_stream();
    } catch (const plax::ProgramExit& exit) {
        return exit.code;
    }
    return plax::EXIT_NORMAL;
}

void finish_run() {
    plax::close_line_store();
    plax::bind_hardware(nullptr);
    plax::bind_file_system(nullptr);
    plax::set_heap_budget(plax::DEFAULT_HEAP_BYTES);
    plax::reset_program_state();
}

void pipeline(benchmark::State& state, const bench::Workload* workload) {
    const bench::GifLayout layout = bench::read_layout(workload->bytes());
    z100::Machine machine;
    std::string output;
    host::MachineHardware hardware(machine, &output);
    test_support::MemoryFileSystem files;
    files.add_file(PICTURE, workload->bytes());
    int code = 0;
    uint16_t lines = 0;
    for (auto _ : state) {
        output.clear();
        prepare_run(hardware, files, machine.config().memory_bytes);
        auto start = std::chrono::steady_clock::now();
        code = decode_run();
        plax::close_line_store();
        auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        lines = plax::screen_info.lines;
        if (code != plax::EXIT_NORMAL) break;
    }
    finish_run();
    if (code != plax::EXIT_NORMAL) return state.SkipWithError("the run ended with an error");
    uint64_t pixels = 0;
    for (const bench::ImageLayout& image : layout.images)
        pixels += bench::decoded_pixels(image, lines);
    count_pixels(state, pixels);
}

// ---- (c) giflib --------------------------------------------------------------

// The rows of the first image that PLAX decodes, as DGifSlurp reads an image:
// one call for a picture in row order, one per row for an interlaced one.
// Returns the pixels decoded, 0 when giflib fails.
uint64_t giflib_first_image(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& pixels) {
    giflib_reference::Source source{&bytes};
    GifFileType* file = giflib_reference::open(&source);
    if (file == nullptr) return 0;
    uint64_t decoded = 0;
    if (giflib_reference::next_image(file)) {
        const GifImageDesc& desc = file->Image;
        const int width = desc.Width, height = desc.Height;
        pixels.resize(size_t(width) * size_t(height));
        bool ok = true;
        if (desc.Interlace) {
            static constexpr int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4 && ok; ++pass)
                for (int r = start[pass]; r < height && ok; r += step[pass])
                    ok = DGifGetLine(file, pixels.data() + size_t(r) * size_t(width), width) ==
                         GIF_OK;
            decoded = uint64_t(width) * uint64_t(height);
        } else {
            int rows = desc.Top >= SCREEN_LINES ? 0 : std::min(height, SCREEN_LINES - desc.Top);
            ok = rows == 0 || DGifGetLine(file, pixels.data(), width * rows) == GIF_OK;
            decoded = uint64_t(width) * uint64_t(rows);
        }
        if (!ok) decoded = 0;
    }
    int error = 0;
    DGifCloseFile(file, &error);
    return decoded;
}

void giflib(benchmark::State& state, const bench::Workload* workload) {
    std::vector<uint8_t> pixels;
    uint64_t decoded = 0;
    for (auto _ : state) {
        decoded = giflib_first_image(workload->bytes(), pixels);
        benchmark::DoNotOptimize(pixels.data());
        if (decoded == 0) break;
    }
    if (decoded == 0) return state.SkipWithError("giflib cannot decode it");
    count_pixels(state, decoded);
}

// ---- (d) stb_image -----------------------------------------------------------

void stb(benchmark::State& state, const bench::Workload* workload) {
    const bench::GifLayout layout = bench::read_layout(workload->bytes());
    if (layout.images.empty()) return state.SkipWithError("no whole image");
    bool ok = true;
    for (auto _ : state) {
        int width = 0, height = 0, channels = 0;
        stbi_uc* rgba = stbi_load_from_memory(workload->bytes().data(),
                                              static_cast<int>(workload->bytes().size()), &width,
                                              &height, &channels, 0);
        benchmark::DoNotOptimize(rgba);
        ok = rgba != nullptr;
        stbi_image_free(rgba);
        if (!ok) break;
    }
    if (!ok) return state.SkipWithError("stb_image cannot decode it");
    const bench::ImageLayout& image = layout.images.front();
    count_pixels(state, uint64_t(image.width) * image.height);
}

// ---- Redraw ------------------------------------------------------------------

// redraw_picture on the machine after a run has decoded the picture, its rows
// in memory (resident) or, with a heap of a few rows, in a real raster.tmp.
void redraw(benchmark::State& state, const bench::Workload* workload, bool spill) {
    z100::Machine machine;
    std::string output;
    host::MachineHardware hardware(machine, &output);
    test_support::MemoryFileSystem memory;
    memory.add_file(PICTURE, workload->bytes());

    // The spill file is made in the current directory, so the run gets its own.
    std::filesystem::path previous = std::filesystem::current_path();
    std::string dir = (std::filesystem::temp_directory_path() / "plax-bench-XXXXXX").string();
    if (spill) {
        if (mkdtemp(dir.data()) == nullptr) return state.SkipWithError("no scratch directory");
        std::filesystem::current_path(dir);
        std::ofstream(PICTURE, std::ios::binary)
            .write(reinterpret_cast<const char*>(workload->bytes().data()),
                   std::streamsize(workload->bytes().size()));
    }
    plax::FileSystem& files = spill ? plax::posix_file_system() : memory;
    // The input buffer and four rows: every row of the picture but four is spilled.
    const uint32_t heap = spill ? 2 + plax::INPUT_BUFFER_SIZE + 4 * 640 : plax::DEFAULT_HEAP_BYTES;
    prepare_run(hardware, files, heap);
    int code = decode_run();
    try {
        if (code == plax::EXIT_NORMAL)
            for (auto _ : state) plax::redraw_picture();
    } catch (const plax::ProgramExit& exit) {
        code = exit.code;
    }
    finish_run();
    if (spill) {
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(dir);
    }
    if (code != plax::EXIT_NORMAL) return state.SkipWithError("the run ended with an error");
    count_pixels(state, 640u * 480u);
}

// ---- In turn ------------------------------------------------------------------

// Every file decoded once a round, by PLAX's decoder and by giflib, each
// decode timed alone: unlike a benchmark that decodes one file again and
// again, the branch predictor cannot learn a small file. Writes per file its
// pixels, codes and the nanoseconds of every round as JSON.
// Only the files whose names contain `only`, when it is given.
int run_in_turn(const std::vector<bench::Workload>& workloads, int rounds, const char* out_path,
                const char* only, bool warm) {
    struct Times {
        const bench::Workload* workload;
        bench::GifLayout layout;
        std::vector<double> decoder_ns, giflib_ns;
    };
    std::vector<Times> files;
    for (const bench::Workload& workload : workloads) {
        if (only != nullptr && workload.name.find(only) == std::string::npos) continue;
        bench::GifLayout layout = bench::read_layout(workload.bytes());
        if (!layout.images.empty()) files.push_back({&workload, std::move(layout), {}, {}});
    }
    using Clock = std::chrono::steady_clock;
    auto nanoseconds = [](Clock::duration d) {
        return std::chrono::duration<double, std::nano>(d).count();
    };
    std::vector<uint8_t> pixels;
    std::mt19937 random{12};
    std::vector<size_t> order(files.size());
    std::iota(order.begin(), order.end(), size_t{0});
    for (int round = 0; round < rounds; ++round) {
        std::shuffle(order.begin(), order.end(), random);
        for (size_t i : order) {
            Times& file = files[i];
            const std::vector<uint8_t>& bytes = file.workload->bytes();
            {
                DecoderSetup setup(file.layout);
                bench::SubBlockFeeder feeder(bytes, file.layout.images.front());
                // Warm: the rows are resident, as in the repeated benchmark.
                if (warm) feeder.decode();
                const Clock::time_point start = Clock::now();
                feeder.decode();
                file.decoder_ns.push_back(nanoseconds(Clock::now() - start));
            }
            const Clock::time_point start = Clock::now();
            const uint64_t decoded = giflib_first_image(bytes, pixels);
            const double elapsed = nanoseconds(Clock::now() - start);
            benchmark::DoNotOptimize(pixels.data());
            if (decoded != 0) file.giflib_ns.push_back(elapsed);
        }
    }
    std::FILE* out = std::fopen(out_path, "w");
    if (out == nullptr) return 1;
    std::fprintf(out, "[\n");
    for (size_t i = 0; i < files.size(); ++i) {
        const Times& file = files[i];
        const bench::ImageLayout& image = file.layout.images.front();
        std::fprintf(out, "{\"file\": \"%s\", \"pixels\": %llu, \"codes\": %llu",
                     file.workload->name.c_str(),
                     static_cast<unsigned long long>(bench::decoded_pixels(image, SCREEN_LINES)),
                     static_cast<unsigned long long>(codes_of(*file.workload, file.layout)));
        for (const auto& [key, times] :
             {std::pair{"decoder_ns", &file.decoder_ns}, std::pair{"giflib_ns", &file.giflib_ns}}) {
            std::fprintf(out, ", \"%s\": [", key);
            for (size_t t = 0; t < times->size(); ++t)
                std::fprintf(out, "%s%.0f", t == 0 ? "" : ", ", (*times)[t]);
            std::fprintf(out, "]");
        }
        std::fprintf(out, "}%s\n", i + 1 < files.size() ? "," : "");
    }
    std::fprintf(out, "]\n");
    return std::fclose(out) == 0 ? 0 : 1;
}

}  // namespace

// decode_bench --in_turn=ROUNDS --in_turn_out=FILE [--in_turn_only=TEXT] [--in_turn_warm]
// times in turn (above); with --in_turn_warm each timed decoding comes after
// an untimed one under the same setup, as in the repeated benchmark;
// otherwise every option is Google Benchmark's.
int main(int argc, char** argv) {
    int rounds = 0;
    const char* in_turn_out = nullptr;
    const char* in_turn_only = nullptr;
    bool warm = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--in_turn=", 10) == 0)
            rounds = std::atoi(argv[i] + 10);
        else if (std::strncmp(argv[i], "--in_turn_out=", 14) == 0)
            in_turn_out = argv[i] + 14;
        else if (std::strncmp(argv[i], "--in_turn_only=", 15) == 0)
            in_turn_only = argv[i] + 15;
        else if (std::strcmp(argv[i], "--in_turn_warm") == 0)
            warm = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    static const std::vector<bench::Workload> workloads = bench::workloads(PLAX_CORPUS_DIR);
    if (!std::filesystem::is_directory(std::filesystem::path(PLAX_CORPUS_DIR) / "real"))
        std::fprintf(stderr, "no corpus at %s/real: only the project's own pictures\n",
                     PLAX_CORPUS_DIR);
    if (rounds > 0) {
        if (in_turn_out == nullptr) return 1;
        return run_in_turn(workloads, rounds, in_turn_out, in_turn_only, warm);
    }
    for (const char* kind : {"decoder", "pipeline", "giflib", "stb"}) {
        for (const bench::Workload& workload : workloads) {
            std::string name = std::string(kind) + "/" + workload.name;
            const bench::Workload* w = &workload;
            if (std::strcmp(kind, "decoder") == 0)
                benchmark::RegisterBenchmark(name.c_str(), decoder, w);
            else if (std::strcmp(kind, "pipeline") == 0)
                benchmark::RegisterBenchmark(name.c_str(), pipeline, w)->UseManualTime();
            else if (std::strcmp(kind, "giflib") == 0)
                benchmark::RegisterBenchmark(name.c_str(), giflib, w);
            else
                benchmark::RegisterBenchmark(name.c_str(), stb, w);
        }
    }
    for (const bench::Workload& workload : workloads) {
        if (workload.name != "plax-photo-640x480.gif") continue;
        benchmark::RegisterBenchmark("redraw/640x480-resident", redraw, &workload, false)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("redraw/640x480-spilled", redraw, &workload, true)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

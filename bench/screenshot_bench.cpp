// What a screenshot costs, and whole headless runs beside ImageMagick:
//   render/640x480         the frame of a 640 x 480 screen from the planes
//   png/640x480            writing that screen as the PNG --screenshot writes
//                          (its lines rendered as the PNG takes them)
//   png/640x400-as-4:3     a 400-line screen laid out at 4:3 and written
//   run/z100/F             z100 --headless --keys= --screenshot out.png -- F /D8,
//                          a whole process from start to exit
//   run/convert/F          convert F[0] -ordered-dither o8x8 out.png, with
//                          ImageMagick's own choice of threads
//   run/convert-1thread/F  the same with MAGICK_THREAD_LIMIT=1
// The screens are those of a run of PLAX on the project's 640 x 480 photograph
// at dither size 8. bench/screenshot passes --convert=PATH (ImageMagick's real
// binary) and turns the JSON output into a table.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "host/machine_hardware.h"
#include "z100/layout.h"
#include "z100/machine.h"
#include "z100/snapshot.h"

namespace {

const char PHOTO[] = "plax-photo-640x480.gif";
// The pictures of the whole runs: a screenful, one larger than the screen, and
// a large interlaced one.
const char* const RUN_PICTURES[] = {PHOTO, "wuffs-harvesters.gif",
                                    "plax-photo-2000x1500-interlaced.gif"};

std::string scratch_dir;  // the pictures and the output files, the working directory

std::string without_gif(const std::string& name) {
    return name.substr(0, name.size() - 4);
}

// The machine after PLAX has shown the photograph at dither size 8 and ended.
bool run_photo(z100::Machine& machine) {
    z100::ScriptedKeys escape;
    machine.keyboard().attach(&escape);
    std::string output;
    int code = host::run_on_machine(machine, {without_gif(PHOTO), "/D8"}, &output);
    machine.keyboard().attach(nullptr);
    return code == 0;
}

void render(benchmark::State& state) {
    z100::Machine machine;
    if (!run_photo(machine)) return state.SkipWithError("the run failed");
    for (auto _ : state) benchmark::DoNotOptimize(machine.frame());
}

void png(benchmark::State& state, char class_letter, z100::Aspect aspect) {
    z100::MachineConfig config;
    config.class_letter = static_cast<uint8_t>(class_letter);  // A: no 480-line mode
    z100::Machine machine(config);
    if (!run_photo(machine)) return state.SkipWithError("the run failed");
    const std::string path = scratch_dir + "/shot.png";
    std::string error;
    for (auto _ : state) {
        if (!z100::write_screenshot(path, machine, error, aspect))
            return state.SkipWithError(error.c_str());
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
}

// Each run writes `output` anew: the file of the run before is removed outside
// the time, as truncating a file just written costs some milliseconds on
// some file systems (ext4 mounted with discard), for both programs alike.
void whole_run(benchmark::State& state, std::vector<std::string> argv, std::string output,
               std::vector<std::string> extra_env) {
    for (auto _ : state) {
        std::filesystem::remove(output);  // outside the time taken, which is the process's
        double seconds = bench::run_process(argv, extra_env);
        if (seconds < 0) return state.SkipWithError((argv[0] + " failed").c_str());
        state.SetIterationTime(seconds);
    }
}

void write_pictures() {
    for (const bench::Workload& workload : bench::workloads(PLAX_CORPUS_DIR)) {
        for (const char* name : RUN_PICTURES) {
            if (workload.name != name) continue;
            std::ofstream(scratch_dir + "/" + name, std::ios::binary)
                .write(reinterpret_cast<const char*>(workload.bytes().data()),
                       static_cast<std::streamsize>(workload.bytes().size()));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::string convert;
    std::string z100 = Z100_PROGRAM;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument.rfind("--convert=", 0) == 0) {
            convert = argument.substr(10);
        } else if (argument.rfind("--z100=", 0) == 0) {
            z100 = argument.substr(7);
        } else {
            std::fprintf(stderr, "screenshot_bench: unknown argument %s\n", argv[i]);
            return 1;
        }
    }

    std::string dir = (std::filesystem::temp_directory_path() / "plax-shot-XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) {
        std::perror("screenshot_bench: mkdtemp");
        return 1;
    }
    scratch_dir = dir;
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(scratch_dir);  // PLAX's raster.tmp goes here too
    write_pictures();

    benchmark::RegisterBenchmark("render/640x480", render)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("png/640x480", png, 'B', z100::Aspect::native)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("png/640x400-as-4:3", png, 'A', z100::Aspect::four_by_three)
        ->Unit(benchmark::kMillisecond);
    for (const char* name : RUN_PICTURES) {
        if (!std::filesystem::exists(name)) {
            std::fprintf(stderr, "screenshot_bench: no %s (the corpus is missing)\n", name);
            continue;
        }
        const std::string file = name;
        benchmark::RegisterBenchmark(
            ("run/z100/" + file).c_str(), whole_run,
            std::vector<std::string>{z100, "--headless", "--keys=", "--screenshot", "z100.png",
                                     "--", without_gif(file), "/D8"},
            std::string("z100.png"), std::vector<std::string>{})
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        if (convert.empty()) continue;
        const std::vector<std::string> command = {convert, file + "[0]", "-ordered-dither", "o8x8",
                                                  "convert.png"};
        benchmark::RegisterBenchmark(("run/convert/" + file).c_str(), whole_run, command,
                                     std::string("convert.png"), std::vector<std::string>{})
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("run/convert-1thread/" + file).c_str(), whole_run, command,
                                     std::string("convert.png"),
                                     std::vector<std::string>{"MAGICK_THREAD_LIMIT=1"})
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(scratch_dir);
    return 0;
}

// The conversion of a 4000 x 3000 JPEG (a corpus photograph enlarged) into
// the GIF that PLAX shows, beside ImageMagick doing the same:
//   convert/plax/4000x3000.jpg          convert_to_gif in memory, fitted to 640 x 480
//   convert/imagemagick/4000x3000.jpg   convert photo.jpg -resize 640x480 -colors 256
//                                       photo.gif, a whole process, its own threads
//   convert/imagemagick-1thread/...     the same with MAGICK_THREAD_LIMIT=1
// bench/convert passes --convert=PATH (ImageMagick's real binary).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "host/convert/convert.h"
#include "tests/support/picture_encoders.h"

namespace {

// An empty result means that the corpus picture is missing; main tests for it and stops before
// making any files.
std::vector<uint8_t> photo_jpeg() {
    const picture_encoders::Pixels photo = picture_encoders::corpus_picture("wuffs-harvesters.gif");
    if (photo.bytes.empty()) return {};
    return picture_encoders::encode_jpeg(picture_encoders::enlarged(photo, 4000, 3000), 90);
}

// The picture comes as a pointer because the registered arguments are copied; main's vector must
// therefore live until the benchmarks have run. The counters describe the last conversion.
void convert_in_memory(benchmark::State& state, const std::vector<uint8_t>* jpeg) {
    host::Conversion out;
    std::string error;
    for (auto _ : state) {
        if (!host::convert_to_gif(*jpeg, host::ConvertOptions{}, out, error))
            return state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(out.gif.data());
    }
    state.counters["width"] = out.width;
    state.counters["height"] = out.height;
    state.counters["colours"] = out.colours;
}

// The time reported is the one run_process measured, so a benchmark using this function must be
// registered with UseManualTime.
void convert_process(benchmark::State& state, std::vector<std::string> argv,
                     std::vector<std::string> extra_env) {
    for (auto _ : state) {
        const double seconds = bench::run_process(argv, extra_env);
        if (seconds < 0) return state.SkipWithError((argv[0] + " failed").c_str());
        state.SetIterationTime(seconds);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Google Benchmark takes its own options out of argv first, which is why the loop below can
    // treat anything but --convert= as an error.
    benchmark::Initialize(&argc, argv);
    std::string convert;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("--convert=", 0) != 0) {
            std::fprintf(stderr, "convert_bench: unknown argument %s\n", argv[i]);
            return 1;
        }
        // 10 is the length of "--convert=". Without the option, or with nothing after the sign,
        // the in-memory benchmark is the only one registered.
        convert = argument.substr(10);
    }
    const std::vector<uint8_t> jpeg = photo_jpeg();
    if (jpeg.empty()) {
        std::fprintf(stderr, "convert_bench: no wuffs-harvesters.gif (the corpus is missing)\n");
        return 1;
    }
    // mkdtemp overwrites the six X in place, so the path has to be a writable string.
    std::string dir = (std::filesystem::temp_directory_path() / "plax-convert-XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) {
        std::perror("convert_bench: mkdtemp");
        return 1;
    }
    const std::string photo = dir + "/photo.jpg", gif = dir + "/photo.gif";
    // The temporary stream is closed at the end of this statement, so the photograph is completely
    // written before a child process opens it.
    std::ofstream(photo, std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));

    benchmark::RegisterBenchmark("convert/plax/4000x3000.jpg", convert_in_memory, &jpeg)
        ->Unit(benchmark::kMillisecond);
    if (!convert.empty()) {
        // The program comes first and is started by this exact path. Every iteration reads the
        // same photograph and overwrites the same GIF.
        const std::vector<std::string> command = {convert,   photo, "-resize", "640x480",
                                                  "-colors", "256", gif};
        benchmark::RegisterBenchmark("convert/imagemagick/4000x3000.jpg", convert_process, command,
                                     std::vector<std::string>{})
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("convert/imagemagick-1thread/4000x3000.jpg", convert_process,
                                     command, std::vector<std::string>{"MAGICK_THREAD_LIMIT=1"})
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Removed only after the benchmarks have run, since the child processes read and write in this
    // directory.
    std::filesystem::remove_all(dir);
    return 0;
}

/*
 * Supplies benchmarks with pictures, drives the LZW decoder without the parser, and times child
 * processes. Each workload carries a function that reads or encodes its picture, and that function
 * runs when the bytes are first requested. The feeder decodes from its own padded copy of a file
 * and repairs it after each sub-block, so one feeder can decode the same image repeatedly.
 * decoded_pixels applies the matching cut-off at the screen's bottom, which lets a rate be worked
 * out from the rows really decoded.
 */
#include "bench/bench_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "display/video_mode.h"
#include "gif/lzw.h"
#include "gif/rows.h"
#include "gif/stream.h"
#include "tests/support/decoder_driver.h"
#include "tools/gif_writer.h"

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace bench {

namespace {

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> read_whole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A palette ordered like a photograph's adaptive one: neighbouring indices are
// neighbouring colours, from dark blue through greens to warm highlights.
gif_writer::ColorTable photo_palette() {
    gif_writer::ColorTable table;
    for (int i = 0; i < 256; ++i) {
        double t = i / 255.0;
        // Out-of-range values are clamped before scaling, and adding 0.5 makes the cast round to
        // nearest. For i = 0, red is -0.3 and becomes 0, while green is 0.2 and becomes 51.
        auto channel = [](double v) {
            return static_cast<uint8_t>(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5);
        };
        table.colors.push_back({channel(1.6 * t - 0.3), channel(0.2 + 0.8 * std::sin(3.1 * t)),
                                channel(0.9 - 0.9 * t + 0.3 * std::sin(9.0 * t))});
    }
    return table;
}

// A smooth scene with the grain of a dithered photograph: slow waves of light
// over the whole picture, finer texture, and a few levels of noise on every
// pixel, so that LZW strings stay short as in real photographs (about 6.5 bits
// a pixel, as the corpus's photographs).
std::vector<uint8_t> photo_pixels(int width, int height) {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height));
    // A fixed seed gives the same picture in every run, so timings stay comparable. It must not be
    // zero: the shifts and XORs below would then yield zero for ever.
    uint32_t seed = 0x9E3779B9u;
    auto noise = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        // The remainder of the unsigned seed is 0 to 4, so the noise runs from -2 to 2.
        return static_cast<int>(seed % 5) - 2;
    };
    // Scaled to a 640 x 480 view, so that the large picture shows the same scene.
    const double sx = 640.0 / width, sy = 480.0 / height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double u = x * sx, v = y * sy;
            // The waves add at most 60 + 40 + 18 = 118 to either side of 128, so with noise the
            // value stays within 8 to 248. The clamp matters once the amplitudes are raised.
            double level = 128 + 60 * std::sin(u * 0.011 + v * 0.007) +
                           40 * std::sin(v * 0.023 - u * 0.005) +
                           18 * std::sin((u + 2 * v) * 0.09) * std::cos(u * 0.031);
            int value = static_cast<int>(level) + noise();
            pixels[size_t(y) * size_t(width) + size_t(x)] =
                static_cast<uint8_t>(std::clamp(value, 0, 255));
        }
    }
    return pixels;
}

Workload photo(const std::string& name, uint16_t width, uint16_t height, bool interlaced) {
    // Captured by value, because the function runs long after this call's parameters are gone.
    return {name, [=] {
                gif_writer::Gif gif{
                    .width = width, .height = height, .global_table = photo_palette()};
                gif.blocks.push_back(gif_writer::Image{.width = width,
                                                       .height = height,
                                                       .interlaced = interlaced,
                                                       .min_code_size = 8,
                                                       .pixels = photo_pixels(width, height)});
                return gif_writer::encode(gif);
            }};
}

}  // namespace

std::vector<Workload> workloads(const std::string& corpus_dir) {
    std::vector<Workload> all;
    std::filesystem::path real = std::filesystem::path(corpus_dir) / "real";
    std::error_code error;
    // With the error_code overload a missing folder counts as false instead of throwing, and the
    // made pictures are still returned.
    if (std::filesystem::is_directory(real, error)) {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(real, error))
            if (entry.path().extension() == ".gif") files.push_back(entry.path());
        // Directory iteration has no defined order; sorting keeps the benchmarks in the same
        // sequence on every machine.
        std::sort(files.begin(), files.end());
        for (const auto& path : files)
            all.emplace_back(path.filename().string(), [path] { return read_whole(path); });
    }
    all.push_back(photo("plax-photo-640x480.gif", 640, 480, false));
    all.push_back(photo("plax-photo-640x480-interlaced.gif", 640, 480, true));
    all.push_back(photo("plax-photo-2000x1500-interlaced.gif", 2000, 1500, true));
    return all;
}

uint64_t decoded_pixels(const ImageLayout& image, uint16_t lines) {
    uint64_t rows = image.height;
    if (!image.interlaced())
        rows = image.top >= lines ? 0 : std::min<uint64_t>(rows, lines - image.top);
    return rows * image.width;
}

// ---- SubBlockFeeder -------------------------------------------------------

SubBlockFeeder::SubBlockFeeder(const std::vector<uint8_t>& bytes, const ImageLayout& image)
    : file_(bytes), image_(image), buffer_(2 + bytes.size()) {
    // Offset n of the file lies at n + 2 here. The bytes are copied, but file_ and image_ are
    // references, so the caller's objects must outlive the feeder.
    std::memcpy(buffer_.data() + 2, bytes.data(), bytes.size());
}

void SubBlockFeeder::decode() {
    test_support::begin_image_data(
        {image_.left, image_.top, image_.width, image_.height, image_.packed},
        image_.min_code_size);
    for (size_t at : image_.sub_blocks) {
        // As the parser: a picture that is not interlaced is decoded down to the screen's bottom.
        if (plax::rows_dropped()) break;
        uint8_t* length_byte = buffer_.data() + 2 + at;
        test_support::decode_sub_block_at(length_byte);
        // The decoder put carried bytes over the two bytes in front; put them back.
        length_byte[-1] = file_[at - 1];
        length_byte[0] = file_[at];
    }
    // Reached after the early break as well, so each decode() closes the image it began.
    plax::end_lzw_image();
    plax::end_image_rows();
}

double run_process(const std::vector<std::string>& argv,
                   const std::vector<std::string>& extra_env) {
    std::vector<std::string> env_strings(extra_env);
    for (char** e = environ; *e != nullptr; ++e) env_strings.emplace_back(*e);
    std::vector<char*> env, args;
    // Pointers are taken only once the vector is complete, since growing it could move the strings
    // and leave them dangling. The null pointer added next ends the list, as posix_spawn requires.
    for (std::string& e : env_strings) env.push_back(e.data());
    env.push_back(nullptr);
    std::vector<std::string> argv_copy(argv);
    for (std::string& a : argv_copy) args.push_back(a.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    auto start = std::chrono::steady_clock::now();
    pid_t pid;
    // args[0] is used as a path, without a search of PATH, so argv must hold at least the
    // program's path.
    int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    // A signal can interrupt the wait; it is then simply repeated.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    auto end = std::chrono::steady_clock::now();
    // A child killed by a signal counts as failed, just like one with a non-zero exit code.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::chrono::duration<double>(end - start).count();
}

}  // namespace bench

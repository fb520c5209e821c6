#include "z100/snapshot.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace z100 {

namespace {

const char SCREENSHOT_PREFIX[] = "z100-screen-";
constexpr int MOST_SCREENSHOTS = 100000;

bool open_for_writing(const std::string& path, std::FILE*& file, std::string& error) {
    file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

bool finish(std::FILE* file, bool written, std::string& error) {
    if (written && std::ferror(file)) {
        error = std::strerror(errno);
        written = false;
    }
    if (std::fclose(file) != 0 && written) {
        error = std::strerror(errno);
        written = false;
    }
    return written;
}

// What a PNG is written from: `height` lines of `width` plane mixes, each
// read into a buffer when the PNG needs it.
struct ScreenLines {
    uint16_t width = SCREEN_WIDTH;
    uint16_t height = 0;
    Palette palette{};
    std::function<void(uint16_t line, uint8_t* mixes)> read;
};

ScreenLines lines_of(const Frame& frame) {
    assert(frame.pixels.size() == static_cast<size_t>(frame.width) * frame.height);
    return {frame.width, frame.height, frame.palette, [&frame](uint16_t line, uint8_t* mixes) {
                const uint8_t* at = &frame.pixels[static_cast<size_t>(line) * frame.width];
                std::copy(at, at + frame.width, mixes);
            }};
}

// How the PNG's rows come from the screen's lines.
struct Layout {
    uint16_t rows;
    Aspect aspect;
};

Layout layout_of(const ScreenLines& screen, Aspect aspect) {
    return {aspect == Aspect::four_by_three ? static_cast<uint16_t>(PICTURE_HEIGHT) : screen.height,
            aspect};
}

// One row of the PNG: its screen line packed two pixels a byte, the left one
// in the high nibble, as PNG packs 4-bit rows; `mixes` holds the line.
void pack_row(const ScreenLines& screen, Layout layout, uint16_t row, uint8_t* mixes,
              uint8_t* out) {
    uint16_t line = layout.aspect == Aspect::four_by_three ? line_shown(row, screen.height) : row;
    screen.read(line, mixes);
    assert(std::all_of(mixes, mixes + screen.width, [](uint8_t mix) { return mix < PLANE_MIXES; }));
    for (uint16_t x = 0; x < screen.width; x += 2)
        *out++ = static_cast<uint8_t>(mixes[x] << 4 | mixes[x + 1]);
}

[[noreturn]] void on_png_error(png_structp png, png_const_charp message) {
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

// zlib's state for the picture: a window of 16 rows holds the repeats of every
// dither pattern (8 rows tall) and keeps what a screenshot touches small, as
// a process's first touch of each page of memory is what a screenshot costs
// most.
constexpr int ZLIB_WINDOW_BITS = 13;
constexpr int ZLIB_MEMORY_LEVEL = 5;
static_assert((1 << ZLIB_WINDOW_BITS) >= 16 * SCREEN_WIDTH / 2, "the window holds 16 rows");

// libpng's part of write_png; false when it met an error. `row` is written
// after the setjmp but never read after a jump.
bool encode(png_structp png, png_infop info, std::FILE* file, const ScreenLines& screen,
            Layout layout, png_colorp palette, uint8_t* mixes, uint8_t* packed_row) {
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, screen.width, layout.rows, 4, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette, PLANE_MIXES);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, Z_BEST_SPEED);
    png_set_compression_window_bits(png, ZLIB_WINDOW_BITS);
    png_set_compression_mem_level(png, ZLIB_MEMORY_LEVEL);
    png_write_info(png, info);
    for (uint16_t row = 0; row < layout.rows; ++row) {
        pack_row(screen, layout, row, mixes, packed_row);
        png_write_row(png, packed_row);
    }
    png_write_end(png, info);
    return true;
}

// The frame as a 4-bit indexed PNG of its eight colours, laid out as asked:
// unfiltered rows, as filters do not help a dithered palette picture, and
// zlib's fastest level, which costs a fraction of the default's for a file a
// few tenths larger. Everything that must be released is made before the
// setjmp, so libpng's jump on an error skips no destructor.
bool write_png(std::FILE* file, const ScreenLines& screen, Aspect aspect, std::string& error) {
    static_assert(PLANE_MIXES <= 16, "every mix fits in a 4-bit index");
    static_assert(SCREEN_WIDTH % 2 == 0, "rows are whole bytes");
    assert(screen.width % 2 == 0);
    std::vector<uint8_t> mixes(screen.width), packed_row(screen.width / 2);
    png_color palette[PLANE_MIXES];
    for (int i = 0; i < PLANE_MIXES; ++i)
        palette[i] = {screen.palette[i][0], screen.palette[i][1], screen.palette[i][2]};

    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, on_png_error, on_png_warning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        error = "out of memory";
        return finish(file, false, error);
    }
    bool written = encode(png, info, file, screen, layout_of(screen, aspect), palette, mixes.data(),
                          packed_row.data());
    png_destroy_write_struct(&png, &info);
    return finish(file, written, error);
}

bool has_lines(const ScreenLines& screen, std::string& error) {
    if (screen.height != 0) return true;
    error = "the video registers give a screen of no lines";
    return false;
}

bool write_screenshot_of(const std::string& path, const ScreenLines& screen, std::string& error,
                         Aspect aspect) {
    if (!has_lines(screen, error)) return false;
    std::FILE* file;
    if (!open_for_writing(path, file, error)) return false;
    return write_png(file, screen, aspect, error);
}

}  // namespace

bool write_screenshot(const std::string& path, const Frame& frame, std::string& error,
                      Aspect aspect) {
    return write_screenshot_of(path, lines_of(frame), error, aspect);
}

bool write_screenshot(const std::string& path, const Machine& machine, std::string& error,
                      Aspect aspect) {
    const Geometry geometry = derive_geometry(machine.crtc().registers());
    const Planes& planes = machine.planes();
    ScreenLines screen{
        SCREEN_WIDTH, geometry.lines, palette_for(machine.display_setup()),
        [&](uint16_t line, uint8_t* mixes) { render_line(geometry, planes, line, mixes); }};
    return write_screenshot_of(path, screen, error, aspect);
}

bool write_new_screenshot(const std::string& path, const Frame& frame, bool& exists,
                          std::string& error, Aspect aspect) {
    exists = false;
    const ScreenLines screen = lines_of(frame);
    if (!has_lines(screen, error)) return false;
    int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        exists = errno == EEXIST;
        error = std::strerror(errno);
        return false;
    }
    std::FILE* file = fdopen(descriptor, "wb");
    if (file == nullptr) {
        error = std::strerror(errno);
        close(descriptor);
        unlink(path.c_str());
        return false;
    }
    if (write_png(file, screen, aspect, error)) return true;
    unlink(path.c_str());
    return false;
}

bool save_numbered_screenshot(const std::string& directory, const Frame& frame, std::string& saved,
                              std::string& error, Aspect aspect) {
    for (int number = 1; number <= MOST_SCREENSHOTS; ++number) {
        char name[64];
        std::snprintf(name, sizeof name, "%s%03d.png", SCREENSHOT_PREFIX, number);
        std::string path =
            directory.empty() || directory == "." ? std::string(name) : directory + "/" + name;
        bool exists = false;
        if (write_new_screenshot(path, frame, exists, error, aspect)) {
            saved = path;
            return true;
        }
        if (!exists) return false;
    }
    error = "every numbered name is taken";
    return false;
}

bool write_rgb_png(const std::string& path, uint32_t width, uint32_t height,
                   const std::vector<uint8_t>& rgb, std::string& error) {
    if (rgb.size() != static_cast<size_t>(width) * height * 3 || width == 0 || height == 0) {
        error = "no picture to write";
        return false;
    }
    std::FILE* file;
    if (!open_for_writing(path, file, error)) return false;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGB;
    bool written = png_image_write_to_stdio(&image, file, 0, rgb.data(),
                                            static_cast<png_int_32>(width) * 3, nullptr) != 0;
    if (!written) error = image.message;
    png_image_free(&image);
    return finish(file, written, error);
}

bool write_planes(const std::string& path, const Planes& planes, std::string& error) {
    std::FILE* file;
    if (!open_for_writing(path, file, error)) return false;
    bool written = true;
    for (const auto& plane : planes.bytes) {
        if (std::fwrite(plane.data(), 1, plane.size(), file) != plane.size()) {
            error = std::strerror(errno);
            written = false;
            break;
        }
    }
    return finish(file, written, error);
}

}  // namespace z100

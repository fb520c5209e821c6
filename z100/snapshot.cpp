#include "z100/snapshot.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace z100 {

namespace {

const char SCREENSHOT_PREFIX[] = "z100-screen-";
constexpr int MOST_SCREENSHOTS = 100000;

static_assert(sizeof(Palette) == PLANE_MIXES * 3, "libpng reads the palette as packed R, G, B");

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

bool write_png(std::FILE* file, const Frame& frame, std::string& error) {
    assert(frame.pixels.size() == static_cast<size_t>(frame.width) * frame.height);
    assert(std::all_of(frame.pixels.begin(), frame.pixels.end(),
                       [](uint8_t mix) { return mix < PLANE_MIXES; }));
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = frame.width;
    image.height = frame.height;
    // Eight entries: libpng packs two pixels a byte. Unfiltered rows and a
    // low compression level cost a fraction of what the default settings do,
    // for a file that stays small, as dithered planes compress well.
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = PLANE_MIXES;
    image.flags = PNG_IMAGE_FLAG_FAST;
    bool written = png_image_write_to_stdio(&image, file, 0, frame.pixels.data(), frame.width,
                                            frame.palette.data()) != 0;
    if (!written) error = image.message;
    png_image_free(&image);
    return finish(file, written, error);
}

bool has_lines(const Frame& frame, std::string& error) {
    if (frame.height != 0) return true;
    error = "the video registers give a screen of no lines";
    return false;
}

}  // namespace

bool write_screenshot(const std::string& path, const Frame& frame, std::string& error) {
    if (!has_lines(frame, error)) return false;
    std::FILE* file;
    if (!open_for_writing(path, file, error)) return false;
    return write_png(file, frame, error);
}

bool write_new_screenshot(const std::string& path, const Frame& frame, bool& exists,
                          std::string& error) {
    exists = false;
    if (!has_lines(frame, error)) return false;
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
    if (write_png(file, frame, error)) return true;
    unlink(path.c_str());
    return false;
}

bool save_numbered_screenshot(const std::string& directory, const Frame& frame, std::string& saved,
                              std::string& error) {
    for (int number = 1; number <= MOST_SCREENSHOTS; ++number) {
        char name[64];
        std::snprintf(name, sizeof name, "%s%03d.png", SCREENSHOT_PREFIX, number);
        std::string path =
            directory.empty() || directory == "." ? std::string(name) : directory + "/" + name;
        bool exists = false;
        if (write_new_screenshot(path, frame, exists, error)) {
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

#include "z100/snapshot.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace z100 {

namespace {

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
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = frame.width;
    image.height = frame.height;
    image.format = PNG_FORMAT_RGB;
    bool written = png_image_write_to_stdio(&image, file, 0, frame.rgb.data(),
                                            static_cast<png_int_32>(frame.width) * 3, nullptr) != 0;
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

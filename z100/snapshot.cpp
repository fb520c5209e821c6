#include "z100/snapshot.h"

#include <png.h>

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

}  // namespace

bool write_screenshot(const std::string& path, const Frame& frame, std::string& error) {
    if (frame.height == 0) {
        error = "the video registers give a screen of no lines";
        return false;
    }
    std::FILE* file;
    if (!open_for_writing(path, file, error)) return false;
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

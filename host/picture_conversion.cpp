/*
 * Makes a GIF in memory from the bytes a picture already carries, or else from its file. A picture
 * that cannot be read or converted gives a line on stderr and a null pointer. Failing to keep a
 * copy on disk gives only the line: the GIF is still returned and the run can go on.
 */
#include "host/picture_conversion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/convert/convert.h"
#include "host/run_outputs.h"

namespace host {

namespace {

// How messages name a picture.
std::string picture_label(const Picture& picture) {
    return picture.path == STANDARD_INPUT_WORD ? "standard input" : picture.path;
}

// A file read whole, refused before reading when it is larger than any
// picture a conversion takes.
std::shared_ptr<const std::vector<uint8_t>> read_picture_file(const std::string& path,
                                                              uint64_t most, std::string& error) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info;
    // When open fails, fstat is skipped, so errno belongs to whichever call failed. It is turned
    // into text before close, which may change it.
    if (fd < 0 || fstat(fd, &info) != 0) {
        error = std::strerror(errno);
        if (fd >= 0) close(fd);
        return nullptr;
    }
    if (static_cast<uint64_t>(info.st_size) > most) {
        error = "the file is " + std::to_string(info.st_size) + " bytes, more than " +
                std::to_string(most) + " a picture may take";
        close(fd);
        return nullptr;
    }
    std::shared_ptr<const std::vector<uint8_t>> bytes = read_all(fd);
    close(fd);
    return bytes;
}

}  // namespace

std::shared_ptr<const std::vector<uint8_t>> converted_gif(const Picture& picture,
                                                          const LaunchOptions& options) {
    const char* program = options.program.c_str();
    const std::string label = picture_label(picture);
    ConvertOptions convert_options;
    convert_options.fit = options.fit;
    std::string error;
    // Bytes already in memory are used as they are; the size limit is checked here only for a
    // file.
    std::shared_ptr<const std::vector<uint8_t>> bytes =
        picture.bytes ? picture.bytes
                      : read_picture_file(picture.path, convert_options.max_bytes, error);
    if (!bytes) {
        std::fprintf(stderr, "%s: %s cannot be read: %s\n", program, label.c_str(), error.c_str());
        return nullptr;
    }
    Conversion conversion;
    if (!convert_to_gif(*bytes, convert_options, conversion, error)) {
        std::fprintf(stderr, "%s: %s cannot be shown: %s\n", program, label.c_str(), error.c_str());
        return nullptr;
    }
    std::fprintf(stderr, "%s: %s is %s; shown as a %ux%u GIF of %d colours\n", program,
                 label.c_str(), kind_name(conversion.kind), unsigned{conversion.width},
                 unsigned{conversion.height}, conversion.colours);
    const std::string kept = output_file(options, Output::converted, picture.output_stem);
    if (!kept.empty()) {
        std::FILE* file = std::fopen(kept.c_str(), "wb");
        bool written =
            file != nullptr && std::fwrite(conversion.gif.data(), 1, conversion.gif.size(), file) ==
                                   conversion.gif.size();
        // fclose writes out what is still buffered, so a full disk may show only here. It comes
        // first in the condition so that the file is closed even after a short write.
        if (file != nullptr) written = std::fclose(file) == 0 && written;
        if (!written)
            std::fprintf(stderr, "%s: cannot write the converted picture %s: %s\n", program,
                         kept.c_str(), std::strerror(errno));
    }
    // The move hands the buffer over without copying it and has to come last, since the writing
    // above still reads conversion.gif.
    return std::make_shared<const std::vector<uint8_t>>(std::move(conversion.gif));
}

}  // namespace host

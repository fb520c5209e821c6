// TIFF with libtiff: the first page as RGB over black, upright by its orientation tag,
// whatever its photometric kind. Its errors and warnings come to this handle
// only, never to stderr.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "host/convert/decoders.h"

namespace host::convert {

namespace {

struct Reading {
    const std::vector<uint8_t>* bytes;
    uint64_t position;
    char message[512];
};

tmsize_t read_bytes(thandle_t handle, void* out, tmsize_t length) {
    auto* reading = static_cast<Reading*>(handle);
    const uint64_t size = reading->bytes->size();
    if (length <= 0 || reading->position >= size) return 0;
    const uint64_t n = std::min<uint64_t>(uint64_t(length), size - reading->position);
    std::memcpy(out, reading->bytes->data() + reading->position, n);
    reading->position += n;
    return tmsize_t(n);
}

tmsize_t no_write(thandle_t, void*, tmsize_t) {
    return 0;
}

toff_t seek(thandle_t handle, toff_t offset, int whence) {
    auto* reading = static_cast<Reading*>(handle);
    const uint64_t base = whence == SEEK_CUR   ? reading->position
                          : whence == SEEK_END ? reading->bytes->size()
                                               : 0;
    // Past the end is allowed, as for a file; a read there gives nothing.
    reading->position = base + offset;
    return reading->position;
}

int no_close(thandle_t) {
    return 0;
}
toff_t size_of(thandle_t handle) {
    return static_cast<Reading*>(handle)->bytes->size();
}
int no_map(thandle_t, void**, toff_t*) {
    return 0;
}
void no_unmap(thandle_t, void*, toff_t) {}

// The first error is the one that says what went wrong.
int on_error(TIFF*, void* user, const char* module, const char* format, va_list arguments) {
    auto* reading = static_cast<Reading*>(user);
    if (reading->message[0] == '\0') {
        char said[400];
        std::vsnprintf(said, sizeof said, format, arguments);
        std::snprintf(reading->message, sizeof reading->message, "%s: %s", module ? module : "",
                      said);
    }
    return 1;
}

int on_warning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

bool read_tiff(TIFF* tiff, Reading& reading, const ConvertOptions& options, Image& out,
               std::string& error) {
    uint32_t width = 0, height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    // The pixels libtiff fills and their bytes.
    if (!size_allowed(PictureKind::tiff, width, height, 8, options, error)) return false;
    char reason[1024] = "";
    if (!TIFFRGBAImageOK(tiff, reason)) {
        error = library_error(PictureKind::tiff, "libtiff", reason);
        return false;
    }
    // libtiff fills 32-bit words, red in the low byte, its colours already
    // multiplied by their alpha: laid over black.
    std::vector<uint32_t> words(size_t(width) * height);
    if (!TIFFReadRGBAImageOriented(tiff, width, height, words.data(), ORIENTATION_TOPLEFT, 1)) {
        error = library_error(PictureKind::tiff, "libtiff",
                              reading.message[0] ? reading.message : "cannot read the picture");
        return false;
    }
    out.width = width;
    out.height = height;
    out.channels = 3;
    out.pixels.resize(words.size() * 3);
    for (size_t i = 0; i < words.size(); ++i) {
        out.pixels[i * 3] = uint8_t(TIFFGetR(words[i]));
        out.pixels[i * 3 + 1] = uint8_t(TIFFGetG(words[i]));
        out.pixels[i * 3 + 2] = uint8_t(TIFFGetB(words[i]));
    }
    return true;
}

}  // namespace

bool decode_tiff(const std::vector<uint8_t>& bytes, const ConvertOptions& options, Image& out,
                 std::string& error) {
    // A few of libtiff's messages still go to its process-wide handlers.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    Reading reading{&bytes, 0, {}};
    TIFFOpenOptions* open_options = TIFFOpenOptionsAlloc();
    if (open_options == nullptr) {
        error = "libtiff cannot start";
        return false;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(open_options, on_error, &reading);
    TIFFOpenOptionsSetWarningHandlerExtR(open_options, on_warning, &reading);
    TIFFOpenOptionsSetMaxSingleMemAlloc(open_options, tmsize_t(options.max_bytes));
    // "m": no mapping, the bytes are read through read_bytes.
    TIFF* tiff = TIFFClientOpenExt("picture", "rm", &reading, read_bytes, no_write, seek, no_close,
                                   size_of, no_map, no_unmap, open_options);
    TIFFOpenOptionsFree(open_options);
    if (tiff == nullptr) {
        error = library_error(PictureKind::tiff, "libtiff",
                              reading.message[0] ? reading.message : "cannot open the file");
        return false;
    }
    const bool ok = read_tiff(tiff, reading, options, out, error);
    TIFFClose(tiff);
    return ok;
}

}  // namespace host::convert

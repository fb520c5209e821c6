// PNG with libpng: 8 bits of RGB or RGBA, whatever the file holds. An APNG's
// extra chunks are unknown to libpng, which reads the default image.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "host/convert/decoders.h"

namespace host::convert {

namespace {

// One object serves as both libpng's error pointer and its read pointer. It lives in decode_png's
// frame, outside the one longjmp abandons, so message can still be read after a failure.
struct Reading {
    const std::vector<uint8_t>* bytes;
    size_t position;
    char message[256];
};

// libpng requires that its error function never return. The text is copied before the jump,
// because it may sit in a buffer of a frame the jump discards.
[[noreturn]] void on_error(png_structp png, png_const_charp message) {
    auto* reading = static_cast<Reading*>(png_get_error_ptr(png));
    std::snprintf(reading->message, sizeof reading->message, "%s", message);
    png_longjmp(png, 1);
}

// An empty handler keeps warnings quiet: given a null one, libpng prints them to stderr.
void on_warning(png_structp, png_const_charp) {}

void read_bytes(png_structp png, png_bytep out, size_t length) {
    auto* reading = static_cast<Reading*>(png_get_io_ptr(png));
    const size_t left = reading->bytes->size() - reading->position;
    // position never passes the size, so left cannot wrap. png_error does not return, so the copy
    // below runs only when all the bytes are there.
    if (length > left) png_error(png, "unexpected end of file");
    std::memcpy(out, reading->bytes->data() + reading->position, length);
    reading->position += length;
}

// Everything that may longjmp, in a frame of plain objects only.
bool read_png(png_structp png, png_infop info, const ConvertOptions& options, Image& out,
              std::string& error, bool& refused) {
    // Any png_error below comes back here and gives false; out may then be partly filled.
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (!size_allowed(PictureKind::png, width, height, 4, options, error)) {
        refused = true;
        return false;
    }
    // Palettes, grey of less than 8 bits, transparency chunks, 16-bit samples and grey all end as
    // 8-bit RGB or RGBA: a 1-bit grey picture with a transparent shade comes out with 4 channels.
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    // Asked before png_read_update_info, which fixes the row layout; gives 7 passes for an
    // interlaced file, 1 otherwise.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const int channels = png_get_channels(png, info);
    // png_read_row writes as many bytes as libpng's row has, so a row longer than width * channels
    // would run past the buffer.
    if ((channels != 3 && channels != 4) || png_get_rowbytes(png, info) != size_t(width) * channels)
        png_error(png, "unexpected pixel layout");
    out.width = width;
    out.height = height;
    out.channels = channels;
    out.pixels.assign(size_t(width) * height * channels, 0);
    // Row by row: an interlaced picture's passes land on the rows they fill.
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, &out.pixels[size_t(y) * width * channels], nullptr);
    // Reads on to the end chunk, so a file cut after its last row still fails.
    png_read_end(png, nullptr);
    return true;
}

}  // namespace

bool decode_png(const std::vector<uint8_t>& bytes, const ConvertOptions& options, Image& out,
                std::string& error) {
    Reading reading{&bytes, 0, {}};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reading, on_error, on_warning);
    if (png == nullptr) {
        error = "libpng cannot start";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    bool refused = false, ok = false;
    if (info != nullptr) {
        png_set_read_fn(png, &reading, read_bytes);
        ok = read_png(png, info, options, out, error, refused);
    }
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    // A refused size keeps the error size_allowed wrote; libpng left no message for it.
    if (!ok && !refused) error = library_error(PictureKind::png, "libpng", reading.message);
    return ok;
}

}  // namespace host::convert

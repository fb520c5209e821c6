/*
 * Decodes PNG files with libpng's simplified API, into packed RGB rows or only as far as the
 * header to count palette entries. Failures come back as an empty or zero result, not as an
 * exception.
 */
#include "tests/support/png_reader.h"

#include <png.h>

#include <cstring>

namespace test_support {

RgbImage read_png(const std::string& path) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGB;
    RgbImage result;
    result.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, result.rgb.data(), 0, nullptr)) return {};
    result.width = image.width;
    result.height = image.height;
    return result;
}

unsigned png_palette_colours(const std::string& path) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return 0;
    unsigned colours = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0 ? image.colormap_entries : 0;
    // Only the header was read, so libpng's state must be freed here; png_image_finish_read does
    // that itself.
    png_image_free(&image);
    return colours;
}

}  // namespace test_support

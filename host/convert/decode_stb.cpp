// BMP and PNM with stb_image, compiled here with those two readers only, so
// that no other of its readers is ever reached; the size is read and checked
// before it decodes.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_BMP
#define STBI_ONLY_PNM
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#include <stb_image.h>

#include <climits>
#include <cstring>

#include "host/convert/decoders.h"

namespace host::convert {

bool decode_stb(PictureKind kind, const std::vector<uint8_t>& bytes, const ConvertOptions& options,
                Image& out, std::string& error) {
    if (bytes.size() > size_t(INT_MAX)) {
        error = std::string(kind_name(kind)) + " of more than 2 GiB is not read";
        return false;
    }
    const int length = int(bytes.size());
    int width = 0, height = 0, components = 0;
    if (!stbi_info_from_memory(bytes.data(), length, &width, &height, &components)) {
        error = library_error(kind, "stb_image", stbi_failure_reason());
        return false;
    }
    // 16-bit samples, and the 8-bit copy stb_image makes of them.
    if (!size_allowed(kind, uint32_t(width), uint32_t(height), 12, options, error)) return false;
    const int channels = components == 2 || components == 4 ? 4 : 3;
    int w = 0, h = 0, file_components = 0;
    stbi_uc* pixels =
        stbi_load_from_memory(bytes.data(), length, &w, &h, &file_components, channels);
    if (pixels == nullptr) {
        error = library_error(kind, "stb_image", stbi_failure_reason());
        return false;
    }
    out.width = uint32_t(w);
    out.height = uint32_t(h);
    out.channels = channels;
    out.pixels.assign(pixels, pixels + size_t(w) * h * channels);
    stbi_image_free(pixels);
    return true;
}

}  // namespace host::convert

// HEIC and AVIF with libheif (libde265, dav1d or libaom below it): the
// primary image, turned and mirrored as the file says.
#include <libheif/heif.h>

#include <algorithm>
#include <cstring>

#include "host/convert/decoders.h"

namespace host::convert {

namespace {

// A side beyond this is refused by libheif itself, before it allocates.
constexpr int MAX_SIDE = 1 << 16;

bool decode_primary(PictureKind kind, heif_context* context, const ConvertOptions& options,
                    Image& out, std::string& error) {
    heif_image_handle* handle = nullptr;
    heif_error result = heif_context_get_primary_image_handle(context, &handle);
    if (result.code != heif_error_Ok) {
        error = library_error(kind, "libheif", result.message);
        return false;
    }
    const int width = heif_image_handle_get_width(handle);
    const int height = heif_image_handle_get_height(handle);
    // The coded planes, their RGBA and the copy.
    if (!size_allowed(kind, uint32_t(std::max(width, 0)), uint32_t(std::max(height, 0)), 12,
                      options, error)) {
        heif_image_handle_release(handle);
        return false;
    }
    const bool alpha = heif_image_handle_has_alpha_channel(handle);
    heif_image* image = nullptr;
    result = heif_decode_image(handle, &image, heif_colorspace_RGB,
                               alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                               nullptr);
    heif_image_handle_release(handle);
    if (result.code != heif_error_Ok) {
        error = library_error(kind, "libheif", result.message);
        heif_image_release(image);
        return false;
    }
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    const int w = heif_image_get_width(image, heif_channel_interleaved);
    const int h = heif_image_get_height(image, heif_channel_interleaved);
    const int channels = alpha ? 4 : 3;
    const bool ok = plane != nullptr && w > 0 && h > 0 && stride >= w * channels &&
                    heif_image_get_bits_per_pixel_range(image, heif_channel_interleaved) == 8;
    if (ok) {
        out.width = uint32_t(w);
        out.height = uint32_t(h);
        out.channels = channels;
        out.pixels.resize(size_t(w) * h * channels);
        for (int y = 0; y < h; ++y)
            std::memcpy(&out.pixels[size_t(y) * w * channels], plane + size_t(y) * stride,
                        size_t(w) * channels);
    } else {
        error = library_error(kind, "libheif", "unexpected pixel layout");
    }
    heif_image_release(image);
    return ok;
}

}  // namespace

bool decode_heif(PictureKind kind, const std::vector<uint8_t>& bytes, const ConvertOptions& options,
                 Image& out, std::string& error) {
    heif_context* context = heif_context_alloc();
    if (context == nullptr) {
        error = "libheif cannot start";
        return false;
    }
    heif_context_set_maximum_image_size_limit(context, MAX_SIDE);
    const heif_error result =
        heif_context_read_from_memory_without_copy(context, bytes.data(), bytes.size(), nullptr);
    bool ok = false;
    if (result.code != heif_error_Ok)
        error = library_error(kind, "libheif", result.message);
    else
        ok = decode_primary(kind, context, options, out, error);
    heif_context_free(context);
    return ok;
}

}  // namespace host::convert

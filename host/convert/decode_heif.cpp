// HEIC and AVIF with libheif (libde265, dav1d or libaom below it): the
// primary image, turned and mirrored as the file says.
//
// libheif is loaded when the first HEIC or AVIF is converted, not linked:
// loading it and its codecs (libde265, x265, dav1d, libaom, libnuma) and
// libde265's own start-up took 4.4 ms of every run's 7.4 ms start, for
// pictures most runs never see.
#include <dlfcn.h>
#include <libheif/heif.h>

#include <algorithm>
#include <cstring>

#include "host/convert/decoders.h"

// The file the library is loaded from: the major version the header is of.
#if LIBHEIF_NUMERIC_VERSION < 0x01000000 || LIBHEIF_NUMERIC_VERSION >= 0x02000000
#error "libheif.so.1 is loaded below: a libheif of another major version needs its name here"
#endif

namespace host::convert {

namespace {

constexpr char HEIF_LIBRARY_FILE[] = "libheif.so.1";

// The functions of libheif used here, each named once: a field of
// HeifLibrary named as the function less its "heif_", of the type the header
// declares, taken from the library by the function's name.
#define HEIF_FUNCTIONS(FUNCTION)                    \
    FUNCTION(context_alloc)                         \
    FUNCTION(context_free)                          \
    FUNCTION(context_set_maximum_image_size_limit)  \
    FUNCTION(context_read_from_memory_without_copy) \
    FUNCTION(context_get_primary_image_handle)      \
    FUNCTION(image_handle_get_width)                \
    FUNCTION(image_handle_get_height)               \
    FUNCTION(image_handle_has_alpha_channel)        \
    FUNCTION(image_handle_release)                  \
    FUNCTION(decode_image)                          \
    FUNCTION(image_get_plane_readonly)              \
    FUNCTION(image_get_width)                       \
    FUNCTION(image_get_height)                      \
    FUNCTION(image_get_bits_per_pixel_range)        \
    FUNCTION(image_release)

struct HeifLibrary {
#define HEIF_FIELD(name) decltype(&heif_##name) name;
    HEIF_FUNCTIONS(HEIF_FIELD)
#undef HEIF_FIELD
};

template <typename Function>
bool take(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// libheif's functions, loaded once (never unloaded: its codecs keep state
// of their own); nullptr when it cannot be loaded, the reason in error.
const HeifLibrary* heif_library(std::string& error) {
    static HeifLibrary functions;
    static const char* failure = []() -> const char* {
        void* library = dlopen(HEIF_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return "cannot be loaded";
        bool all = true;
#define HEIF_TAKE(name) all = all && take(library, "heif_" #name, functions.name);
        HEIF_FUNCTIONS(HEIF_TAKE)
#undef HEIF_TAKE
        return all ? nullptr : "lacks a function this program uses";
    }();
    if (failure != nullptr) {
        error = std::string("libheif cannot start: ") + HEIF_LIBRARY_FILE + " " + failure;
        return nullptr;
    }
    return &functions;
}
#undef HEIF_FUNCTIONS

// A side beyond this is refused by libheif itself, before it allocates.
constexpr int MAX_SIDE = 1 << 16;

bool decode_primary(const HeifLibrary& heif, PictureKind kind, heif_context* context,
                    const ConvertOptions& options, Image& out, std::string& error) {
    heif_image_handle* handle = nullptr;
    heif_error result = heif.context_get_primary_image_handle(context, &handle);
    if (result.code != heif_error_Ok) {
        error = library_error(kind, "libheif", result.message);
        return false;
    }
    const int width = heif.image_handle_get_width(handle);
    const int height = heif.image_handle_get_height(handle);
    // The coded planes, their RGBA and the copy.
    if (!size_allowed(kind, uint32_t(std::max(width, 0)), uint32_t(std::max(height, 0)), 12,
                      options, error)) {
        heif.image_handle_release(handle);
        return false;
    }
    const bool alpha = heif.image_handle_has_alpha_channel(handle);
    heif_image* image = nullptr;
    result = heif.decode_image(handle, &image, heif_colorspace_RGB,
                               alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                               nullptr);
    heif.image_handle_release(handle);
    if (result.code != heif_error_Ok) {
        error = library_error(kind, "libheif", result.message);
        heif.image_release(image);
        return false;
    }
    int stride = 0;
    const uint8_t* plane = heif.image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    const int w = heif.image_get_width(image, heif_channel_interleaved);
    const int h = heif.image_get_height(image, heif_channel_interleaved);
    const int channels = alpha ? 4 : 3;
    const bool ok = plane != nullptr && w > 0 && h > 0 && stride >= w * channels &&
                    heif.image_get_bits_per_pixel_range(image, heif_channel_interleaved) == 8;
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
    heif.image_release(image);
    return ok;
}

}  // namespace

bool decode_heif(PictureKind kind, const std::vector<uint8_t>& bytes, const ConvertOptions& options,
                 Image& out, std::string& error) {
    const HeifLibrary* library = heif_library(error);
    if (library == nullptr) return false;
    const HeifLibrary& heif = *library;
    heif_context* context = heif.context_alloc();
    if (context == nullptr) {
        error = "libheif cannot start";
        return false;
    }
    heif.context_set_maximum_image_size_limit(context, MAX_SIDE);
    const heif_error result =
        heif.context_read_from_memory_without_copy(context, bytes.data(), bytes.size(), nullptr);
    bool ok = false;
    if (result.code != heif_error_Ok)
        error = library_error(kind, "libheif", result.message);
    else
        ok = decode_primary(heif, kind, context, options, out, error);
    heif.context_free(context);
    return ok;
}

}  // namespace host::convert

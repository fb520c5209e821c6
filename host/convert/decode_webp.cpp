// WebP with libwebp: a still picture by the plain decoder, an animation's
// first frame, composed on its canvas, by libwebpdemux's animation decoder.
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>

#include "host/convert/decoders.h"

namespace host::convert {

namespace {

// The switch has no default, so a compiler can warn of a status left out; the last return serves
// values outside the enum.
const char* status_text(VP8StatusCode status) {
    switch (status) {
        case VP8_STATUS_OK:
            return "no error";
        case VP8_STATUS_OUT_OF_MEMORY:
            return "out of memory";
        case VP8_STATUS_INVALID_PARAM:
            return "invalid parameter";
        case VP8_STATUS_BITSTREAM_ERROR:
            return "bitstream error";
        case VP8_STATUS_UNSUPPORTED_FEATURE:
            return "unsupported feature";
        case VP8_STATUS_SUSPENDED:
            return "suspended";
        case VP8_STATUS_USER_ABORT:
            return "aborted";
        case VP8_STATUS_NOT_ENOUGH_DATA:
            return "not enough data";
    }
    return "unknown error";
}

// Relies on decode_webp having checked the size first, since the decoder allocates whole canvases.
bool first_frame(const std::vector<uint8_t>& bytes, Image& out, std::string& error) {
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) {
        error = "libwebp's animation decoder cannot start";
        return false;
    }
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    // Only points at the caller's bytes, which must stay unchanged until the decoder is deleted.
    const WebPData data{bytes.data(), bytes.size()};
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    WebPAnimInfo info{};
    uint8_t* canvas = nullptr;
    int timestamp = 0;
    // The order matters: a null decoder stops the chain before either call, and the canvas size is
    // known before the frame is composed.
    bool ok = decoder != nullptr && WebPAnimDecoderGetInfo(decoder, &info) &&
              WebPAnimDecoderGetNext(decoder, &canvas, &timestamp);
    if (ok) {
        out.width = info.canvas_width;
        out.height = info.canvas_height;
        out.channels = 4;
        // The canvas belongs to the decoder, so it is copied before the delete below. A canvas of
        // 100 x 50 gives 20000 bytes.
        out.pixels.assign(canvas, canvas + size_t(out.width) * out.height * 4);
    } else {
        error =
            library_error(PictureKind::webp, "libwebp",
                          decoder ? "cannot decode the first frame" : "cannot read the animation");
    }
    // Reached on success and failure alike; libwebp accepts a null decoder here.
    WebPAnimDecoderDelete(decoder);
    return ok;
}

}  // namespace

bool decode_webp(const std::vector<uint8_t>& bytes, const ConvertOptions& options, Image& out,
                 std::string& error) {
    WebPBitstreamFeatures features;
    // Parses the headers only, so the size can be refused before any pixel is decoded.
    const VP8StatusCode status = WebPGetFeatures(bytes.data(), bytes.size(), &features);
    if (status != VP8_STATUS_OK) {
        error = library_error(PictureKind::webp, "libwebp", status_text(status));
        return false;
    }
    // An animation holds its canvas and the one before besides the copy.
    const uint64_t bytes_per_pixel = features.has_animation ? 12 : 4;
    if (!size_allowed(PictureKind::webp, uint32_t(features.width), uint32_t(features.height),
                      bytes_per_pixel, options, error))
        return false;
    // Has to branch off here: WebPDecode does not take animations and would answer with
    // unsupported feature.
    if (features.has_animation) return first_frame(bytes, out, error);

    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) {
        error = "libwebp cannot start";
        return false;
    }
    out.width = uint32_t(features.width);
    out.height = uint32_t(features.height);
    // This choice and the colorspace below must agree, or libwebp would write rows of another
    // length than the stride says.
    out.channels = features.has_alpha ? 4 : 3;
    out.pixels.assign(size_t(out.width) * out.height * out.channels, 0);
    config.output.colorspace = features.has_alpha ? MODE_RGBA : MODE_RGB;
    // libwebp writes straight into out.pixels, which saves a second buffer; the vector must not be
    // resized until the decoding ends. For 100 x 50 without alpha the stride is 300 and the size
    // 15000.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = out.pixels.data();
    // The cast cannot overflow: a WebP side is at most 16383, so a row takes at most 65532 bytes.
    config.output.u.RGBA.stride = int(out.width) * out.channels;
    config.output.u.RGBA.size = out.pixels.size();
    const VP8StatusCode decoded = WebPDecode(bytes.data(), bytes.size(), &config);
    // Leaves out.pixels alone, as external memory is not libwebp's to free.
    WebPFreeDecBuffer(&config.output);
    // On failure out keeps its size and whatever was decoded, so the result alone tells whether it
    // can be used.
    if (decoded != VP8_STATUS_OK) {
        error = library_error(PictureKind::webp, "libwebp", status_text(decoded));
        return false;
    }
    return true;
}

}  // namespace host::convert

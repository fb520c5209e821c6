// JPEG with libjpeg-turbo, decoded at the smallest DCT scale that still
// covers the fitted size (an eighth of the work and memory for a large
// photograph), then turned upright by its EXIF orientation, read with libexif.
#include <cstdio>  // jpeglib.h needs FILE and size_t first
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on
#include <libexif/exif-data.h>

#include <csetjmp>
#include <cstring>

#include "host/convert/decoders.h"

namespace host::convert {

namespace {

// A file of more scans than this is taken for an attack on the decoder's time:
// each progressive scan walks all of the picture's coefficients.
constexpr int MAX_SCANS = 1000;

struct ErrorManager {
    jpeg_error_mgr manager;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void fail(j_common_ptr cinfo) {
    auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, errors->message);
    std::longjmp(errors->jump, 1);
}

// The warnings that mean damaged picture data stop the decoding: libjpeg would
// fill the rest with grey and go on.
void on_message(j_common_ptr cinfo, int level) {
    if (level != -1) return;
    switch (cinfo->err->msg_code) {
        case JWRN_JPEG_EOF:
        case JWRN_EXTRANEOUS_DATA:  // a scan that ended early: its data damaged
        case JWRN_HIT_MARKER:
        case JWRN_HUFF_BAD_CODE:
        case JWRN_ARITH_BAD_CODE:
        case JWRN_MUST_RESYNC:
        case JWRN_NOT_SEQUENTIAL:
        case JWRN_BOGUS_PROGRESSION:
            fail(cinfo);
        default:
            break;
    }
}

void on_progress(j_common_ptr cinfo) {
    auto* decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (decompress->input_scan_number > MAX_SCANS) {
        auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
        std::snprintf(errors->message, sizeof errors->message, "more than %d scans", MAX_SCANS);
        std::longjmp(errors->jump, 1);
    }
}

// The orientation of IFD 0 (the picture's; IFD 1 is its thumbnail's), 1
// when there is none.
int exif_orientation(j_decompress_ptr cinfo) {
    for (jpeg_saved_marker_ptr marker = cinfo->marker_list; marker; marker = marker->next) {
        if (marker->marker != JPEG_APP0 + 1 || marker->data_length < 6 ||
            std::memcmp(marker->data, "Exif\0\0", 6) != 0)
            continue;
        ExifData* exif = exif_data_new_from_data(marker->data, marker->data_length);
        if (exif == nullptr) continue;
        int orientation = 1;
        ExifEntry* entry = exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
        if (entry != nullptr && entry->format == EXIF_FORMAT_SHORT && entry->components >= 1 &&
            entry->size >= 2)
            orientation = exif_get_short(entry->data, exif_data_get_byte_order(exif));
        exif_data_unref(exif);
        return orientation;
    }
    return 1;
}

// Everything that may longjmp, in a frame of plain objects only.
bool read_jpeg(j_decompress_ptr cinfo, ErrorManager& errors, const std::vector<uint8_t>& bytes,
               const ConvertOptions& options, Image& out, int& orientation, std::string& error,
               bool& refused) {
    if (setjmp(errors.jump)) return false;
    jpeg_create_decompress(cinfo);
    jpeg_mem_src(cinfo, bytes.data(), bytes.size());
    jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xffff);
    jpeg_read_header(cinfo, TRUE);
    if (!size_allowed(PictureKind::jpeg, cinfo->image_width, cinfo->image_height, 0, options,
                      error)) {
        refused = true;
        return false;
    }
    orientation = exif_orientation(cinfo);
    const bool turned = orientation >= 5 && orientation <= 8;
    Size shown = fitted_size({cinfo->image_width, cinfo->image_height}, options.fit);
    if (turned) shown = fitted_size({cinfo->image_height, cinfo->image_width}, options.fit);
    const Size stored = turned ? Size{shown.height, shown.width} : shown;
    const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    cinfo->scale_denom = 8;
    for (unsigned eighths = 1; eighths <= 8; ++eighths) {
        cinfo->scale_num = eighths;
        jpeg_calc_output_dimensions(cinfo);
        if (cinfo->output_width >= stored.width && cinfo->output_height >= stored.height) break;
    }
    // The pixels, a turned copy, and a progressive file's coefficients.
    uint64_t needed = uint64_t(cinfo->output_width) * cinfo->output_height *
                      cinfo->out_color_components * (orientation == 1 ? 1 : 2);
    if (jpeg_has_multiple_scans(cinfo))
        for (int c = 0; c < cinfo->num_components; ++c)
            needed += uint64_t(cinfo->comp_info[c].width_in_blocks) *
                      cinfo->comp_info[c].height_in_blocks * DCTSIZE2 * sizeof(JCOEF);
    if (!size_allowed(PictureKind::jpeg, cinfo->image_width, cinfo->image_height, 0, options, error,
                      needed)) {
        refused = true;
        return false;
    }
    cinfo->mem->max_memory_to_use = long(options.max_bytes);
    jpeg_start_decompress(cinfo);
    out.full = turned ? Size{cinfo->image_height, cinfo->image_width}
                      : Size{cinfo->image_width, cinfo->image_height};
    out.width = cinfo->output_width;
    out.height = cinfo->output_height;
    out.channels = cinfo->output_components;
    out.pixels.assign(size_t(out.width) * out.height * out.channels, 0);
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW row = &out.pixels[size_t(cinfo->output_scanline) * out.width * out.channels];
        jpeg_read_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

}  // namespace

bool decode_jpeg(const std::vector<uint8_t>& bytes, const ConvertOptions& options, Image& out,
                 std::string& error) {
    jpeg_decompress_struct cinfo{};
    ErrorManager errors{};
    cinfo.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = fail;
    errors.manager.emit_message = on_message;
    jpeg_progress_mgr progress{};
    progress.progress_monitor = on_progress;
    cinfo.progress = &progress;
    int orientation = 1;
    bool refused = false;
    const bool ok = read_jpeg(&cinfo, errors, bytes, options, out, orientation, error, refused);
    jpeg_destroy_decompress(&cinfo);
    if (!ok) {
        if (!refused) error = library_error(PictureKind::jpeg, "libjpeg", errors.message);
        return false;
    }
    // Adobe's CMYK JPEGs hold the inks inverted: each channel times black is
    // the sum of colours laid over black by an alpha.
    if (out.channels == 4) over_black(out);
    orient(out, orientation);
    return true;
}

}  // namespace host::convert

/*
 * Builds picture files in memory from raw pixels, and rescales and compares such pixels so that a
 * decoded result can be measured. The source pixels can come from a GIF on disk, which is decoded
 * to RGB and then handed to one of the encoders. Pixels are interleaved 8-bit samples without row
 * padding, top row first, and the encoders that take only three channels pass their input through
 * as_rgb. An encoder keeps nothing between calls: it makes its library objects, copies the result
 * into a vector and releases the library's own buffer. The TIFF encoder goes through a set of
 * callbacks over a growing byte vector, since libtiff expects something that seeks like a file.
 */
#include "tests/support/picture_encoders.h"

#include <png.h>
#include <tiffio.h>
#include <webp/encode.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
// clang-format off
#include <jpeglib.h>
// clang-format on
#include <libexif/exif-data.h>
#include <libheif/heif.h>

#include "tests/support/giflib_reference.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>

// HEIC pictures are made with libheif's x265 encoder (the programs never
// encode), which keeps a block it never frees: a sanitized program that makes
// them tells LeakSanitizer so.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer finds this hook by its exact C name. The pattern is matched against the
    // allocation stack of a leak, module names included, so leaks that do not pass through that
    // library are still reported.
    return "leak:libx265.so\n";
}
// Without the table of suppressions used at every exit.
extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}

namespace picture_encoders {

// Takes the first image's own rectangle, not the logical screen, and expands each index through
// the colour table that image uses. Transparency is not looked at: a transparent index gets its
// table colour like any other. A GIF that cannot be decoded gives a default Pixels rather than an
// exception.
Pixels gif_pixels(const std::vector<uint8_t>& gif) {
    const auto picture = giflib_reference::decode(gif);
    if (!picture) return {};
    Pixels out{uint32_t(picture->width), uint32_t(picture->height), 3, {}};
    out.bytes.reserve(picture->pixels.size() * 3);
    for (uint8_t index : picture->pixels) {
        const size_t at = size_t(index) * 3;
        // An index past the end of the table becomes black. With a table of 4 colours (12 bytes),
        // index 5 starts at byte 15, so all three samples are 0.
        for (size_t c = 0; c < 3; ++c)
            out.bytes.push_back(
                at + c < picture->image_colors.size() ? picture->image_colors[at + c] : 0);
    }
    return out;
}

// A file that cannot be opened reads as an empty vector, because the stream iterator is then at
// its end from the start.
std::vector<uint8_t> read_corpus(const std::string& name) {
    std::ifstream in(std::string(PLAX_CORPUS_DIR) + "/real/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The named file must be a GIF; a missing one reads as no bytes, fails to decode and so comes back
// as a default Pixels.
Pixels corpus_picture(const std::string& name) {
    return gif_pixels(read_corpus(name));
}

// Uses libpng's simplified interface: the switch fills the format and the samples, then one shared
// tail writes the file. The layout is the one asked for, whatever the channel count of the input,
// so the samples are rebuilt for each case.
std::vector<uint8_t> encode_png(const Pixels& pixels, PngLayout layout) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = pixels.width;
    image.height = pixels.height;
    std::vector<uint8_t> samples, colormap;
    const size_t count = size_t(pixels.width) * pixels.height;
    const int n = pixels.channels;
    switch (layout) {
        case PngLayout::rgb:
        case PngLayout::rgba:
            image.format = layout == PngLayout::rgb ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
            // Channels that the source lacks are filled with 255, which makes a three-channel
            // picture fully opaque when it is written as RGBA.
            for (size_t i = 0; i < count; ++i)
                for (int c = 0; c < (layout == PngLayout::rgb ? 3 : 4); ++c)
                    samples.push_back(c < n ? pixels.bytes[i * n + c] : 255);
            break;
        case PngLayout::grey:
            image.format = PNG_FORMAT_GRAY;
            // Only the first sample of each pixel is used; no brightness is computed from the
            // other channels.
            for (size_t i = 0; i < count; ++i) samples.push_back(pixels.bytes[i * n]);
            break;
        case PngLayout::palette: {
            image.format = PNG_FORMAT_RGB_COLORMAP;
            // Maps a packed colour to its palette index. Indices are given in order of first
            // appearance, so the same pixels always give the same palette.
            std::map<uint32_t, uint8_t> index;
            for (size_t i = 0; i < count; ++i) {
                const uint8_t* p = &pixels.bytes[i * n];
                const uint32_t key = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
                // The size is taken before the insertion, so the first colour gets 0 and the next
                // new one 1. Pixels of the colours A, B, A become 0, 1, 0, and the palette holds
                // two entries.
                auto [at, added] = index.emplace(key, uint8_t(index.size()));
                if (added) {
                    // Indices are bytes, so 256 colours still fit (0 to 255). The 257th would wrap
                    // to index 0, and this stops before it is used.
                    if (index.size() > 256) throw std::invalid_argument("over 256 colours");
                    colormap.insert(colormap.end(), p, p + 3);
                }
                samples.push_back(at->second);
            }
            image.colormap_entries = uint32_t(colormap.size() / 3);
            break;
        }
    }
    png_alloc_size_t size = 0;
    // A null buffer makes libpng only work out the size. The second call below must pass the same
    // arguments for that size to hold.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, samples.data(), 0,
                                   colormap.empty() ? nullptr : colormap.data()))
        throw std::runtime_error(image.message);
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, samples.data(), 0,
                                   colormap.empty() ? nullptr : colormap.data()))
        throw std::runtime_error(image.message);
    out.resize(size);
    return out;
}

namespace {

// The APP1 block of an EXIF orientation, "Exif\0\0" first.
std::vector<uint8_t> exif_orientation_block(int orientation) {
    ExifData* exif = exif_data_new();
    exif_data_set_byte_order(exif, EXIF_BYTE_ORDER_INTEL);
    ExifEntry* entry = exif_entry_new();
    // The entry has to belong to a directory before it is initialized, since libexif takes the
    // byte order from the data that the entry hangs in.
    exif_content_add_entry(exif->ifd[EXIF_IFD_0], entry);
    exif_entry_initialize(entry, EXIF_TAG_ORIENTATION);
    exif_set_short(entry->data, EXIF_BYTE_ORDER_INTEL, ExifShort(orientation));
    // The directory holds its own reference from the add, so this drops only the one from
    // exif_entry_new. The entry lives until exif_data_unref.
    exif_entry_unref(entry);
    unsigned char* data = nullptr;
    unsigned int size = 0;
    exif_data_save_data(exif, &data, &size);
    std::vector<uint8_t> out(data, data + size);
    std::free(data);
    exif_data_unref(exif);
    return out;
}

}  // namespace

// An orientation of 0 writes no EXIF block at all; other values are stored as given. The pixels
// are not turned to match, so the tag alone tells a reader how to show them.
std::vector<uint8_t> encode_jpeg(const Pixels& rgb, int quality, int orientation) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* memory = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &memory, &size);
    cinfo.image_width = rgb.width;
    cinfo.image_height = rgb.height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults are derived from in_color_space, so that must be set before this call, and the
    // quality after it, or the defaults would replace it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    if (orientation != 0) {
        const std::vector<uint8_t> block = exif_orientation_block(orientation);
        // libjpeg takes extra markers only between the start of compression and the first
        // scanline.
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, block.data(), unsigned(block.size()));
    }
    const Pixels source = as_rgb(rgb);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row =
            const_cast<uint8_t*>(&source.bytes[size_t(cinfo.next_scanline) * rgb.width * 3]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    // Flushes the last data and sets memory and size to their final values; the buffer may have
    // been moved as it grew, so it is copied only afterwards.
    jpeg_finish_compress(&cinfo);
    std::vector<uint8_t> out(memory, memory + size);
    jpeg_destroy_compress(&cinfo);
    // The buffer from jpeg_mem_dest belongs to the caller; destroying the compressor does not free
    // it.
    std::free(memory);
    return out;
}

// A negative quality selects lossless coding, others are passed to the lossy coder. Only
// four-channel input keeps its alpha; the rest is brought to RGB first.
std::vector<uint8_t> encode_webp(const Pixels& pixels, int quality) {
    const bool alpha = pixels.channels == 4;
    const Pixels source = alpha ? pixels : as_rgb(pixels);
    const int w = int(pixels.width), h = int(pixels.height), stride = w * source.channels;
    uint8_t* memory = nullptr;
    size_t size = 0;
    if (quality < 0)
        size = alpha ? WebPEncodeLosslessRGBA(source.bytes.data(), w, h, stride, &memory)
                     : WebPEncodeLosslessRGB(source.bytes.data(), w, h, stride, &memory);
    else
        size = alpha ? WebPEncodeRGBA(source.bytes.data(), w, h, stride, float(quality), &memory)
                     : WebPEncodeRGB(source.bytes.data(), w, h, stride, float(quality), &memory);
    std::vector<uint8_t> out(memory, memory + size);
    WebPFree(memory);
    // libwebp reports failure as size 0, which leaves the vector empty.
    if (out.empty()) throw std::runtime_error("libwebp cannot encode");
    return out;
}

std::vector<uint8_t> encode_heif(const Pixels& pixels, HeifCodec codec, int quality) {
    const Pixels rgb = as_rgb(pixels);
    const int w = int(rgb.width), h = int(rgb.height);
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_image* image = nullptr;
    std::vector<uint8_t> out;
    // Turns a libheif error into an exception after releasing what exists so far. The encoder and
    // image start as null so that it can tell how far the work got.
    auto check = [&](heif_error error) {
        if (error.code == heif_error_Ok) return;
        if (encoder != nullptr) heif_encoder_release(encoder);
        if (image != nullptr) heif_image_release(image);
        heif_context_free(context);
        throw std::runtime_error(std::string("libheif cannot encode: ") + error.message);
    };
    check(heif_context_get_encoder_for_format(
        context, codec == HeifCodec::hevc ? heif_compression_HEVC : heif_compression_AV1,
        &encoder));
    check(heif_encoder_set_lossy_quality(encoder, quality));
    check(heif_image_create(w, h, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image));
    check(heif_image_add_plane(image, heif_channel_interleaved, w, h, 8));
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    // Copied row by row because libheif may pad its rows: stride can be larger than w * 3.
    for (int y = 0; y < h; ++y)
        std::memcpy(plane + size_t(y) * size_t(stride), &rgb.bytes[size_t(y) * size_t(w) * 3],
                    size_t(w) * 3);
    check(heif_context_encode_image(context, image, encoder, nullptr, nullptr));
    heif_writer writer{};
    writer.writer_api_version = 1;
    // The lambda captures nothing, as libheif wants a plain function pointer; the output vector
    // travels through userdata instead.
    writer.write = [](heif_context*, const void* data, size_t size, void* userdata) {
        auto* bytes = static_cast<std::vector<uint8_t>*>(userdata);
        const auto* begin = static_cast<const uint8_t*>(data);
        bytes->insert(bytes->end(), begin, begin + size);
        return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
    };
    check(heif_context_write(context, &writer, &out));
    heif_encoder_release(encoder);
    heif_image_release(image);
    heif_context_free(context);
    return out;
}

namespace {

// The file that libtiff sees: its bytes and the current offset. The position may lie past the end,
// where reads give nothing and a write first grows the vector, filling the gap with zeros.
struct Memory {
    std::vector<uint8_t> bytes;
    uint64_t position = 0;
};

tmsize_t memory_read(thandle_t handle, void* out, tmsize_t length) {
    auto* memory = static_cast<Memory*>(handle);
    const uint64_t left =
        memory->position < memory->bytes.size() ? memory->bytes.size() - memory->position : 0;
    const uint64_t n = std::min<uint64_t>(uint64_t(length), left);
    std::memcpy(out, memory->bytes.data() + memory->position, n);
    memory->position += n;
    return tmsize_t(n);
}

tmsize_t memory_write(thandle_t handle, void* in, tmsize_t length) {
    auto* memory = static_cast<Memory*>(handle);
    if (memory->bytes.size() < memory->position + uint64_t(length))
        memory->bytes.resize(memory->position + uint64_t(length));
    std::memcpy(memory->bytes.data() + memory->position, in, size_t(length));
    memory->position += uint64_t(length);
    return length;
}

// The offset is unsigned, so a step back arrives as a huge number and the sum wraps to the right
// place: from position 10, an offset of 2^64 - 4 leads to 6.
toff_t memory_seek(thandle_t handle, toff_t offset, int whence) {
    auto* memory = static_cast<Memory*>(handle);
    const uint64_t base = whence == SEEK_CUR   ? memory->position
                          : whence == SEEK_END ? memory->bytes.size()
                                               : 0;
    memory->position = base + offset;
    return memory->position;
}

// Nothing to release: the Memory is a local of encode_tiff, which still reads its bytes after the
// file is closed.
int memory_close(thandle_t) {
    return 0;
}
toff_t memory_size(thandle_t handle) {
    return static_cast<Memory*>(handle)->bytes.size();
}
// Returning 0 says that mapping is not available, so libtiff uses the read callback.
int memory_map(thandle_t, void**, toff_t*) {
    return 0;
}
void memory_unmap(thandle_t, void*, toff_t) {}

}  // namespace

std::vector<uint8_t> encode_tiff(const Pixels& pixels, bool big_endian) {
    Memory memory;
    TIFF* tiff =
        TIFFClientOpen("fixture", big_endian ? "wb" : "wl", &memory, memory_read, memory_write,
                       memory_seek, memory_close, memory_size, memory_map, memory_unmap);
    if (tiff == nullptr) throw std::runtime_error("libtiff cannot open");
    const int n = pixels.channels;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, pixels.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, pixels.height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, n);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, n >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    // A picture 40 rows high gets strips of 16, 16 and 8 rows.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
    // Without this tag a reader would not know that the fourth sample is alpha, here not
    // multiplied into the colours.
    if (n == 4) {
        const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    std::vector<uint8_t> row(size_t(pixels.width) * n);
    for (uint32_t y = 0; y < pixels.height; ++y) {
        // TIFFWriteScanline takes a writable buffer, so each row goes through a copy and the
        // caller's pixels stay untouched.
        std::memcpy(row.data(), &pixels.bytes[size_t(y) * row.size()], row.size());
        if (TIFFWriteScanline(tiff, row.data(), y, 0) < 0)
            throw std::runtime_error("libtiff cannot write");
    }
    // Closing writes out the last strip and the directory, so the bytes are complete only after
    // it.
    TIFFClose(tiff);
    return memory.bytes;
}

std::vector<uint8_t> encode_bmp(const Pixels& pixels) {
    std::vector<uint8_t> out;
    stbi_write_bmp_to_func(
        [](void* context, void* data, int size) {
            auto* bytes = static_cast<std::vector<uint8_t>*>(context);
            // Appends, since the writer may hand over the file in several pieces.
            bytes->insert(bytes->end(), static_cast<uint8_t*>(data),
                          static_cast<uint8_t*>(data) + size);
        },
        &out, int(pixels.width), int(pixels.height), pixels.channels, pixels.bytes.data());
    return out;
}

// One channel gives a binary P5 file, anything else P6 without alpha. A grey picture of 2 x 1 has
// the 11-byte header "P5\n2 1\n255\n" followed by 2 sample bytes.
std::vector<uint8_t> encode_pnm(const Pixels& pixels) {
    const Pixels source = pixels.channels == 1 ? pixels : as_rgb(pixels);
    const std::string header = std::string(source.channels == 1 ? "P5" : "P6") + "\n" +
                               std::to_string(pixels.width) + " " + std::to_string(pixels.height) +
                               "\n255\n";
    std::vector<uint8_t> out(header.begin(), header.end());
    out.insert(out.end(), source.bytes.begin(), source.bytes.end());
    return out;
}

Pixels as_rgb(const Pixels& pixels) {
    if (pixels.channels == 3) return pixels;
    Pixels out{pixels.width, pixels.height, 3, {}};
    const size_t count = size_t(pixels.width) * pixels.height;
    out.bytes.reserve(count * 3);
    // Grey is repeated into all three channels. Alpha is dropped, not blended, so a transparent
    // pixel keeps its stored colour.
    for (size_t i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c)
            out.bytes.push_back(pixels.bytes[i * pixels.channels + (pixels.channels == 1 ? 0 : c)]);
    return out;
}

// Each output pixel is the mean of the source rectangle it covers, with source pixels on the
// border counted by the part inside. From 5 columns to 2, sx is 2.5: output column 0 takes columns
// 0 and 1 whole and half of column 2, and output column 1 takes the other half with columns 3 and
// 4. The source must have three channels and at least one pixel.
Pixels area_mean(const Pixels& rgb, uint32_t width, uint32_t height) {
    Pixels out{width, height, 3, std::vector<uint8_t>(size_t(width) * height * 3)};
    const double sx = double(rgb.width) / width, sy = double(rgb.height) / height;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            double sum[3] = {0, 0, 0}, area = 0;
            const double x0 = x * sx, x1 = (x + 1) * sx, y0 = y * sy, y1 = (y + 1) * sy;
            for (uint32_t j = uint32_t(y0); j < rgb.height && j < y1; ++j) {
                const double wy = std::min<double>(j + 1, y1) - std::max<double>(j, y0);
                for (uint32_t i = uint32_t(x0); i < rgb.width && i < x1; ++i) {
                    const double w = wy * (std::min<double>(i + 1, x1) - std::max<double>(i, x0));
                    for (int c = 0; c < 3; ++c)
                        sum[c] += w * rgb.bytes[(size_t(j) * rgb.width + i) * 3 + size_t(c)];
                    // Dividing by the weights actually added keeps the mean right even where
                    // rounding of the borders changes the covered area slightly.
                    area += w;
                }
            }
            for (int c = 0; c < 3; ++c)
                out.bytes[(size_t(y) * width + x) * 3 + size_t(c)] =
                    uint8_t(std::lround(sum[c] / area));
        }
    }
    return out;
}

// Bilinear interpolation between pixel centres, on a three-channel source of at least 1 x 1. Going
// from 2 columns to 4, the source positions are 0 (clamped from -0.25), 0.25, 0.75 and 1.25, so
// samples 0 and 100 become 0, 25, 75 and 100.
Pixels enlarged(const Pixels& rgb, uint32_t width, uint32_t height) {
    Pixels out{width, height, 3, std::vector<uint8_t>(size_t(width) * height * 3)};
    for (uint32_t y = 0; y < height; ++y) {
        const double fy = std::max(0.0, (y + 0.5) * rgb.height / height - 0.5);
        const uint32_t y0 = std::min(uint32_t(fy), rgb.height - 1),
                       y1 = std::min(y0 + 1, rgb.height - 1);
        const double ty = fy - y0;
        for (uint32_t x = 0; x < width; ++x) {
            const double fx = std::max(0.0, (x + 0.5) * rgb.width / width - 0.5);
            // Past the last centre both neighbours are the same column, so the edge value is
            // repeated whatever tx is.
            const uint32_t x0 = std::min(uint32_t(fx), rgb.width - 1),
                           x1 = std::min(x0 + 1, rgb.width - 1);
            const double tx = fx - x0;
            for (size_t c = 0; c < 3; ++c) {
                auto at = [&](uint32_t i, uint32_t j) {
                    return double(rgb.bytes[(size_t(j) * rgb.width + i) * 3 + c]);
                };
                const double top = at(x0, y0) * (1 - tx) + at(x1, y0) * tx;
                const double bottom = at(x0, y1) * (1 - tx) + at(x1, y1) * tx;
                out.bytes[(size_t(y) * width + x) * 3 + c] =
                    uint8_t(std::lround(top * (1 - ty) + bottom * ty));
            }
        }
    }
    return out;
}

// Averages the signed differences within each block and channel, then takes the mean of their
// absolute values. Errors that cancel inside a block therefore do not count: differences of +10
// and -10 give 0 with a block of 2 and 10 with a block of 1. Both pictures must be three-channel
// and block above 0, since it is the loop step. The result is -1 when the sizes differ or there
// are no pixels.
double mean_error(const Pixels& a, const Pixels& b, uint32_t block) {
    if (a.width != b.width || a.height != b.height || a.bytes.size() != b.bytes.size() ||
        a.bytes.empty())
        return -1;
    double sum = 0;
    size_t count = 0;
    for (uint32_t y0 = 0; y0 < a.height; y0 += block)
        for (uint32_t x0 = 0; x0 < a.width; x0 += block)
            for (size_t c = 0; c < 3; ++c) {
                double difference = 0;
                size_t n = 0;
                for (uint32_t y = y0; y < std::min(y0 + block, a.height); ++y)
                    for (uint32_t x = x0; x < std::min(x0 + block, a.width); ++x, ++n) {
                        const size_t at = (size_t(y) * a.width + x) * 3 + c;
                        difference += double(a.bytes[at]) - double(b.bytes[at]);
                    }
                // Blocks cut by the right or bottom edge are divided by their own pixel count, and
                // weigh as much in the result as whole ones.
                sum += std::abs(difference / double(n));
                ++count;
            }
    return sum / double(count);
}

}  // namespace picture_encoders

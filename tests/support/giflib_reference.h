// giflib as the reference decoder in tests: the first image of a GIF held in
// memory, its pixels in picture row order; and the walk to each image that
// the benchmark shares. Those that include this link ${GIF_LIBRARY}.
#pragma once

#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace giflib_reference {

struct Picture {
    int screen_width = 0, screen_height = 0, background = 0;
    std::vector<uint8_t> screen_colors;  // r, g, b of the global table
    int left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    std::vector<uint8_t> image_colors;  // r, g, b of the table the image uses
    std::vector<uint8_t> pixels;        // width x height, top row first
};

// A GIF in memory for DGifOpen: open(&source) reads it from the start.
struct Source {
    const std::vector<uint8_t>* bytes;
    size_t pos = 0;
};

namespace detail {
inline int read_bytes(GifFileType* file, GifByteType* out, int length) {
    auto* source = static_cast<Source*>(file->UserData);
    // pos never passes the size, so the subtraction cannot wrap. With 3 bytes left and 10 asked
    // for, 3 are copied; at the end the count is 0, which giflib sees as a failed read.
    size_t n = std::min(size_t(length), source->bytes->size() - source->pos);
    std::memcpy(out, source->bytes->data() + source->pos, n);
    source->pos += n;
    return int(n);
}
// Flattens a giflib table to three bytes per colour; no table gives an empty vector.
inline std::vector<uint8_t> colors_of(const ColorMapObject* map) {
    std::vector<uint8_t> out;
    if (map == nullptr) return out;
    for (int i = 0; i < map->ColorCount; ++i) {
        out.push_back(map->Colors[i].Red);
        out.push_back(map->Colors[i].Green);
        out.push_back(map->Colors[i].Blue);
    }
    return out;
}
}  // namespace detail

// nullptr when giflib cannot read the header; else closed with DGifCloseFile.
inline GifFileType* open(Source* source) {
    int error = 0;
    return DGifOpen(source, detail::read_bytes, &error);
}

// Skips the extensions up to the next image and reads its descriptor into
// file->Image; false at the trailer, on an error or on any other record.
inline bool next_image(GifFileType* file) {
    GifRecordType type;
    while (DGifGetRecordType(file, &type) == GIF_OK && type != TERMINATE_RECORD_TYPE) {
        if (type == IMAGE_DESC_RECORD_TYPE) return DGifGetImageDesc(file) == GIF_OK;
        if (type != EXTENSION_RECORD_TYPE) return false;
        int code;
        GifByteType* block;
        bool ok = DGifGetExtension(file, &code, &block) == GIF_OK;
        while (ok && block != nullptr) ok = DGifGetExtensionNext(file, &block) == GIF_OK;
        if (!ok) return false;
    }
    return false;
}

// image_index counts images from 0, -1 for the last; nullopt when giflib
// cannot decode it.
inline std::optional<Picture> decode(const std::vector<uint8_t>& bytes, int image_index = 0) {
    Source source{&bytes};
    GifFileType* file = open(&source);
    if (file == nullptr) return std::nullopt;
    std::optional<Picture> result, last;
    Picture picture;
    picture.screen_width = file->SWidth;
    picture.screen_height = file->SHeight;
    picture.background = file->SBackGroundColor;
    picture.screen_colors = detail::colors_of(file->SColorMap);
    int images = 0;
    while (!result && next_image(file)) {
        const GifImageDesc& desc = file->Image;
        int w = desc.Width, h = desc.Height;
        std::vector<uint8_t> pixels(size_t(w) * size_t(h));
        std::vector<int> rows;
        if (desc.Interlace) {
            const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int r = start[pass]; r < h; r += step[pass]) rows.push_back(r);
        } else {
            for (int r = 0; r < h; ++r) rows.push_back(r);
        }
        bool ok = true;
        for (int r : rows)
            if (DGifGetLine(file, pixels.data() + size_t(r) * size_t(w), w) != GIF_OK) {
                ok = false;
                break;
            }
        if (!ok) break;
        if (images++ == image_index || image_index < 0) {
            picture.left = desc.Left;
            picture.top = desc.Top;
            picture.width = w;
            picture.height = h;
            picture.interlaced = desc.Interlace;
            picture.image_colors =
                detail::colors_of(desc.ColorMap ? desc.ColorMap : file->SColorMap);
            picture.pixels = std::move(pixels);
            if (image_index >= 0)
                result = std::move(picture);
            else
                last = picture;
        }
    }
    int error = 0;
    DGifCloseFile(file, &error);
    return image_index < 0 ? last : result;
}

}  // namespace giflib_reference

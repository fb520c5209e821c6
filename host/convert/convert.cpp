// The kind of a file by its first bytes, and the conversion: decoded, laid
// over black, shrunk to fit, its colours kept when there are at most 256 or
// reduced by giflib's median cut (PLAX dithers, so this step does not), and
// written by giflib into memory.
#include "host/convert/convert.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "host/convert/decoders.h"

namespace host {

namespace {

// The image's colours when there are at most 256: indices into them, else
// empty colours.
struct Palette {
    std::vector<uint8_t> colours;  // r, g, b
    std::vector<uint8_t> indices;  // a pixel each
};

Palette exact_palette(const convert::Image& image) {
    Palette palette;
    const size_t pixels = size_t(image.width) * image.height;
    palette.indices.resize(pixels);
    // Open addressing over colour + 1 (0 marks a free slot); 257 colours stop it.
    constexpr size_t SLOTS = 1024;
    std::array<uint32_t, SLOTS> keys{};
    std::array<uint8_t, SLOTS> values{};
    size_t count = 0;
    const uint8_t* p = image.pixels.data();
    for (size_t i = 0; i < pixels; ++i, p += 3) {
        const uint32_t key = (uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]) + 1;
        size_t slot = (key * 2654435761u) % SLOTS;
        while (keys[slot] != 0 && keys[slot] != key) slot = (slot + 1) % SLOTS;
        if (keys[slot] == 0) {
            if (count == 256) return {};
            keys[slot] = key;
            values[slot] = uint8_t(count++);
            palette.colours.insert(palette.colours.end(), p, p + 3);
        }
        palette.indices[i] = values[slot];
    }
    return palette;
}

Palette median_cut(const convert::Image& image, std::string& error) {
    const size_t pixels = size_t(image.width) * image.height;
    std::vector<uint8_t> red(pixels), green(pixels), blue(pixels);
    for (size_t i = 0; i < pixels; ++i) {
        red[i] = image.pixels[i * 3];
        green[i] = image.pixels[i * 3 + 1];
        blue[i] = image.pixels[i * 3 + 2];
    }
    Palette palette;
    palette.indices.resize(pixels);
    std::array<GifColorType, 256> map{};
    int size = 256;
    if (GifQuantizeBuffer(image.width, image.height, &size, red.data(), green.data(), blue.data(),
                          palette.indices.data(), map.data()) != GIF_OK) {
        error = "giflib cannot reduce the colours";
        return {};
    }
    // giflib's entries are means of the colours cut to 5 bits, darker by 3.5
    // levels on average: each becomes the mean of the very pixels it takes.
    std::array<std::array<uint64_t, 3>, 256> sums{};
    std::array<uint64_t, 256> counts{};
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t index = palette.indices[i];
        for (size_t c = 0; c < 3; ++c) sums[index][c] += image.pixels[i * 3 + c];
        ++counts[index];
    }
    for (size_t i = 0; i < size_t(std::clamp(size, 1, 256)); ++i) {
        const GifColorType entry = map[i];
        uint8_t colour[3] = {entry.Red, entry.Green, entry.Blue};
        for (size_t c = 0; c < 3 && counts[i] != 0; ++c)
            colour[c] = uint8_t((sums[i][c] + counts[i] / 2) / counts[i]);
        palette.colours.insert(palette.colours.end(), colour, colour + 3);
    }
    return palette;
}

int append_bytes(GifFileType* file, const GifByteType* bytes, int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(file->UserData);
    out->insert(out->end(), bytes, bytes + length);
    return length;
}

bool write_gif(uint32_t width, uint32_t height, Palette& palette, std::vector<uint8_t>& out,
               std::string& error) {
    // giflib's tables come in powers of two, of two entries at least.
    const int colours = int(palette.colours.size() / 3);
    int table = 2;
    while (table < colours) table *= 2;
    std::vector<GifColorType> entries(size_t(table), GifColorType{0, 0, 0});
    for (int i = 0; i < colours; ++i)
        entries[size_t(i)] = {palette.colours[size_t(i) * 3], palette.colours[size_t(i) * 3 + 1],
                              palette.colours[size_t(i) * 3 + 2]};
    // PLAX paints the rows beside a picture narrower than the screen in the
    // background colour: the colour nearest black, the Z-100's background.
    int background = 0;
    auto darkness = [](const GifColorType& c) {
        return int(c.Red) * c.Red + int(c.Green) * c.Green + int(c.Blue) * c.Blue;
    };
    for (int i = 1; i < colours; ++i)
        if (darkness(entries[size_t(i)]) < darkness(entries[size_t(background)])) background = i;
    ColorMapObject* map = GifMakeMapObject(table, entries.data());
    int code = 0;
    GifFileType* file = map ? EGifOpen(&out, append_bytes, &code) : nullptr;
    bool ok = file != nullptr &&
              EGifPutScreenDesc(file, int(width), int(height), 8, background, map) == GIF_OK &&
              EGifPutImageDesc(file, 0, 0, int(width), int(height), false, nullptr) == GIF_OK;
    for (uint32_t y = 0; ok && y < height; ++y)
        ok = EGifPutLine(file, &palette.indices[size_t(y) * width], int(width)) == GIF_OK;
    if (file != nullptr && EGifCloseFile(file, &code) != GIF_OK) ok = false;
    GifFreeMapObject(map);
    if (!ok) error = std::string("giflib cannot write the GIF: ") + GifErrorString(code);
    return ok;
}

bool decode(PictureKind kind, const std::vector<uint8_t>& bytes, const ConvertOptions& options,
            convert::Image& image, std::string& error) {
    switch (kind) {
        case PictureKind::png:
            return convert::decode_png(bytes, options, image, error);
        case PictureKind::jpeg:
            return convert::decode_jpeg(bytes, options, image, error);
        case PictureKind::webp:
            return convert::decode_webp(bytes, options, image, error);
        case PictureKind::tiff:
            return convert::decode_tiff(bytes, options, image, error);
        case PictureKind::heic:
        case PictureKind::avif:
            return convert::decode_heif(kind, bytes, options, image, error);
        case PictureKind::bmp:
        case PictureKind::pnm:
            return convert::decode_stb(kind, bytes, options, image, error);
        case PictureKind::gif:
            error = "a GIF picture needs no conversion";
            return false;
        case PictureKind::unknown:
            break;
    }
    error = "not a picture of a kind that can be converted";
    return false;
}

}  // namespace

bool convert_to_gif(const std::vector<uint8_t>& bytes, const ConvertOptions& options,
                    Conversion& out, std::string& error) {
    out = Conversion{};
    out.kind = sniff_kind(bytes.data(), bytes.size());
    convert::Image image;
    if (!decode(out.kind, bytes, options, image, error)) return false;
    convert::over_black(image);
    const convert::Size full =
        image.full.width != 0 ? image.full : convert::Size{image.width, image.height};
    const convert::Size size = convert::fitted_size(full, options.fit);
    if (size.width > 65535 || size.height > 65535) {
        error = std::string(kind_name(out.kind)) + " of " + std::to_string(size.width) + " x " +
                std::to_string(size.height) + " pixels is larger than a GIF can be";
        return false;
    }
    convert::shrink(image, size);
    Palette palette = exact_palette(image);
    if (palette.colours.empty()) palette = median_cut(image, error);
    if (palette.colours.empty()) return false;
    image.pixels = {};
    if (!write_gif(size.width, size.height, palette, out.gif, error)) {
        out.gif.clear();
        return false;
    }
    out.width = uint16_t(size.width);
    out.height = uint16_t(size.height);
    // The entries some pixel uses.
    std::array<bool, 256> used{};
    for (uint8_t index : palette.indices) used[index] = true;
    out.colours = int(std::count(used.begin(), used.end(), true));
    return true;
}

}  // namespace host

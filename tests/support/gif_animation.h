// An animated GIF as a player shows it, decoded by giflib: the screen after
// each image is drawn (over the ones before, transparent pixels left as they
// were), with each image's delay. Tests that include this link ${GIF_LIBRARY}.
#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gif_animation {

struct Shown {
    std::vector<uint8_t> rgb;                      // width x height x 3, top row first
    int delay = 0;                                 // hundredths of a second
    bool transparent = false;                      // the image left some pixels as they were
    int left = 0, top = 0, width = 0, height = 0;  // the image's rectangle
};

struct Animation {
    int width = 0, height = 0;
    std::vector<Shown> frames;
    int total_delay() const {
        int sum = 0;
        for (const Shown& frame : frames) sum += frame.delay;
        return sum;
    }
};

// Nullopt, with giflib's reason, when giflib cannot read the file whole.
inline std::optional<Animation> read(const std::string& path, std::string* error = nullptr) {
    int code = 0;
    GifFileType* file = DGifOpenFileName(path.c_str(), &code);
    if (file == nullptr) {
        if (error) *error = GifErrorString(code);
        return std::nullopt;
    }
    if (DGifSlurp(file) != GIF_OK) {
        if (error) *error = GifErrorString(file->Error);
        DGifCloseFile(file, &code);
        return std::nullopt;
    }
    Animation animation;
    animation.width = file->SWidth;
    animation.height = file->SHeight;
    std::vector<uint8_t> screen(static_cast<size_t>(file->SWidth) * file->SHeight * 3, 0);
    for (int i = 0; i < file->ImageCount; ++i) {
        const SavedImage& image = file->SavedImages[i];
        GraphicsControlBlock control{};
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(file, i, &control);
        const ColorMapObject* map =
            image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : file->SColorMap;
        const GifImageDesc& d = image.ImageDesc;
        Shown shown;
        shown.delay = control.DelayTime;
        shown.left = d.Left;
        shown.top = d.Top;
        shown.width = d.Width;
        shown.height = d.Height;
        for (int y = 0; y < d.Height; ++y) {
            for (int x = 0; x < d.Width; ++x) {
                int index = image.RasterBits[y * d.Width + x];
                if (index == control.TransparentColor) {
                    shown.transparent = true;
                    continue;
                }
                int sx = d.Left + x, sy = d.Top + y;
                if (sx >= file->SWidth || sy >= file->SHeight || map == nullptr ||
                    index >= map->ColorCount)
                    continue;
                uint8_t* out = &screen[(static_cast<size_t>(sy) * file->SWidth + sx) * 3];
                out[0] = map->Colors[index].Red;
                out[1] = map->Colors[index].Green;
                out[2] = map->Colors[index].Blue;
            }
        }
        shown.rgb = screen;
        animation.frames.push_back(std::move(shown));
    }
    DGifCloseFile(file, &code);
    return animation;
}

}  // namespace gif_animation

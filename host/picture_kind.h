// What kind of picture a file holds, told by its first bytes, whatever its
// name: GIF, or one of the kinds the launcher turns into a GIF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

enum class PictureKind { unknown, gif, png, jpeg, webp, tiff, bmp, pnm, heic, avif };

// Enough of a file's first bytes to tell every kind.
constexpr size_t KIND_BYTES = 32;

// The kind the bytes say they are.
PictureKind sniff_kind(const uint8_t* bytes, size_t size);

// The kind of the regular file at `path` (unknown when it cannot be read, and
// for a pipe or a device, which are not read here).
PictureKind file_kind(const std::string& path);

// "a JPEG picture", for messages.
const char* kind_name(PictureKind kind);

}  // namespace host

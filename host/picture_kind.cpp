/*
 * Tells a picture's kind from its leading bytes, without regard to its name. file_kind reads up to
 * KIND_BYTES of a regular file and hands them to sniff_kind, which tries fixed signatures first,
 * then the small tests that look at header fields, and the brand list last. Each test checks the
 * size itself, so a short or empty input ends as unknown instead of being read past its end.
 * kind_name turns the result into words for messages.
 */
#include "host/picture_kind.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace host {

namespace {

// The size is checked before memcmp touches the bytes. The length comes from strlen, so a
// signature given here cannot contain a zero byte.
bool starts_with(const uint8_t* bytes, size_t size, const char* text, size_t offset = 0) {
    const size_t n = std::strlen(text);
    return size >= offset + n && std::memcmp(bytes + offset, text, n) == 0;
}

uint32_t big_endian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// An ISO base media file's brands (the major, then the compatible ones of
// its first box, "ftyp"): AVIF's, HEIF's, or neither.
PictureKind heif_brand(const uint8_t* bytes, size_t size) {
    // The box's length fills bytes 0 to 3, so its type is at 4 and the major brand at 8; twelve
    // bytes are the least that hold a brand.
    if (!starts_with(bytes, size, "ftyp", 4) || size < 12) return PictureKind::unknown;
    // The length the file claims is cut to the bytes at hand. With 32 bytes and a box of 40, the
    // brands at 8, 16, 20, 24 and 28 are looked at; the step of 8 after the first skips the minor
    // version at 12.
    const size_t box = std::min<size_t>(big_endian32(bytes), size);
    bool heif = false;
    for (size_t at = 8; at + 4 <= box; at += at == 8 ? 8 : 4) {
        const std::string brand(reinterpret_cast<const char*>(bytes + at), 4);
        // AVIF wins at once, while a HEIF brand is only remembered: a file whose major brand is
        // mif1 and which lists avif later is AVIF.
        if (brand == "avif" || brand == "avis") return PictureKind::avif;
        for (const char* name :
             {"heic", "heix", "hevc", "hevx", "heim", "heis", "hevm", "hevs", "mif1", "msf1"})
            if (brand == name) heif = true;
    }
    return heif ? PictureKind::heic : PictureKind::unknown;
}

// BITMAPFILEHEADER's "BM", then one of the known sizes of the header after it:
// two letters alone are too common at the start of a text.
bool is_bmp(const uint8_t* bytes, size_t size) {
    // The size of the second header is at bytes 14 to 17, so 18 bytes are needed to read it.
    if (!starts_with(bytes, size, "BM") || size < 18) return false;
    const uint32_t header = uint32_t(bytes[14]) | uint32_t(bytes[15]) << 8 |
                            uint32_t(bytes[16]) << 16 | uint32_t(bytes[17]) << 24;
    for (uint32_t known : {12u, 16u, 40u, 52u, 56u, 64u, 108u, 124u})
        if (header == known) return true;
    return false;
}

// Classic TIFF (42) and BigTIFF (43), in either byte order.
bool is_tiff(const uint8_t* bytes, size_t size) {
    if (size < 4) return false;
    if (bytes[0] == 'I' && bytes[1] == 'I') return (bytes[2] == 42 || bytes[2] == 43) && !bytes[3];
    if (bytes[0] == 'M' && bytes[1] == 'M') return !bytes[2] && (bytes[3] == 42 || bytes[3] == 43);
    return false;
}

// The digit must be followed by white space or a comment, as in "P6\n". strchr also finds the
// terminating zero of its string, so a zero byte has to be ruled out separately.
bool is_pnm(const uint8_t* bytes, size_t size) {
    return size >= 3 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '6' &&
           std::strchr(" \t\r\n#", bytes[2]) != nullptr && bytes[2] != '\0';
}

}  // namespace

PictureKind sniff_kind(const uint8_t* bytes, size_t size) {
    if (bytes == nullptr) return PictureKind::unknown;
    if (starts_with(bytes, size, "GIF87a") || starts_with(bytes, size, "GIF89a"))
        return PictureKind::gif;
    if (starts_with(bytes, size, "\x89PNG\r\n\x1a\n")) return PictureKind::png;
    if (starts_with(bytes, size, "\xff\xd8\xff")) return PictureKind::jpeg;
    if (starts_with(bytes, size, "RIFF") && starts_with(bytes, size, "WEBP", 8))
        return PictureKind::webp;
    if (is_tiff(bytes, size)) return PictureKind::tiff;
    if (is_bmp(bytes, size)) return PictureKind::bmp;
    if (is_pnm(bytes, size)) return PictureKind::pnm;
    return heif_brand(bytes, size);
}

PictureKind file_kind(const std::string& path) {
    // A pipe is not even opened: its writer would take that for its reader.
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return PictureKind::unknown;
    // O_NONBLOCK keeps the open from waiting for a writer, should the path have become a pipe
    // since the stat.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return PictureKind::unknown;
    uint8_t bytes[KIND_BYTES];
    ssize_t got = read(fd, bytes, sizeof bytes);
    close(fd);
    return got > 0 ? sniff_kind(bytes, static_cast<size_t>(got)) : PictureKind::unknown;
}

const char* kind_name(PictureKind kind) {
    switch (kind) {
        case PictureKind::gif:
            return "a GIF picture";
        case PictureKind::png:
            return "a PNG picture";
        case PictureKind::jpeg:
            return "a JPEG picture";
        case PictureKind::webp:
            return "a WebP picture";
        case PictureKind::tiff:
            return "a TIFF picture";
        case PictureKind::bmp:
            return "a BMP picture";
        case PictureKind::pnm:
            return "a PNM picture";
        case PictureKind::heic:
            return "an HEIC picture";
        case PictureKind::avif:
            return "an AVIF picture";
        case PictureKind::unknown:
            break;
    }
    return "no picture of a known kind";
}

}  // namespace host

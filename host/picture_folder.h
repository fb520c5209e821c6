// The picture the user names, as an emulator mounts a host folder: PLAX is
// given the picture's plain name, and its reads are made in the picture's
// folder, finding the name in any case as MS-DOS does. The spill file stays in
// the working directory, created and removed by its exact name.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/file_system_layer.h"
#include "host/picture_kind.h"
#include "platform/platform.h"

namespace host {

// Where a picture lies: PLAX reads `plax_name` + ".gif" in `folder`.
struct PictureLocation {
    std::string folder;     // a host folder; empty: the working directory
    std::string plax_name;  // the plain name without ".gif"
    bool missing = false;   // no such picture there: PLAX will say it is a bad file
    std::string file;       // the file found (its folder joined); empty when missing
    // Found by what it holds, under a name that is not PLAX's name + ".gif"
    // (a GIF named noext, a JPEG): PLAX reads it through a stand-in.
    bool by_content = false;
    PictureKind kind = PictureKind::unknown;  // what the file holds, by its first bytes
    // A pipe or a device named as itself (/dev/fd/63, /dev/stdin): read whole
    // before its kind is known.
    bool stream = false;
};

// Whether PLAX cannot read the picture as it lies: it is of another kind, to
// be turned into a GIF, or a GIF under another name.
bool needs_stand_in(const PictureLocation& location);
// Of another kind: to be turned into a GIF before PLAX reads it.
bool to_convert(PictureKind kind);

// What PLAX reads under its picture's name instead of that name in the
// folder: another file (a GIF under another name), or bytes in memory (a
// picture turned into a GIF, or one read from standard input).
struct StandIn {
    std::string file_name;  // the name PLAX opens: its plain name + ".gif"
    std::string path;       // the file read instead; empty: `bytes`
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    std::string label;  // how messages name it
};

// An ASCII letter in lower case; every other byte as it is (names are
// compared as MS-DOS compares them).
char lower_ascii(char c);
// Whether `path` is a folder (following links).
bool is_folder(const std::string& path);

// Whether a file name ends in ".gif", in any case, after at least one byte.
bool ends_in_gif_extension(const std::string& name);
// `name` in `folder` (as given, with or without its slash); a name that is
// absolute, or an empty folder, leaves the name as it is.
std::string join_path(const std::string& folder, const std::string& name);

// The picture a first argument names: ARG + ".gif" in any case, then ARG
// itself when it ends in ".gif" (in any case). Where neither is there, an
// absolute path in a folder that is there (and that names no folder itself)
// is still located, as missing: PLAX cannot be given a word that begins with
// a slash, which it takes for a switch, so it is given the plain name in that
// folder and says it is a bad file, as it does for a relative path. None for
// any other.
std::optional<PictureLocation> find_picture(const std::string& argument);

// The one stderr line for a first argument with a folder in it (a slash after
// its first character) that names no picture; empty for any other.
std::string no_picture_note(const std::string& program, const std::string& argument);

// The file of `folder` (not a subfolder) whose name equals `name` but for the
// case of ASCII letters; where several do, the first in byte order, and the
// others in *alike. None when there is none. The exact name is not preferred
// here: callers try it first.
std::optional<std::string> find_in_any_case(const std::string& folder, const std::string& name,
                                            std::vector<std::string>* alike = nullptr);

// PLAX's file system, passed through to `inner`, with `folder` mounted for
// reading: open_read finds the name there in any case (an exact match wins;
// stderr says which was taken when several differ only in case), and says as
// no_picture_note does when the name is not there in any case. It also
// watches the first six bytes PLAX reads of the picture, and says once on
// stderr when they are no GIF signature. Messages begin with `program`.
class PictureFolder final : public FileSystemLayer {
  public:
    PictureFolder(plax::FileSystem& inner, std::string folder, std::string program,
                  std::optional<StandIn> stand_in = std::nullopt)
        : FileSystemLayer(inner),
          folder_(std::move(folder)),
          program_(std::move(program)),
          stand_in_(std::move(stand_in)) {}

    int open_read(const char* name) override;
    int32_t read(int handle, void* buffer, uint32_t length) override;
    int32_t seek(int handle, int32_t offset) override;
    int close(int handle) override;

  private:
    static constexpr uint32_t SIGNATURE_LENGTH = 6;  // "GIF87a", "GIF89a"
    // The handle of a stand-in in memory: far above any descriptor.
    static constexpr int MEMORY_HANDLE = 1 << 30;
    void check_signature(int read_error);

    std::string folder_;
    std::string program_;
    std::optional<StandIn> stand_in_;
    uint32_t memory_at_ = 0;  // where the next read of the stand-in in memory starts

    // The picture being watched: its handle, its host path, its first bytes.
    int picture_ = -1;
    std::string picture_path_;
    uint8_t first_bytes_[SIGNATURE_LENGTH] = {};
    uint32_t first_count_ = 0;
};

}  // namespace host

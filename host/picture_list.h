// The pictures of a command line: the leading words that name a picture or a
// folder of them; from the first word that names neither, the rest are PLAX's
// switches, the same for every picture.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/picture_folder.h"

namespace host {

// One picture to show: where PLAX reads it, and the path it was found by (for
// messages and for telling outputs from inputs).
struct Picture {
    PictureLocation location;
    std::string path;         // the host path of the file ("-": standard input)
    std::string output_stem;  // what its output files are named after; empty until named
    // What standard input held, for the picture "-".
    std::shared_ptr<const std::vector<uint8_t>> bytes;
};

// The word that names standard input as a picture; PLAX's name for it.
constexpr char STANDARD_INPUT_WORD[] = "-";
constexpr char STANDARD_INPUT_NAME[] = "stdin";

struct CommandPictures {
    // Empty when no word names a picture: PLAX is then given the words as
    // typed, as a single run.
    std::vector<Picture> pictures;
    std::vector<std::string> switches;  // PLAX's words after the pictures
};

// A word that is always PLAX's own: it begins with '/' and has no other '/'
// ("/", "/?", "/D8", "/tmp"). A picture or folder right under the root is
// named "/./NAME".
bool plax_word(const std::string& word);

// The pictures `words` name. A picture is found by its name as PLAX would
// find it (find_picture); a folder that is not also a picture stands for the
// GIFs directly in it (any case of ".gif"), in natural order. A folder without
// any is said on stderr (PROGRAM: ...) and skipped.
// With `all_kinds`, a folder stands for every picture in it of a kind that is
// turned into a GIF too. "-" is the picture on standard input, read whole.
CommandPictures gather_pictures(const std::vector<std::string>& words, const std::string& program,
                                bool all_kinds = false);

// The GIFs directly in `folder` (with `all_kinds`, every picture of a known
// kind), in natural order: "pic2" before "pic10".
std::vector<Picture> pictures_in_folder(const std::string& folder, bool all_kinds = false);

// Natural order of names: runs of digits compare by their value, the rest
// without regard to the case of ASCII letters, byte order breaking ties.
bool natural_less(const std::string& a, const std::string& b);

// The picture a word dropped on the window names: a picture, or a folder's
// pictures; none when it names neither.
std::vector<Picture> dropped_pictures(const std::string& path, bool all_kinds = false);

// What a descriptor gives until its end.
std::shared_ptr<const std::vector<uint8_t>> read_all(int fd);

// "NAME.gif": how a picture is named to the user (its plain name).
std::string shown_name(const Picture& picture);

}  // namespace host

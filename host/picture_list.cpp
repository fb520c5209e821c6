/*
 * Turns a command line's words, or a path dropped on the window, into Picture records.
 * gather_pictures takes words from the left while they name standard input, a picture or a folder,
 * and leaves the rest as switches. Pipes and standard input are read into memory at once, since
 * their kind can be told only from their bytes; other pictures are just located. Folders are
 * listed through pictures_in_folder, sorted with natural_less.
 */
#include "host/picture_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace host {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// A location without a found file still gets a path, put together from its folder and plain name.
// The output stem is left empty and there are no bytes in memory.
Picture picture_at(const PictureLocation& location) {
    std::string path = !location.file.empty()
                           ? location.file
                           : join_path(location.folder, location.plax_name + ".gif");
    return Picture{location, path, "", nullptr};
}

}  // namespace

// The result is never null. An error other than an interrupted read ends the loop like the end of
// the input, keeping what came before it. The descriptor stays open for the caller to close.
std::shared_ptr<const std::vector<uint8_t>> read_all(int fd) {
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    uint8_t buffer[65536];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        bytes->insert(bytes->end(), buffer, buffer + got);
    }
    return bytes;
}

namespace {

// Standard input, read whole once however often "-" is named.
Picture standard_input_picture() {
    // Standard input can be drained only once, so each "-" shares this vector. The pointer is
    // tested, not the contents, so an empty input also counts as read.
    static std::shared_ptr<const std::vector<uint8_t>> read_once;
    if (!read_once) read_once = read_all(STDIN_FILENO);
    PictureKind kind = sniff_kind(read_once->data(), read_once->size());
    return Picture{
        PictureLocation{"", STANDARD_INPUT_NAME, false, STANDARD_INPUT_WORD, true, kind, true},
        STANDARD_INPUT_WORD, "", read_once};
}

// A pipe or a device named by its path, read whole: then its kind is known.
Picture stream_picture(PictureLocation location) {
    // Opening a named pipe waits here until it has a writer. If the open fails, the picture gets
    // an empty vector and an unknown kind, not a null pointer.
    int fd = open(location.file.c_str(), O_RDONLY | O_CLOEXEC);
    std::shared_ptr<const std::vector<uint8_t>> bytes =
        fd >= 0 ? read_all(fd) : std::make_shared<const std::vector<uint8_t>>();
    if (fd >= 0) close(fd);
    location.kind = sniff_kind(bytes->data(), bytes->size());
    // Copied first, because the location is moved away before the path is initialized.
    std::string path = location.file;
    return Picture{std::move(location), path, "", bytes};
}

// Compares the runs of digits at a[i...] and b[j...] by value; moves i and j
// past them. Negative, zero or positive.
int compare_numbers(const std::string& a, size_t& i, const std::string& b, size_t& j) {
    while (i < a.size() && a[i] == '0' && i + 1 < a.size() && is_digit(a[i + 1])) ++i;
    while (j < b.size() && b[j] == '0' && j + 1 < b.size() && is_digit(b[j + 1])) ++j;
    // Leading zeros are passed, but the last digit is kept, so "000" compares as "0".
    size_t a_end = i, b_end = j;
    while (a_end < a.size() && is_digit(a[a_end])) ++a_end;
    while (b_end < b.size() && is_digit(b[b_end])) ++b_end;
    int order = 0;
    // Without leading zeros the longer run is the larger number, and runs of equal length compare
    // as text. Nothing is converted, so a run of any length cannot overflow: "007" against "10" is
    // one digit against two, thus less.
    if (a_end - i != b_end - j) {
        order = a_end - i < b_end - j ? -1 : 1;
    } else {
        int c = a.compare(i, a_end - i, b, j, b_end - j);
        order = c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    i = a_end;
    j = b_end;
    return order;
}

}  // namespace

bool plax_word(const std::string& word) {
    return word.starts_with('/') && word.find('/', 1) == std::string::npos;
}

// For "pic2.gif" and "pic10.gif" the letters match, then the runs "2" and "10" decide for the
// first. Equal runs are passed whole by compare_numbers, and the loop goes on after them.
bool natural_less(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (is_digit(a[i]) && is_digit(b[j])) {
            if (int order = compare_numbers(a, i, b, j)) return order < 0;
            continue;
        }
        char x = lower_ascii(a[i]), y = lower_ascii(b[j]);
        // Compared as unsigned, so bytes above 127 come after ASCII whether or not char is signed.
        if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
        ++i;
        ++j;
    }
    // One name ran out first, and that one is less.
    if (i < a.size() || j < b.size()) return j < b.size();
    return a < b;  // the same but for case or leading zeros
}

// A folder that cannot be opened gives an empty list, just as one without pictures does.
std::vector<Picture> pictures_in_folder(const std::string& folder, bool all_kinds) {
    std::vector<std::string> names;
    if (DIR* directory = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(directory)) {
            std::string name = entry->d_name;
            if (name.starts_with('.') || (!all_kinds && !ends_in_gif_extension(name))) continue;
            struct stat info;
            // Links are followed, so a link to a regular file is listed and one to a folder is
            // not.
            if (fstatat(dirfd(directory), entry->d_name, &info, 0) == 0 && S_ISREG(info.st_mode))
                names.push_back(name);
        }
        closedir(directory);
    }
    std::sort(names.begin(), names.end(), natural_less);
    std::string prefix = folder.ends_with('/') ? folder : folder + "/";
    std::vector<Picture> pictures;
    for (const std::string& name : names) {
        const std::string path = prefix + name;
        const PictureKind kind = file_kind(path);
        // A name ending in ".gif" is kept whatever its bytes say, even when the kind is unknown;
        // other names need a known kind.
        if (ends_in_gif_extension(name)) {
            pictures.push_back(picture_at(PictureLocation{prefix, name.substr(0, name.size() - 4),
                                                          false, path, false, kind, false}));
        } else if (kind != PictureKind::unknown) {
            // "a.b.jpg" becomes "a.b"; without a dot, rfind gives npos and the whole name stays.
            pictures.push_back(picture_at(PictureLocation{prefix, name.substr(0, name.rfind('.')),
                                                          false, path, true, kind, false}));
        }
    }
    return pictures;
}

std::vector<Picture> dropped_pictures(const std::string& path, bool all_kinds) {
    std::optional<PictureLocation> location = find_picture(path);
    if (location && !location->missing) return {picture_at(*location)};
    if (is_folder(path)) return pictures_in_folder(path, all_kinds);
    return {};
}

CommandPictures gather_pictures(const std::vector<std::string>& words, const std::string& program,
                                bool all_kinds) {
    CommandPictures gathered;
    size_t i = 0;
    for (; i < words.size(); ++i) {
        const std::string& word = words[i];
        // Tested before any lookup, so a switch such as "/D8" ends the pictures even if a file has
        // that path.
        if (plax_word(word)) break;
        if (word == STANDARD_INPUT_WORD) {
            gathered.pictures.push_back(standard_input_picture());
            continue;
        }
        std::optional<PictureLocation> location = find_picture(word);
        if (location && location->stream) {
            gathered.pictures.push_back(stream_picture(*location));
            continue;
        }
        if (location && !location->missing) {
            gathered.pictures.push_back(picture_at(*location));
            continue;
        }
        if (!is_folder(word)) break;
        std::vector<Picture> in_folder = pictures_in_folder(word, all_kinds);
        if (in_folder.empty())
            std::fprintf(stderr, "%s: %s: a folder without %s; skipped\n", program.c_str(),
                         word.c_str(), all_kinds ? "pictures" : "GIF pictures");
        gathered.pictures.insert(gathered.pictures.end(), in_folder.begin(), in_folder.end());
    }
    // No picture at all: every word reaches PLAX as typed.
    if (gathered.pictures.empty()) i = 0;
    // i counts the words taken as pictures or folders: for two pictures and "/D8" it is 2, and the
    // switches are just "/D8".
    gathered.switches.assign(words.begin() + static_cast<std::ptrdiff_t>(i), words.end());
    return gathered;
}

std::string shown_name(const Picture& picture) {
    const std::string& name = picture.location.plax_name;
    return name.substr(name.rfind('/') + 1) + ".gif";
}

}  // namespace host

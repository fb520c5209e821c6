#include "host/picture_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace host {

namespace {

const char EXTENSION[] = ".gif";
constexpr size_t EXTENSION_LENGTH = sizeof EXTENSION - 1;

bool same_but_case(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
    return true;
}

// The folder and the last part of a path; the folder keeps its slash ("/" for
// a name at the root), and is empty for a plain name.
void split(const std::string& path, std::string& folder, std::string& name) {
    size_t slash = path.rfind('/');
    folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

bool is_file(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// A file of that name in the folder, exactly or in another case: the name on
// disk, or none.
std::optional<std::string> file_in_any_case(const std::string& folder, const std::string& name) {
    if (is_file(join_path(folder, name))) return name;
    return find_in_any_case(folder, name);
}

}  // namespace

char lower_ascii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_folder(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool ends_in_gif_extension(const std::string& name) {
    return name.size() > EXTENSION_LENGTH &&
           same_but_case(name.substr(name.size() - EXTENSION_LENGTH), EXTENSION);
}

std::string join_path(const std::string& folder, const std::string& name) {
    if (folder.empty() || name.starts_with('/')) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::optional<std::string> find_in_any_case(const std::string& folder, const std::string& name,
                                            std::vector<std::string>* alike) {
    if (alike) alike->clear();
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    DIR* directory = opendir(folder.empty() ? "." : folder.c_str());
    if (directory == nullptr) return std::nullopt;
    std::vector<std::string> found;
    while (const dirent* entry = readdir(directory)) {
        if (!same_but_case(entry->d_name, name)) continue;
        struct stat info;
        if (fstatat(dirfd(directory), entry->d_name, &info, 0) == 0 && !S_ISDIR(info.st_mode))
            found.push_back(entry->d_name);
    }
    closedir(directory);
    if (found.empty()) return std::nullopt;
    std::sort(found.begin(), found.end());
    if (alike) alike->assign(found.begin() + 1, found.end());
    return found.front();
}

bool to_convert(PictureKind kind) {
    return kind != PictureKind::unknown && kind != PictureKind::gif;
}

bool needs_stand_in(const PictureLocation& location) {
    return !location.missing && (location.by_content || to_convert(location.kind));
}

std::optional<PictureLocation> find_picture(const std::string& argument) {
    std::string folder, name;
    split(argument, folder, name);
    if (name.empty()) return std::nullopt;
    auto found = [&](const std::string& plax_name, const std::string& file) {
        std::string path = join_path(folder, file);
        return PictureLocation{folder, plax_name, false, path, false, file_kind(path), false};
    };
    if (std::optional<std::string> file = file_in_any_case(folder, name + EXTENSION))
        return found(name, *file);
    if (ends_in_gif_extension(name)) {
        if (std::optional<std::string> file = file_in_any_case(folder, name))
            return found(name.substr(0, name.size() - EXTENSION_LENGTH), *file);
    }
    // By what it holds: a GIF or a picture of another kind under any name,
    // PLAX's name for it the file's without its last extension.
    struct stat info;
    if (stat(argument.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
        size_t dot = name.rfind('.');
        std::string plain = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
        if (!S_ISREG(info.st_mode))
            return PictureLocation{folder, plain, false, argument, true, PictureKind::unknown,
                                   true};
        PictureKind kind = file_kind(argument);
        if (kind != PictureKind::unknown)
            return PictureLocation{folder, plain, false, argument, true, kind, false};
    }
    // A word with no second slash ("/D8", "/") is PLAX's switch, never a path.
    if (argument.starts_with('/') && argument.find('/', 1) != std::string::npos &&
        is_folder(folder) && !is_folder(argument))
        return PictureLocation{folder, name, true, "", false, PictureKind::unknown, false};
    return std::nullopt;
}

std::string no_picture_note(const std::string& program, const std::string& argument) {
    if (argument.find('/', 1) == std::string::npos) return "";
    std::string folder, name;
    split(argument, folder, name);
    std::string names = name + EXTENSION;
    if (ends_in_gif_extension(name)) names += " or " + name;
    return program + ": there is no picture " + names + " (in any case) in " + folder + "\n";
}

int PictureFolder::open_read(const char* name) {
    if (stand_in_ && same_but_case(name, stand_in_->file_name)) {
        if (stand_in_->bytes) {
            picture_ = MEMORY_HANDLE;
            picture_path_ = stand_in_->label;
            first_count_ = 0;
            memory_at_ = 0;
            return MEMORY_HANDLE;
        }
        int handle = inner_.open_read(stand_in_->path.c_str());
        if (handle >= 0) {
            picture_ = handle;
            picture_path_ = stand_in_->label;
            first_count_ = 0;
        }
        return handle;
    }
    std::string path = join_path(folder_, name);
    struct stat info;
    // As named when it is there (or cannot be looked at: PLAX says it is a
    // bad file); else the name in another case.
    if (stat(path.c_str(), &info) != 0 && errno == ENOENT) {
        std::string folder, plain;
        split(path, folder, plain);
        std::vector<std::string> alike;
        if (std::optional<std::string> found = find_in_any_case(folder, plain, &alike)) {
            if (!alike.empty()) {
                std::string others;
                for (const std::string& other : alike) others += ", " + other;
                std::fprintf(stderr,
                             "%s: %s: taking %s of the names that differ only in case (%s%s)\n",
                             program_.c_str(), name, join_path(folder, *found).c_str(),
                             found->c_str(), others.c_str());
            }
            path = join_path(folder, *found);
        } else if (!folder_.empty()) {
            // A missing picture located in its folder: the note the launcher
            // gives for one it could not locate, from the name PLAX was given.
            std::string stem = ends_in_gif_extension(plain)
                                   ? plain.substr(0, plain.size() - EXTENSION_LENGTH)
                                   : plain;
            std::fputs(no_picture_note(program_, join_path(folder, stem)).c_str(), stderr);
        }
    }
    int handle = inner_.open_read(path.c_str());
    if (handle >= 0) {
        picture_ = handle;
        picture_path_ = path;
        first_count_ = 0;
    }
    return handle;
}

int32_t PictureFolder::read(int handle, void* buffer, uint32_t length) {
    int32_t got = 0;
    if (handle == MEMORY_HANDLE && stand_in_ && stand_in_->bytes) {
        const std::vector<uint8_t>& bytes = *stand_in_->bytes;
        uint32_t left =
            memory_at_ < bytes.size() ? static_cast<uint32_t>(bytes.size() - memory_at_) : 0;
        uint32_t taken = std::min({length, left, static_cast<uint32_t>(INT32_MAX)});
        std::memcpy(buffer, bytes.data() + memory_at_, taken);
        memory_at_ += taken;
        got = static_cast<int32_t>(taken);
    } else {
        got = inner_.read(handle, buffer, length);
    }
    int read_error = got < 0 ? errno : 0;
    if (handle != picture_) return got;
    uint32_t taken =
        got > 0 ? std::min(static_cast<uint32_t>(got), SIGNATURE_LENGTH - first_count_) : 0;
    std::memcpy(first_bytes_ + first_count_, buffer, taken);
    first_count_ += taken;
    // Decided at the sixth byte, or where the file ends or fails before it.
    if (first_count_ == SIGNATURE_LENGTH || got <= 0) check_signature(read_error);
    errno = read_error != 0 ? read_error : errno;
    return got;
}

int32_t PictureFolder::seek(int handle, int32_t offset) {
    // Bytes read after a seek elsewhere are not the file's first ones.
    if (handle == picture_ && offset != static_cast<int32_t>(first_count_)) picture_ = -1;
    if (handle == MEMORY_HANDLE) {
        if (offset < 0) return -1;
        memory_at_ = static_cast<uint32_t>(offset);
        return offset;
    }
    return inner_.seek(handle, offset);
}

int PictureFolder::close(int handle) {
    // Closed after a short read: the file was shorter than a signature. Closed
    // before any read (a bad switch): nothing to say.
    if (handle == picture_ && first_count_ > 0) check_signature(0);
    if (handle == picture_) picture_ = -1;
    if (handle == MEMORY_HANDLE) return 0;
    return inner_.close(handle);
}

void PictureFolder::check_signature(int read_error) {
    if (picture_ < 0) return;
    picture_ = -1;  // said at most once
    if (read_error != 0) {
        std::fprintf(stderr, "%s: warning: %s cannot be read: %s\n", program_.c_str(),
                     picture_path_.c_str(), std::strerror(read_error));
        return;
    }
    bool gif = first_count_ == SIGNATURE_LENGTH &&
               (std::memcmp(first_bytes_, "GIF87a", SIGNATURE_LENGTH) == 0 ||
                std::memcmp(first_bytes_, "GIF89a", SIGNATURE_LENGTH) == 0);
    if (!gif)
        std::fprintf(stderr,
                     "%s: warning: %s is not a GIF picture: it does not begin with GIF87a or "
                     "GIF89a\n",
                     program_.c_str(), picture_path_.c_str());
}

}  // namespace host

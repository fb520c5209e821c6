/*
 * Works out the file each run writes for each output option, and checks the whole set before
 * anything runs. The OUTPUTS table ties an option to its field in LaunchOptions and its suffix,
 * and the functions here go through it. OutputStems hands out a distinct stem per picture; those
 * stems must be stored in the pictures before prepare_outputs, which uses them to compare output
 * files with the inputs.
 */
#include "host/run_outputs.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <utility>

namespace host {

namespace {

std::string plain_stem(const Picture& picture) {
    std::string name = shown_name(picture);
    return name.substr(0, name.size() - 4);  // without ".gif"
}

struct OutputKind {
    Output output;
    const char* option;
    const char* suffix;
    std::string LaunchOptions::*value;
};

// The suffixes differ, so one stem can serve several options in the same folder: "a" gives "a.gif"
// converted and "a-recording.gif" recorded. A new Output needs its row here, as kind_of falls back
// to the first one.
const OutputKind OUTPUTS[] = {
    {Output::screenshot, "--screenshot", ".png", &LaunchOptions::screenshot},
    {Output::planes, "--planes", ".planes", &LaunchOptions::planes},
    {Output::trace, "--trace", ".trace", &LaunchOptions::trace},
    {Output::record, "--record", "-recording.gif", &LaunchOptions::record},
    {Output::converted, "--keep-converted", ".gif", &LaunchOptions::keep_converted},
};

const OutputKind& kind_of(Output output) {
    for (const OutputKind& kind : OUTPUTS)
        if (kind.output == output) return kind;
    return OUTPUTS[0];
}

// A file as the file system knows it, whatever the path that names it.
std::optional<std::pair<dev_t, ino_t>> identity(const std::string& path) {
    // Device and inode together tell a file, so a link or another spelling of the path gives the
    // same pair. A path that does not exist gives none.
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return std::nullopt;
    return std::make_pair(info.st_dev, info.st_ino);
}

}  // namespace

bool names_folder(const std::string& value) {
    return value.ends_with('/') || is_folder(value);
}

std::string OutputStems::stem_for(const Picture& picture) {
    auto lowered = [](std::string text) {
        for (char& c : text) c = lower_ascii(c);
        return text;
    };
    const std::string name = plain_stem(picture);
    std::string stem = name;
    // Each candidate is checked against the stems already given, numbered ones included: pictures
    // named a, A and a-2 get "a", "A-2" and "a-2-2".
    for (int n = 2; taken_.count(lowered(stem)) != 0; ++n) stem = name + "-" + std::to_string(n);
    taken_.insert(lowered(stem));
    return stem;
}

std::string renamed_note(const std::string& program, const Picture& picture) {
    const std::string name = plain_stem(picture);
    if (picture.output_stem == name) return "";
    return program + ": " + picture.path + ": its outputs are named " + picture.output_stem +
           ", as another picture's are named " + name + "\n";
}

bool outputs_into_folders(const LaunchOptions& options) {
    for (const OutputKind& kind : OUTPUTS) {
        const std::string& value = options.*kind.value;
        if (!value.empty() && names_folder(value)) return true;
    }
    return false;
}

std::string output_file(const LaunchOptions& options, Output output, const std::string& stem) {
    const OutputKind& kind = kind_of(output);
    const std::string& value = options.*kind.value;
    // A value that names no folder is the file itself, and the stem is not used.
    if (value.empty() || !names_folder(value)) return value;
    return (value.ends_with('/') ? value : value + "/") + stem + kind.suffix;
}

int prepare_outputs(const LaunchOptions& options, const std::vector<Picture>& pictures,
                    std::string& error) {
    std::set<std::pair<dev_t, ino_t>> inputs;
    for (const Picture& picture : pictures)
        if (auto file = identity(picture.path)) inputs.insert(*file);
    for (const OutputKind& kind : OUTPUTS) {
        const std::string& value = options.*kind.value;
        if (value.empty()) continue;
        bool folder = names_folder(value);
        if (!folder && pictures.size() > 1) {
            error = std::string(kind.option) + ": one file for " + std::to_string(pictures.size()) +
                    " pictures; name a folder (" + value + "/) for one file a picture";
            return EXIT_BAD_OPTION;
        }
        for (const Picture& shown : pictures) {
            std::string file = output_file(options, kind.output, shown.output_stem);
            // An output that does not exist yet has no identity and cannot be an input; one that
            // exists is refused only if it is a picture's own file.
            auto output = identity(file);
            if (!output || inputs.count(*output) == 0) continue;
            error = std::string(kind.option) + ": " + file + " is a picture to be shown";
            return EXIT_BAD_OPTION;
        }
        // Only the last folder of the path is made, so its parent must exist. When two options
        // name the same new folder, the second finds it already there.
        if (folder && !is_folder(value) && mkdir(value.c_str(), 0777) != 0) {
            error = std::string(kind.option) + ": cannot make the folder " + value + ": " +
                    std::strerror(errno);
            return EXIT_CANT_WRITE;
        }
    }
    return 0;
}

}  // namespace host

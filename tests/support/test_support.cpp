/*
 * Finds the corpus and the built programs through build-time macros, and gives tests scratch
 * directories, file access and a way to run commands. ScratchDir changes the working directory of
 * the whole process, so relative paths mean the scratch directory while one lives, and nested ones
 * must end in reverse order.
 */
#include "tests/support/test_support.h"

#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <stdexcept>

namespace fs = std::filesystem;

namespace test_support {

std::string corpus_dir() {
    return PLAX_CORPUS_DIR;
}

bool corpus_available() {
    return fs::is_directory(corpus_dir() + "/real");
}

std::vector<std::string> corpus_files(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code error;
    // With an error code a missing folder gives an empty list instead of an exception.
    for (const auto& entry : fs::directory_iterator(corpus_dir() + "/" + folder, error)) {
        if (entry.path().extension() == ".gif") files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> corpus_params(const std::string& folder) {
    std::vector<std::string> files = corpus_files(folder);
    if (files.empty()) files.push_back("(no corpus)");
    return files;
}

std::string corpus_test_name(const std::string& path) {
    std::string name = path.substr(path.rfind('/') + 1);
    // For example "real/ab-1.gif" becomes "ab_1_gif". The cast matters because isalnum is
    // undefined for negative char values.
    for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

std::string plax_name(const std::string& path, const std::string& dir) {
    std::string name = fs::relative(path, dir).string();
    // Cuts the last four characters, so the path must end in ".gif": "sub/a.gif" becomes "sub/a".
    name.resize(name.size() - 4);
    return name;
}

ScratchDir::ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "plax-test-XXXXXX").string();
    // mkdtemp fills in the X's in place, so it needs a writable buffer that ends in a null.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = name.data();
    previous_ = fs::current_path().string();
    fs::current_path(path_);
}

ScratchDir::~ScratchDir() {
    std::error_code error;
    // Leaves the directory before deleting it. Errors go into a code throughout, since a
    // destructor must not throw.
    fs::current_path(previous_, error);
    // Make read-only subfolders removable again before removing everything.
    for (auto it = fs::recursive_directory_iterator(path_, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        // Links are passed over because changing permissions follows them, which could alter
        // something outside the scratch directory.
        if (it->is_directory(error) && !it->is_symlink(error))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
    fs::remove_all(path_, error);
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

bool file_exists(const std::string& path) {
    struct stat info;
    // lstat does not follow links, so a link whose target is gone still counts as existing.
    return lstat(path.c_str(), &info) == 0;
}

CommandResult run_command(const std::vector<std::string>& argv, int timeout_seconds) {
    // Processor time is limited no tighter than the wall clock.
    const ChildResult child = run_child(
        {.argv = argv, .cpu_limit_seconds = timeout_seconds, .timeout_seconds = timeout_seconds});
    CommandResult result;
    // A program killed by signal 9 reports 137, as in a shell.
    result.exit_code = child.signal != 0 ? 128 + child.signal : child.exit_code;
    result.out = child.out;
    result.err = child.err;
    result.timed_out = child.timed_out;
    return result;
}

std::string without_decoding_time(const std::string& out) {
    return std::regex_replace(out, std::regex(":  -?[0-9]+ seconds to decode"),
                              ":  N seconds to decode");
}

std::string z100_program() {
    return Z100_PROGRAM;
}
std::string plax_program() {
    return PLAX_PROGRAM;
}

}  // namespace test_support

// build/z100 when things go wrong around PLAX, made to happen for real: the
// spill file cannot be created (a directory of its name, a read-only
// directory), its writes fail (a file size limit, a full file system), the
// picture is a directory, unreadable or fails to read, names of 59, 60 and
// 4000 characters, a /D number far too large, a lone slash. Each ends with
// its documented exit code and message, nothing on stderr, and no spill file
// left behind. And in-process: a spill file that shrinks under the run, and a
// heap with room for exactly one row.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/run.h"
#include "gif/input_buffer.h"
#include "host/machine_hardware.h"
#include "platform/platform.h"
#include "tests/robust/pictures.h"
#include "tests/support/child_process.h"
#include "tests/support/test_support.h"
#include "z100/machine.h"

namespace {

namespace fs = std::filesystem;
using test_support::ScratchDir;

using test_support::BANNER;
const std::string USAGE_END = "         but the picture is not displayed.\n";
const std::string SPILL_FAILED = "cannot use the spill file raster.tmp\n";
constexpr uint32_t INPUT_BUFFER_BLOCK = plax::INPUT_BUFFER_BLOCK_BYTES;
// Room for the input buffer and five rows of 640: a 640 x 480 picture spills.
const std::string SPILLING_HEAP = "--heap=12000";

void write(const std::string& path, const std::vector<uint8_t>& bytes) {
    test_support::write_file(path, bytes);
}

// A file system mounted for one test and detached however the test ends.
class Mount {
  public:
    // A tmpfs of `bytes`, or a read-only view of the directory itself.
    static std::unique_ptr<Mount> tmpfs(const std::string& target, unsigned long bytes) {
        std::string size = "size=" + std::to_string(bytes);
        if (mount("plax-test", target.c_str(), "tmpfs", 0, size.c_str()) != 0) return nullptr;
        return std::unique_ptr<Mount>(new Mount(target));
    }
    static std::unique_ptr<Mount> read_only(const std::string& target) {
        if (mount(target.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) return nullptr;
        auto bound = std::unique_ptr<Mount>(new Mount(target));
        if (mount(nullptr, target.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            return nullptr;
        return bound;
    }
    ~Mount() { umount2(target_.c_str(), MNT_DETACH); }
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;

  private:
    explicit Mount(std::string target) : target_(std::move(target)) {}
    std::string target_;
};

// One run of build/z100 --headless, as a case prepares it.
struct FaultRun {
    std::string dir;                   // the test's scratch directory
    std::string cwd;                   // where the run starts, relative to dir ("": dir)
    std::vector<std::string> options;  // the launcher's
    std::vector<std::string> plax = {"picture"};
    test_support::ChildOptions child;
    std::vector<std::unique_ptr<Mount>> mounts;

    std::string at(const std::string& name) const { return dir + "/" + name; }
    std::string run_dir() const { return cwd.empty() ? dir : dir + "/" + cwd; }
};

enum class Match { exact, ends_with, contains };

struct Fault {
    const char* name;
    // Makes the run's files; returns why the case cannot be made here, or "".
    std::string (*prepare)(FaultRun& run);
    int exit_code;
    Match match;
    std::string output;
    // What is wrong with the directory afterwards, or "".
    std::string (*after)(const FaultRun& run);
    std::string err = "";  // the launcher's stderr
};

void PrintTo(const Fault& fault, std::ostream* os) {
    *os << fault.name;
}

std::string nothing_left(const FaultRun& run) {
    for (const std::string& where : {run.run_dir(), run.dir})
        if (test_support::file_exists(where + "/raster.tmp")) return where + "/raster.tmp is left";
    return "";
}

std::string planted_directory_kept(const FaultRun& run) {
    std::error_code error;
    if (!fs::is_directory(run.at("raster.tmp"), error)) return "the planted directory is gone";
    if (!fs::is_empty(run.at("raster.tmp"), error)) return "something was written into it";
    return "";
}

std::string planes_all_dark(const FaultRun& run) {
    std::vector<uint8_t> planes = test_support::read_file(run.at("planes.bin"));
    if (planes.size() != 3 * 65536) return "no planes file";
    for (uint8_t byte : planes)
        if (byte != 0) return "a pixel is lit";
    return nothing_left(run);
}

uid_t nobody() {
    const passwd* entry = getpwnam("nobody");
    return entry ? entry->pw_uid : 65534;
}

std::string long_path(size_t length) {
    // Directories of 199 characters, then the file's own name: no part is
    // longer than a name may be, the whole is `length` characters.
    std::string path;
    while (length - path.size() > 200) path += std::string(199, 'd') + "/";
    return path + std::string(length - path.size(), 'p');
}

const std::string NAME_4000 = long_path(4000);

const Fault FAULTS[] = {
    {"spill_file_name_is_a_directory",
     [](FaultRun& r) {
         write(r.at("picture.gif"), robust_test::large_picture());
         fs::create_directory(r.at("raster.tmp"));
         r.options = {SPILLING_HEAP};
         return std::string();
     },
     plax::EXIT_SPILL_FAILED, Match::ends_with, SPILL_FAILED, planted_directory_kept},
    {"spill_file_name_is_a_directory_but_nothing_spills",
     [](FaultRun& r) {
         write(r.at("picture.gif"), robust_test::small_picture());
         fs::create_directory(r.at("raster.tmp"));
         r.options = {SPILLING_HEAP, "--keys=3\\r"};
         return std::string();
     },
     plax::EXIT_NORMAL, Match::ends_with, BANNER, planted_directory_kept},
    {"spill_directory_not_writable",
     [](FaultRun& r) {
         write(r.at("picture.gif"), robust_test::large_picture());
         fs::create_directory(r.at("locked"));
         r.cwd = "locked";
         r.plax = {"../picture"};
         r.options = {SPILLING_HEAP};
         // Permissions do not stop root: then the directory is made read-only
         // by mounting it so.
         if (geteuid() != 0) {
             fs::permissions(r.at("locked"), fs::perms::owner_read | fs::perms::owner_exec);
         } else {
             std::unique_ptr<Mount> mount = Mount::read_only(r.at("locked"));
             if (!mount) return std::string("cannot mount a read-only directory here");
             r.mounts.push_back(std::move(mount));
         }
         return std::string();
     },
     plax::EXIT_SPILL_FAILED, Match::ends_with, SPILL_FAILED, nothing_left},
    {"spill_write_beyond_the_file_size_limit",
     [](FaultRun& r) {
         write(r.at("picture.gif"), robust_test::large_picture());
         r.options = {SPILLING_HEAP};
         r.child.file_size_limit = 10000;  // a little more than 15 rows
         return std::string();
     },
     plax::EXIT_SPILL_FAILED, Match::ends_with, SPILL_FAILED, nothing_left},
    {"spill_write_on_a_full_file_system",
     [](FaultRun& r) {
         write(r.at("picture.gif"), robust_test::large_picture());
         fs::create_directory(r.at("full"));
         std::unique_ptr<Mount> mount = Mount::tmpfs(r.at("full"), 16384);
         if (!mount) return std::string("cannot mount a small file system here");
         r.mounts.push_back(std::move(mount));
         r.cwd = "full";
         r.plax = {"../picture"};
         r.options = {SPILLING_HEAP};
         return std::string();
     },
     plax::EXIT_SPILL_FAILED, Match::ends_with, SPILL_FAILED, nothing_left},
    {"picture_is_a_directory",
     [](FaultRun& r) {
         fs::create_directory(r.at("picture.gif"));
         return std::string();
     },
     plax::EXIT_BAD_FILE, Match::exact, "bad file : picture.gif \n", nothing_left},
    {"picture_is_not_readable",
     [](FaultRun& r) {
         write(r.at("picture.gif"), robust_test::small_picture());
         fs::permissions(r.at("picture.gif"), fs::perms::none);
         // Root reads anything: the run is then made by nobody.
         if (geteuid() == 0) {
             fs::permissions(r.dir, fs::perms::owner_all | fs::perms::others_exec);
             r.child.user = nobody();
         }
         return std::string();
     },
     plax::EXIT_BAD_FILE, Match::exact, "bad file : picture.gif \n", nothing_left},
    {"picture_opens_but_reading_fails",
     [](FaultRun& r) {
         // Reading a process's memory at address 0 fails with an I/O error.
         fs::create_symlink("/proc/self/mem", r.at("picture.gif"));
         r.plax = {"picture", "/?"};
         return std::string();
     },
     plax::EXIT_NORMAL, Match::exact,
     " File Signature:  \n Logical Screen: 0*0 with 0 colors\n" + BANNER, nothing_left,
     "z100: warning: picture.gif cannot be read: Input/output error\n"},
    {"name_of_59_characters",
     [](FaultRun& r) {
         write(r.at(std::string(59, 'n') + ".gif"), robust_test::small_picture());
         r.plax = {std::string(59, 'n')};
         return std::string();
     },
     plax::EXIT_NORMAL, Match::contains, std::string(59, 'n') + ".gif:  ", nothing_left},
    {"name_of_60_characters",
     [](FaultRun& r) {
         write(r.at(std::string(60, 'n') + ".gif"), robust_test::small_picture());
         r.plax = {std::string(60, 'n')};
         return std::string();
     },
     plax::EXIT_NORMAL, Match::contains, std::string(60, 'n') + ".gif:  ", nothing_left},
    {"name_of_4000_characters_too_long_for_a_file_name",
     [](FaultRun& r) {
         r.plax = {std::string(4000, 'n')};
         return std::string();
     },
     plax::EXIT_BAD_FILE, Match::exact, "bad file : " + std::string(4000, 'n') + ".gif \n",
     nothing_left},
    {"path_of_4000_characters",
     [](FaultRun& r) {
         fs::create_directories(fs::path(r.at(NAME_4000)).parent_path());
         write(r.at(NAME_4000 + ".gif"), robust_test::small_picture());
         r.plax = {NAME_4000, "/?"};
         return std::string();
     },
     plax::EXIT_NORMAL, Match::ends_with, " Image: 8 by 2, origin at 0,0 \n\n" + BANNER,
     nothing_left},
    {"dither_number_of_11_digits",
     [](FaultRun& r) {
         write(r.at("picture.gif"), robust_test::small_picture());
         r.options = {"--planes=planes.bin"};
         r.plax = {"picture", "/D99999999999"};
         return std::string();
     },
     plax::EXIT_NORMAL, Match::ends_with, BANNER, planes_all_dark},
    {"switch_of_one_slash",
     [](FaultRun& r) {
         write(r.at("picture.gif"), robust_test::small_picture());
         r.plax = {"picture", "/"};
         return std::string();
     },
     plax::EXIT_USAGE, Match::ends_with, USAGE_END, nothing_left},
};

class Faults : public testing::TestWithParam<Fault> {};

TEST_P(Faults, EndWithTheirExitCodeAndMessageAndLeaveNoSpillFile) {
    const Fault& fault = GetParam();
    ScratchDir dir;
    FaultRun run;
    run.dir = dir.path();
    std::string why_not = fault.prepare(run);
    if (!why_not.empty()) GTEST_SKIP() << why_not;

    run.child.argv = {test_support::z100_program(), "--headless"};
    run.child.argv.insert(run.child.argv.end(), run.options.begin(), run.options.end());
    run.child.argv.push_back("--");
    run.child.argv.insert(run.child.argv.end(), run.plax.begin(), run.plax.end());
    run.child.directory = run.run_dir();
    test_support::ChildResult result = test_support::run_child(run.child);

    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_code, fault.exit_code);
    EXPECT_EQ(result.err, fault.err);
    switch (fault.match) {
        case Match::exact:
            EXPECT_EQ(result.out, fault.output);
            break;
        case Match::ends_with:
            EXPECT_TRUE(result.out.ends_with(fault.output)) << result.out.substr(0, 2000);
            break;
        case Match::contains:
            EXPECT_NE(result.out.find(fault.output), std::string::npos) << result.out;
            break;
    }
    EXPECT_EQ(fault.after(run), "");
    run.mounts.clear();
}

INSTANTIATE_TEST_SUITE_P(Robust, Faults, testing::ValuesIn(FAULTS),
                         [](const testing::TestParamInfo<Fault>& info) {
                             return std::string(info.param.name);
                         });

// The report written to a full disk: the run itself ends normally, but the
// launcher says that its output was lost and does not call it a success.
TEST(StandardOutput, ThatCannotBeWrittenIsAFailureWithAMessage) {
    ScratchDir dir;
    write(dir.file("picture.gif"), robust_test::small_picture());
    for (const char* mode : {"/?", "/Q"}) {
        SCOPED_TRACE(mode);
        test_support::ChildResult result = test_support::run_child(
            {.argv = {test_support::z100_program(), "--headless", "--keys=", "--", "picture", mode},
             .directory = dir.path(),
             .output_file = "/dev/full"});
        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(result.exit_code, 73);
        EXPECT_TRUE(result.err.starts_with("z100: cannot write the standard output")) << result.err;
        EXPECT_TRUE(result.err.ends_with("\n"));
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1);
        EXPECT_FALSE(test_support::file_exists(dir.file("raster.tmp")));
    }
}

// The spill file on disk loses its contents while the picture is shown (as if
// someone truncated it): the redraw reads rows back short, and the run ends
// with exit code 4 rather than showing wrong rows.
class ShrinkingSpillFile final : public plax::FileSystem {
  public:
    int open_read(const char* name) override { return base().open_read(name); }
    int create_scratch(const char* name) override {
        spill_ = base().create_scratch(name);
        return spill_;
    }
    int32_t read(int handle, void* buffer, uint32_t length) override {
        if (handle == spill_ && !shrunk_) {
            shrunk_ = ftruncate(handle, 0) == 0;
        }
        return base().read(handle, buffer, length);
    }
    int32_t write(int handle, const void* buffer, uint32_t length) override {
        if (handle == spill_) ++spill_writes;
        return base().write(handle, buffer, length);
    }
    int32_t seek(int handle, int32_t offset) override { return base().seek(handle, offset); }
    int close(int handle) override { return base().close(handle); }
    int remove(const char* name) override { return base().remove(name); }

    int spill_writes = 0;
    bool shrunk() const { return shrunk_; }

  private:
    static plax::FileSystem& base() { return plax::posix_file_system(); }
    int spill_ = -1;
    bool shrunk_ = false;
};

TEST(SpillFile, ThatShrinksUnderTheRunEndsItWithExitCode4) {
    ScratchDir dir;
    write(dir.file("picture.gif"), robust_test::large_picture());
    ShrinkingSpillFile files;
    z100::Machine machine({.memory_bytes = INPUT_BUFFER_BLOCK + 4 * 640});
    z100::ScriptedKeys keys({'3', '\r'});
    machine.keyboard().attach(&keys);
    plax::bind_file_system(&files);
    std::string output;
    int code = host::run_on_machine(machine, {"picture"}, &output);
    plax::bind_file_system(nullptr);

    EXPECT_GT(files.spill_writes, 400);
    EXPECT_TRUE(files.shrunk());
    EXPECT_EQ(code, plax::EXIT_SPILL_FAILED);
    EXPECT_TRUE(output.ends_with(SPILL_FAILED)) << output;
    EXPECT_FALSE(test_support::file_exists(dir.file("raster.tmp")));
}

// At most one row is held while another is asked for, so room for one row
// is enough to decode and redraw any picture, through the spill file; one
// byte less, and there is no row at all.
TEST(Heap, WithRoomForExactlyOneRowThePictureComesOutAsWithAllTheRoomItWants) {
    for (bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "not interlaced");
        ScratchDir dir;
        write(dir.file("picture.gif"), robust_test::large_picture(640, 480, interlaced));
        auto run = [&](uint32_t heap, const std::string& planes) {
            return test_support::run_child(
                {.argv = {test_support::z100_program(), "--headless",
                          "--heap=" + std::to_string(heap), "--keys=3\\r", "--planes=" + planes,
                          "--", "picture"},
                 .directory = dir.path()});
        };
        test_support::ChildResult roomy = run(plax::DEFAULT_HEAP_BYTES, "roomy.bin");
        test_support::ChildResult tight = run(INPUT_BUFFER_BLOCK + 640, "tight.bin");
        test_support::ChildResult short_of_it = run(INPUT_BUFFER_BLOCK + 639, "none.bin");
        EXPECT_EQ(roomy.exit_code, 0);
        EXPECT_EQ(tight.exit_code, 0);
        EXPECT_TRUE(tight.out.ends_with(BANNER));
        std::vector<uint8_t> expected = test_support::read_file(dir.file("roomy.bin"));
        ASSERT_EQ(expected.size(), 3u * 65536);
        EXPECT_TRUE(test_support::read_file(dir.file("tight.bin")) == expected);
        EXPECT_EQ(short_of_it.exit_code, plax::EXIT_OUT_OF_MEMORY);
        EXPECT_TRUE(short_of_it.out.ends_with("not enough memory for a picture row\n"));
        EXPECT_EQ(roomy.err + tight.err + short_of_it.err, "");
        EXPECT_FALSE(test_support::file_exists(dir.file("raster.tmp")));
    }
}

}  // namespace

// `cmake --install BUILD --prefix P` as a user runs it: both programs and
// their manual pages land under P, the installed programs run from any
// directory as the built ones do (a window included), and `man -l` renders both pages, without a
// warning, with every option and switch the programs list.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/program_runs.h"
#include "tests/support/test_support.h"
#include "tests/support/xvfb.h"

namespace {

using test_support::CommandResult;
using test_support::run_command;
using test_support::ScratchDir;

// A scratch directory (the working directory) with an install in prefix/.
struct Installed {
    Installed() {
        install = run_command({CMAKE_PROGRAM, "--install", BUILD_TREE, "--prefix", prefix()}, 120);
    }
    std::string prefix() const { return dir.file("prefix"); }
    std::string bin(const std::string& program) const { return prefix() + "/bin/" + program; }
    std::string page(const std::string& name) const {
        return prefix() + "/share/man/man1/" + name + ".1";
    }
    ScratchDir dir;
    CommandResult install;
};

bool executable(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IXUSR);
}

// The page as `man -l` shows it on an 80-column terminal, in plain ASCII.
CommandResult render(const std::string& page) {
    return run_command({"/usr/bin/env", "LC_ALL=C", "MANWIDTH=80", "MANPAGER=cat", "man",
                        "--warnings", "-l", page});
}

// Every distinct match of `pattern`'s first group in `text`.
std::set<std::string> all_matches(const std::string& text, const std::string& pattern) {
    std::set<std::string> found;
    std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
         ++it)
        found.insert((*it)[1]);
    return found;
}

TEST(Install, PutsBothProgramsAndTheirPagesUnderThePrefix) {
    Installed installed;
    ASSERT_EQ(installed.install.exit_code, 0) << installed.install.out << installed.install.err;
    for (const char* program : {"plax", "z100"}) {
        EXPECT_TRUE(executable(installed.bin(program))) << program;
        EXPECT_TRUE(test_support::file_exists(installed.page(program))) << program;
    }
}

// The working directory is neither the build tree nor the prefix: the
// installed programs need nothing from either to do what the built ones do.
TEST(Install, InstalledProgramsRunFromAnotherDirectoryAsTheBuiltOnes) {
    Installed installed;
    ASSERT_EQ(installed.install.exit_code, 0) << installed.install.err;
    program_runs::write_picture(installed.dir.file("pic.gif"));

    CommandResult built = run_command({test_support::plax_program(), "pic", "/D8"});
    CommandResult run = run_command({installed.bin("plax"), "pic", "/D8"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(test_support::without_decoding_time(run.out),
              test_support::without_decoding_time(built.out));
    EXPECT_TRUE(run.out.ends_with(test_support::BANNER)) << run.out;
    // Without a display, plax names the installed z100 for a screenshot.
    EXPECT_NE(run.err.find(installed.bin("z100") + " --keys= --screenshot"), std::string::npos)
        << run.err;

    for (const std::string& program : {test_support::z100_program(), installed.bin("z100")}) {
        CommandResult shot = run_command(
            {program, "--keys=", "--screenshot",
             program == installed.bin("z100") ? "installed.png" : "built.png", "--", "pic", "/D8"});
        EXPECT_EQ(shot.exit_code, 0) << program << ": " << shot.err;
    }
    EXPECT_EQ(test_support::read_file("installed.png"), test_support::read_file("built.png"));
}

// A window needs the window module that the install puts beside the
// programs, which they find from their own path: without it, --window fails
// as it does where no window can open.
TEST(Install, InstalledZ100OpensItsWindowWithTheInstalledModule) {
    xvfb_support::Xvfb server;
    SKIP_WITHOUT_XVFB(server);
    Installed installed;
    ASSERT_EQ(installed.install.exit_code, 0) << installed.install.err;
    program_runs::write_picture(installed.dir.file("pic.gif"));
    const std::vector<std::string> windowed = {installed.bin("z100"), "--window", "--keys=", "--",
                                               "pic"};

    CommandResult run = run_command(windowed);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(run.out.ends_with(test_support::BANNER)) << run.out;

    std::filesystem::remove_all(installed.prefix() + "/lib");
    CommandResult without = run_command(windowed);
    EXPECT_EQ(without.exit_code, 69) << without.err;
    EXPECT_NE(without.err.find("window module"), std::string::npos) << without.err;
}

struct Page {
    std::string name;
    std::vector<std::string> lister;  // the command whose output lists the options
    std::string option;               // an option or switch in that output (group 1)
};

// Each page renders without a warning, names the program's version and
// describes every option or switch that the program's own help lists.
TEST(Install, ManRendersBothPagesWithEveryListedOption) {
    Installed installed;
    ASSERT_EQ(installed.install.exit_code, 0) << installed.install.err;
    for (const Page& page : std::vector<Page>{
             {"z100", {installed.bin("z100"), "--help"}, R"((--[a-z][a-z-]*))"},
             // PLAX's switches and the launcher's own options.
             {"plax", {installed.bin("plax"), "--help"}, R"(\s(/[A-Za-z0-9?]+|--[a-z][a-z-]*))"},
         }) {
        SCOPED_TRACE(page.name);
        CommandResult shown = render(installed.page(page.name));
        ASSERT_EQ(shown.exit_code, 0) << "man (Debian's man-db) is needed: " << shown.err;
        EXPECT_EQ(shown.err, "");
        EXPECT_NE(shown.out.find("NAME"), std::string::npos) << shown.out;

        // The page's footer names the version the program reports.
        CommandResult version = run_command({installed.bin(page.name), "--version"});
        std::smatch number;
        ASSERT_TRUE(std::regex_search(version.out, number, std::regex(R"( ([0-9]+\.[0-9.]+))")))
            << version.out;
        EXPECT_NE(shown.out.find("plax " + number[1].str()), std::string::npos) << shown.out;

        CommandResult listed = run_command(page.lister);
        std::set<std::string> options = all_matches(listed.out, page.option);
        EXPECT_GE(options.size(), 5u) << listed.out;
        for (const std::string& option : options)
            EXPECT_NE(shown.out.find(option), std::string::npos) << option << " is not described";
    }
}

}  // namespace

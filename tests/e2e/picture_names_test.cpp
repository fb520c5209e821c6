// Naming a picture as a user does: names in any case as on MS-DOS, any host
// path, --help and --version, and the warning for a file that is no GIF. PLAX's
// own behaviour (its messages, the usage text, the spill file) stays as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/program_runs.h"
#include "tests/support/test_support.h"
#include "tools/gif_writer.h"

namespace {

namespace fs = std::filesystem;
using test_support::CommandResult;
using test_support::ScratchDir;
using Args = std::vector<std::string>;

// The arguments go through exactly as given, so an empty list runs plax with no arguments at all,
// and a test that wants the report passes /? itself.
CommandResult plax(const Args& args) {
    Args argv = {test_support::plax_program()};
    argv.insert(argv.end(), args.begin(), args.end());
    return test_support::run_command(argv);
}

// Puts --headless and an empty --keys= in front, so a run needs no display and is given no keys. A
// caller adds its own "--" before words meant for PLAX, and looks for messages that begin with
// "z100: " rather than "plax: ".
CommandResult z100(const Args& args) {
    Args argv = {test_support::z100_program(), "--headless", "--keys="};
    argv.insert(argv.end(), args.begin(), args.end());
    return test_support::run_command(argv);
}

// A one-colour picture whose size tells it apart in the report.
std::vector<uint8_t> picture(uint16_t width, uint16_t height) {
    gif_writer::Gif gif{
        .width = width, .height = height, .global_table = gif_writer::gray_table(2)};
    // The image covers the whole logical screen and each pixel is colour 1. The product width *
    // height is worked out as int, not as uint16_t, so 640 by 480 gives 307200 pixels without
    // wrapping at 16 bits.
    gif.blocks.push_back(gif_writer::Image{.width = width,
                                           .height = height,
                                           .min_code_size = 2,
                                           .pixels = std::vector<uint8_t>(width * height, 1)});
    return gif_writer::encode(gif);
}

// For 10 and 4 this is " Logical Screen: 10*4", the piece of the report that tells the test
// pictures apart.
std::string screen_of(uint16_t width, uint16_t height) {
    return " Logical Screen: " + std::to_string(width) + "*" + std::to_string(height);
}

// Needs both exit code 0 and the size somewhere in standard output. The size is found as a
// substring, so 12*4 would also be found in 12*48: keep the sizes within one test from beginning
// like one another. Standard error is not looked at here; callers check it themselves.
bool reports(const CommandResult& result, uint16_t width, uint16_t height) {
    return result.exit_code == 0 && result.out.find(screen_of(width, height)) != std::string::npos;
}

// Makes missing parents too and accepts a folder that is already there, so one call for "my
// pics/deeper" makes both levels.
void make_folder(const std::string& path) {
    fs::create_directories(path);
}

// ---- Names in any case -----------------------------------------------------------

TEST(NamesInAnyCase, FindThePictureWhateverTheCaseOnDisk) {
    ScratchDir dir;
    // The three widths 10, 12 and 14 stand for the three files, so the width in a report says
    // which file was opened. The programs are then given bare names, which rely on the scratch
    // directory being the working directory.
    test_support::write_file(dir.file("porsche.gif"), picture(10, 4));
    test_support::write_file(dir.file("HAT.GIF"), picture(12, 4));
    test_support::write_file(dir.file("Mixed.Gif"), picture(14, 4));
    struct Case {
        std::string typed;
        uint16_t width;
    };
    // The case varies in the name and in the extension, and names come with and without .gif:
    // "MIXED.GIF" must reach Mixed.Gif, known by its width of 14.
    for (const Case& c : std::vector<Case>{{"PORSCHE", 10},
                                           {"porsche", 10},
                                           {"Porsche", 10},
                                           {"hat", 12},
                                           {"HAT", 12},
                                           {"mixed", 14},
                                           {"MIXED.GIF", 14},
                                           {"hat.gif", 12}}) {
        // After a picture, /? gives the report on it and exit code 0; on its own it gives the
        // usage text and code 1. The report is what carries the size.
        CommandResult result = plax({c.typed, "/?"});
        EXPECT_TRUE(reports(result, c.width, 4)) << c.typed << ": " << result.out;
        // A single match is taken silently, even when its case differs from what was typed.
        EXPECT_EQ(result.err, "") << c.typed;
    }
    // PLAX's messages name the name as typed, as on MS-DOS.
    CommandResult shown = z100({"--", "PORSCHE"});
    EXPECT_EQ(shown.exit_code, 0);
    // The file on disk is porsche.gif, so capitals in the message can only come from the typed
    // word, with a small .gif added to it.
    EXPECT_NE(shown.out.find("PORSCHE.gif:  "), std::string::npos) << shown.out;
}

TEST(NamesInAnyCase, AnExactMatchWinsAndOtherwiseTheFirstInByteOrderIsSaid) {
    ScratchDir dir;
    // These must be three separate files, so the test needs a file system that tells case apart;
    // on one that does not, the writes would land in a single file.
    test_support::write_file(dir.file("pic.gif"), picture(10, 4));
    test_support::write_file(dir.file("PIC.gif"), picture(12, 4));
    test_support::write_file(dir.file("Pic.GIF"), picture(14, 4));
    // "pic" and "PIC" each give an exact file name once .gif is added, so the two other spellings
    // beside it cause no note. "Pic" is not in this list because its file ends in .GIF, not .gif.
    for (const auto& [typed, width] :
         std::vector<std::pair<std::string, uint16_t>>{{"pic", 10}, {"PIC", 12}}) {
        CommandResult exact = plax({typed, "/?"});
        EXPECT_TRUE(reports(exact, width, 4)) << typed << ": " << exact.out;
        EXPECT_EQ(exact.err, "") << typed;
    }
    // "PIC.gif" < "Pic.GIF" < "pic.gif" in byte order.
    CommandResult alike = plax({"pIc", "/?"});
    // Width 12 is PIC.gif. Capitals come before small letters in ASCII, so the second letter puts
    // PIC before Pic, and the first letter puts both before pic.
    EXPECT_TRUE(reports(alike, 12, 4)) << alike.out;
    EXPECT_EQ(alike.err,
              "plax: pIc.gif: taking PIC.gif of the names that differ only in case (PIC.gif, "
              "Pic.GIF, pic.gif)\n");
}

TEST(NamesInAnyCase, OnlyForReadingThePictureNeverForTheSpillFile) {
    ScratchDir dir;
    // A large picture on a small heap: rows go to the spill file.
    test_support::write_file(dir.file("big.gif"), picture(640, 480));
    // Not PLAX's: never opened, written or removed.
    test_support::write_file(dir.file("RASTER.TMP"), {'m', 'i', 'n', 'e'});
    // Typing BIG for big.gif uses the search in any case for the picture, while the small heap
    // makes the same run need its spill file. Both lookups therefore happen with RASTER.TMP in the
    // folder.
    CommandResult result = z100({"--heap=12000", "--", "BIG"});
    EXPECT_EQ(result.exit_code, 0) << result.out;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(test_support::read_file(dir.file("RASTER.TMP")),
              (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));
    // The run's own spill file has the small-letter name and must be gone once the run has ended.
    EXPECT_FALSE(test_support::file_exists(dir.file("raster.tmp")));
    // A directory in another case is no picture.
    make_folder(dir.file("FOLDER.GIF"));
    // The name matches in another case, but only a directory stands there, so PLAX gets the word
    // as typed and gives its usual message for a missing picture.
    EXPECT_EQ(plax({"folder"}).out, "bad file : folder.gif \n");
}

// ---- Any host path --------------------------------------------------------------------

TEST(HostPaths, EveryKindOfPathFindsThePicture) {
    ScratchDir dir;
    make_folder(dir.file("my pics/deeper"));
    test_support::write_file(dir.file("my pics/Cat.GIF"), picture(20, 6));
    test_support::write_file(dir.file("my pics/deeper/dog.gif"), picture(22, 6));
    // The absolute path has a space in it and begins with a slash, the character that also begins
    // PLAX's switches, so these cases show that such a word is still taken as a path.
    const std::string absolute = dir.path() + "/my pics";
    struct Case {
        std::string cwd;  // relative to the scratch directory
        std::string typed;
        uint16_t width;
        std::string plain;  // what PLAX is given: the last part, without .gif
    };
    // The last column follows the typed case and not the one on disk: "CAT.gif" opens Cat.GIF but
    // is named CAT. The path through "deeper/.." resolves only because that folder exists.
    for (const Case& c : std::vector<Case>{
             {"", "my pics/cat", 20, "cat"},
             {"", "my pics/Cat.GIF", 20, "Cat"},
             {"", "my pics/CAT.gif", 20, "CAT"},
             {"", "./my pics/deeper/../cat", 20, "cat"},
             {"", absolute + "/cat", 20, "cat"},
             {"", absolute + "/cat.gif", 20, "cat"},
             {"", absolute + "/deeper/DOG", 22, "DOG"},
             {"my pics/deeper", "../cat", 20, "cat"},
             {"my pics/deeper", "dog.gif", 22, "dog"},
             {"my pics/deeper", "../../my pics/deeper/dog", 22, "dog"},
         }) {
        SCOPED_TRACE(c.cwd + " | " + c.typed);
        // Built from the absolute scratch path each time, so a case does not start from the folder
        // the one before it left. An empty cwd gives the scratch directory itself. The programs
        // started below inherit this directory.
        fs::current_path(dir.path() + "/" + c.cwd);
        CommandResult report = plax({c.typed, "/?"});
        EXPECT_TRUE(reports(report, c.width, 6)) << report.out << report.err;
        EXPECT_EQ(report.err, "");
        // Shown, PLAX names the plain name, and nothing stays behind.
        CommandResult shown = z100({"--", c.typed, "/D8"});
        EXPECT_EQ(shown.exit_code, 0);
        // The plain name must come straight after the escape sequence, so a run that printed
        // "../cat.gif" would fail where "cat.gif" passes. The name goes into the pattern
        // unescaped: keep names in the table free of characters that mean something in a regular
        // expression.
        EXPECT_TRUE(
            std::regex_search(shown.out, std::regex("\\x1bz" + c.plain + "\\.gif:  \\d+ seconds")))
            << shown.out;
        // The first check looks in the folder that holds Cat.GIF; the second uses a relative name
        // and so looks in this case's own working directory.
        EXPECT_FALSE(test_support::file_exists(dir.file("my pics/raster.tmp")));
        EXPECT_FALSE(test_support::file_exists("raster.tmp"));
    }
}

TEST(HostPaths, TheSpillFileStaysInTheWorkingDirectory) {
    ScratchDir dir;
    make_folder(dir.file("pics"));
    test_support::write_file(dir.file("pics/big.gif"), picture(640, 480));
    // The picture's folder has no room for a spill file: a directory stands
    // where it would go. The run spills beside the user instead.
    make_folder(dir.file("pics/raster.tmp"));
    // A spill file opened next to the picture would fail on the directory of that name, so exit
    // code 0 shows that the rows went elsewhere.
    CommandResult result = z100({"--heap=12000", "--", "pics/big"});
    EXPECT_EQ(result.exit_code, 0) << result.out;
    // The directory must survive: clearing up after the run may not remove something of the same
    // name in the picture's folder.
    EXPECT_TRUE(fs::is_directory(dir.file("pics/raster.tmp")));
    EXPECT_FALSE(test_support::file_exists(dir.file("raster.tmp")));
    // And where the working directory cannot take one, the run says so (code 4).
    make_folder(dir.file("raster.tmp"));
    EXPECT_EQ(z100({"--heap=12000", "--", "pics/big"}).exit_code, 4);
}

TEST(HostPaths, ANameWithTheExtensionTwiceIsTakenFirst) {
    ScratchDir dir;
    test_support::write_file(dir.file("x.gif.gif"), picture(10, 4));
    test_support::write_file(dir.file("x.gif"), picture(12, 4));
    // A word that already ends in .gif is first tried with .gif added, so "x.gif" opens x.gif.gif,
    // of width 10. Plain "x" gives x.gif, of width 12, and does not go on to the longer name.
    EXPECT_TRUE(reports(plax({"x.gif", "/?"}), 10, 4));
    EXPECT_TRUE(reports(plax({"x", "/?"}), 12, 4));
}

// Standard output is compared only at its start, because the usage text goes on after the lines
// given here. Standard error is compared whole, so an empty err means that nothing may be said.
struct AsBefore {
    Args args;
    int exit_code;
    std::string out_start;  // what standard output begins with
    std::string err;
};

TEST(HostPaths, WhatNamesNoPictureReachesPlaxAsTyped) {
    ScratchDir dir;
    make_folder(dir.file("sub"));
    const std::string usage = test_support::BANNER + " \nPLAX fname [options]\n";
    // A bare name that is not found gets PLAX's message alone; one with a folder also gets a note
    // on standard error. "sub/none" is a bad file with code 2, but "/no/such/folder/cat" begins
    // with a slash, so PLAX reads it as a switch and answers with the usage text and code 1.
    for (const AsBefore& c : std::vector<AsBefore>{
             {{}, 1, usage, ""},
             {{"/?"}, 1, usage, ""},
             {{"/D8"}, 1, usage, ""},
             {{"/D8", "/M"}, 1, usage, ""},
             {{"nofile"}, 2, "bad file : nofile.gif \n", ""},
             {{"nofile", "/X"}, 2, "bad file : nofile.gif \n", ""},
             {{"cat.gif"}, 2, "bad file : cat.gif.gif \n", ""},
             {{"--bogus"}, 2, "bad file : --bogus.gif \n", ""},
             {{"sub/none"},
              2,
              "bad file : sub/none.gif \n",
              "plax: there is no picture none.gif (in any case) in sub/\n"},
             {{"sub/none.gif"},
              2,
              "bad file : sub/none.gif.gif \n",
              "plax: there is no picture none.gif.gif or none.gif (in any case) in sub/\n"},
             {{"/no/such/folder/cat", "/D8"},
              1,
              usage,
              "plax: there is no picture cat.gif (in any case) in /no/such/folder/\n"},
             // A folder without pictures is said once, then reaches PLAX as typed.
             {{"sub/"},
              2,
              "bad file : sub/.gif \n",
              "plax: sub/: a folder without GIF pictures; skipped\n"},
         }) {
        // The first case has no arguments, so args[0] may be read only after this check.
        std::string shown = c.args.empty() ? "(none)" : c.args[0];
        CommandResult result = plax(c.args);
        EXPECT_EQ(result.exit_code, c.exit_code) << shown;
        EXPECT_TRUE(result.out.starts_with(c.out_start)) << shown << ": " << result.out;
        EXPECT_EQ(result.err, c.err) << shown;
        EXPECT_FALSE(test_support::file_exists(dir.file("raster.tmp")));
    }
}

TEST(HostPaths, AMissingPictureIsABadFileByAnyPathWhileSwitchesStayPlaxs) {
    ScratchDir dir;
    make_folder(dir.file("sub/folder"));
    test_support::write_file(dir.file("pic.gif"), picture(10, 4));
    // A file without an extension is there to be passed over: the search for "notes" looks for
    // notes.gif, not for the bare name.
    test_support::write_file(dir.file("sub/notes"), {'n', 'o'});
    // Ends in a slash because the notes print the folder that way, and so that names can be added
    // to it directly.
    const std::string sub = dir.path() + "/sub/";
    // The whole usage text, as PLAX gives it for a lone switch.
    const std::string usage = z100({"--", "/?"}).out;
    // The text just read is what the usage cases below are compared with in full. If it were
    // something else, those comparisons would mean nothing, so the test stops here.
    ASSERT_TRUE(usage.starts_with(test_support::BANNER + " \nPLAX fname [options]\n")) << usage;
    // The names are passed as one finished piece of text, since a word typed with .gif has two
    // candidates, as in "None.GIF.gif or None.GIF".
    auto note = [](const std::string& names, const std::string& folder) {
        return "z100: there is no picture " + names + " (in any case) in " + folder + "\n";
    };
    auto empty_folder = [](const std::string& folder) {
        return "z100: " + folder + ": a folder without GIF pictures; skipped\n";
    };
    struct Case {
        Args args;  // PLAX's, after "--"
        int exit_code;
        std::string out;
        std::string err;
    };
    // With the folder there, PLAX gets only the last part, so a missing absolute path ends in code
    // 2 and not in the usage text that its leading slash would bring. From "None.GIF" PLAX makes
    // "None.GIF.gif". When "/D8" comes first, the path after it is not looked up and gets no note.
    for (const Case& c : std::vector<Case>{
             // Missing in a folder that is there: PLAX is given the plain name.
             {{sub + "none"}, 2, "bad file : none.gif \n", note("none.gif", sub)},
             {{sub + "None.GIF", "/D8"},
              2,
              "bad file : None.GIF.gif \n",
              note("None.GIF.gif or None.GIF", sub)},
             {{sub + "none", "/?"}, 2, "bad file : none.gif \n", note("none.gif", sub)},
             {{sub + "notes"}, 2, "bad file : notes.gif \n", note("notes.gif", sub)},
             {{dir.path() + "/./sub/../sub/none"},
              2,
              "bad file : none.gif \n",
              note("none.gif", dir.path() + "/./sub/../sub/")},
             // As a relative path is, but for the name PLAX is given.
             {{"sub/none"}, 2, "bad file : sub/none.gif \n", note("none.gif", "sub/")},
             {{"nofile"}, 2, "bad file : nofile.gif \n", ""},
             // A folder that is not there, or a folder without pictures: as typed.
             {{sub + "no/none"}, 1, usage, note("none.gif", sub + "no/")},
             {{sub + "folder"}, 1, usage, empty_folder(sub + "folder")},
             {{sub}, 1, usage, empty_folder(sub)},
             // A word with no second slash is PLAX's switch.
             {{}, 1, usage, ""},
             {{"/"}, 1, usage, ""},
             {{"/?"}, 1, usage, ""},
             {{"/D8"}, 1, usage, ""},
             {{"/D8", sub + "none"}, 1, usage, ""},
             {{"pic", "/"}, 1, usage, ""},
             {{"pic", "/Z"}, 1, usage, ""},
         }) {
        std::string shown;
        for (const std::string& arg : c.args) shown += arg + " ";
        SCOPED_TRACE(shown);
        // The separator makes every word of the case PLAX's, so that "/?" or an empty list is not
        // taken for one of z100's options.
        Args args = {"--"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        CommandResult result = z100(args);
        EXPECT_EQ(result.exit_code, c.exit_code);
        // Unlike the test before, this compares the whole output, so extra text after the expected
        // message fails too.
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
        EXPECT_FALSE(test_support::file_exists(dir.file("raster.tmp")));
        EXPECT_FALSE(test_support::file_exists(dir.file("sub/raster.tmp")));
    }
}

// ---- --help and --version ------------------------------------------------------------

TEST(HelpAndVersion, PlaxHelpTellsHowToNameAPictureAndRunsNoPlax) {
    ScratchDir dir;
    CommandResult help = plax({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.err, "");
    for (const char* told :
         {"usage: plax [OPTIONS] PICTURE... [SWITCH...]", ".gif in any case", "a folder", "/./NAME",
          "/D", "/M", "/1", "/I", "/Q", "/?", "Escape", "Page Down", "Home", "dropped",
          "--slideshow", "--loop", "F12", "z100 --help", "--version"})
        EXPECT_NE(help.out.find(told), std::string::npos) << told;
    // PLAX's own title in the output would mean that it had been started; the help must come from
    // the program around it.
    EXPECT_EQ(help.out.find("PLAX - Z100"), std::string::npos) << "PLAX ran";
    EXPECT_FALSE(test_support::file_exists(dir.file("raster.tmp")));
}

TEST(HelpAndVersion, BothProgramsGiveTheProjectsVersion) {
    ScratchDir dir;
    // CMake's project version, and the commit when built from a clone.
    const std::regex line(std::string("(plax|z100) ") + CMAKE_PROJECT_VERSION +
                          "( \\(commit [0-9a-f]{7,40}(-dirty)?\\))?\n");
    for (const CommandResult& result :
         {plax({"--version"}),
          test_support::run_command({test_support::z100_program(), "--version"})}) {
        EXPECT_EQ(result.exit_code, 0);
        // The pattern must match the whole output, so one line with its line break is all that may
        // be printed. The part in brackets may be missing, which is the case for a build that
        // knows no commit.
        EXPECT_TRUE(std::regex_match(result.out, line)) << result.out;
        EXPECT_EQ(result.err, "");
    }
    // Help and version, for z100, among its options.
    EXPECT_NE(
        test_support::run_command({test_support::z100_program(), "--help"}).out.find("--version"),
        std::string::npos);
}

TEST(HelpAndVersion, APictureOfThatNameIsShownInstead) {
    ScratchDir dir;
    // The files decide: with --help.gif in the working directory the word --help names a picture.
    // The second file shows that this also holds when only the case differs.
    test_support::write_file(dir.file("--help.gif"), picture(10, 4));
    test_support::write_file(dir.file("--VERSION.GIF"), picture(12, 4));
    EXPECT_TRUE(reports(plax({"--help", "/?"}), 10, 4));
    CommandResult shown = plax({"--version"});
    EXPECT_EQ(shown.exit_code, 0);
    EXPECT_NE(shown.out.find("--version.gif:  "), std::string::npos) << shown.out;
}

// ---- The warning for a file that is no GIF ------------------------------------------------

const char PNG_START[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR";

// The path is the folder as typed followed by the name as it is on disk: typing "sub/notes" gives
// "sub/Notes.GIF".
std::string warning(const std::string& program, const std::string& path) {
    return program + ": warning: " + path +
           " is not a GIF picture: it does not begin with GIF87a or GIF89a\n";
}

TEST(NotAGif, OneWarningLineNamesTheFileInBothModes) {
    ScratchDir dir;
    make_folder(dir.file("sub"));
    // Four ways to fail the check of the first six bytes: other text, no bytes at all, a start cut
    // off after four bytes, and a full-length start with a version that is neither 87a nor 89a.
    test_support::write_file(dir.file("sub/Notes.GIF"), {'h', 'e', 'l', 'l', 'o', '\n', 'x'});
    test_support::write_file(dir.file("empty.gif"), {});
    test_support::write_file(dir.file("gif8.gif"), {'G', 'I', 'F', '8'});
    test_support::write_file(dir.file("gif88.gif"), {'G', 'I', 'F', '8', '8', 'a', 0, 0});
    for (const auto& [typed, named] :
         std::vector<std::pair<std::string, std::string>>{{"sub/notes", "sub/Notes.GIF"},
                                                          {"empty", "empty.gif"},
                                                          {"gif8", "gif8.gif"},
                                                          {"gif88", "gif88.gif"}}) {
        CommandResult report = plax({typed, "/?"});
        // The warning does not stop the run: PLAX still reads the file and ends with code 0.
        EXPECT_EQ(report.exit_code, 0) << typed;
        EXPECT_TRUE(report.out.ends_with(test_support::BANNER)) << typed;
        // The whole of standard error is compared, so a second warning for the same file would
        // fail.
        EXPECT_EQ(report.err, warning("plax", named)) << typed;
        CommandResult shown = z100({"--", typed});
        EXPECT_EQ(shown.exit_code, 0) << typed;
        EXPECT_EQ(shown.err, warning("z100", named)) << typed;
    }
    // A GIF of either version, and a file never read (a bad switch), say nothing.
    test_support::write_file(dir.file("good.gif"), picture(10, 4));
    EXPECT_EQ(plax({"good", "/?"}).err, "");
    EXPECT_EQ(plax({"sub/notes", "/X"}).err, "");
    // A picture of another kind under a GIF's name is taken for what it holds:
    // this one, a PNG cut after its signature, cannot be turned into a GIF.
    test_support::write_file(dir.file("shot.gif"),
                             std::vector<uint8_t>(PNG_START, PNG_START + sizeof PNG_START - 1));
    CommandResult cut = z100({"--", "shot"});
    // Code 65 and an empty output set this apart from the files above, which were only warned
    // about: here the run ends before PLAX starts.
    EXPECT_EQ(cut.exit_code, 65);
    EXPECT_EQ(cut.out, "") << "PLAX ran";
    EXPECT_EQ(cut.err,
              "z100: shot.gif cannot be shown: a damaged PNG picture: libpng says \"unexpected end of "
              "file\"\n");
}

TEST(NotAGif, TheWarningComesFromTheBytesPlaxReadsSoAPipeStillWorks) {
    ScratchDir dir;
    for (bool gif : {true, false}) {
        SCOPED_TRACE(gif ? "a GIF" : "a PNG");
        std::string fifo = dir.file("piped.gif");
        // Checked before the writer thread exists, because leaving the test while a thread is
        // still to be joined would end the whole program.
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // The length comes from sizeof, less the closing zero, because the array holds zero bytes
        // of its own: strlen would stop after 8 of the 16.
        std::vector<uint8_t> bytes =
            gif ? picture(10, 4)
                : std::vector<uint8_t>(PNG_START, PNG_START + sizeof PNG_START - 1);
        // Opening a pipe for writing waits until someone opens it for reading, so the write needs
        // its own thread; done here before plax starts, it would wait for ever. The bytes can be
        // read only once, so a program that opened the file first to check its start and again to
        // read it would fail this test.
        std::thread writer([&] { test_support::write_file(fifo, bytes); });
        CommandResult result = plax({"piped", "/?"});
        // The thread uses fifo and bytes by reference, so it must have finished before this round
        // of the loop ends and they are destroyed.
        writer.join();
        EXPECT_EQ(result.exit_code, 0);
        if (gif) {
            EXPECT_TRUE(reports(result, 10, 4)) << result.out;
            EXPECT_EQ(result.err, "");
        } else {
            // From a pipe, the start of a PNG brings only the warning and PLAX still runs, while
            // z100 refused the same bytes in an ordinary file in the test above.
            EXPECT_EQ(result.err, warning("plax", "piped.gif"));
        }
        // The second round makes a pipe of the same name, and mkfifo fails if the name is still
        // taken.
        fs::remove(fifo);
    }
}

}  // namespace

// build/z100 over many pictures as a batch, as a user runs it over an
// archive: every picture's screenshot, planes, trace and output are those of
// its single run, whatever the number of runs at once and even when every
// run spills; the summary and the exit status say what failed; a terminal
// shows a progress line that goes at the end; Ctrl-C leaves nothing behind.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "host/batch.h"
#include "host/picture_list.h"
#include "tests/support/program_runs.h"
#include "tests/support/pty.h"
#include "tests/support/test_support.h"

namespace {

using test_support::CommandResult;
using test_support::ScratchDir;
using Args = std::vector<std::string>;
namespace fs = std::filesystem;

CommandResult z100(const Args& args) {
    return program_runs::z100(args, 300);
}

// The corpus's real and malformed pictures, in the batch's order (each folder
// in natural order), by their plain names: none of them shares its name.
std::vector<fs::path> corpus_pictures() {
    std::vector<fs::path> pictures;
    for (const char* folder : {"real", "malformed"}) {
        std::vector<fs::path> in_folder;
        for (const fs::directory_entry& entry :
             fs::directory_iterator(test_support::corpus_dir() + "/" + folder)) {
            if (entry.path().extension() == ".gif") in_folder.push_back(entry.path());
        }
        std::sort(in_folder.begin(), in_folder.end(), [](const fs::path& a, const fs::path& b) {
            return host::natural_less(a.filename().string(), b.filename().string());
        });
        pictures.insert(pictures.end(), in_folder.begin(), in_folder.end());
    }
    return pictures;
}

void expect_batch_as_single_runs(const std::string& jobs, const Args& options,
                                 const Args& switches) {
    std::vector<fs::path> pictures = corpus_pictures();
    ASSERT_GT(pictures.size(), 150u);
    Args batch = {"--jobs", jobs};
    batch.insert(batch.end(), options.begin(), options.end());
    batch.insert(batch.end(), {"--keys", "3\\r", "--screenshot", "out/", "--planes", "out/",
                               "--trace", "out/", "--", test_support::corpus_dir() + "/real",
                               test_support::corpus_dir() + "/malformed"});
    batch.insert(batch.end(), switches.begin(), switches.end());
    CommandResult whole = z100(batch);
    std::string outs;
    int largest = 0;
    for (const fs::path& picture : pictures) {
        const std::string stem = picture.stem().string();
        SCOPED_TRACE(stem);
        Args single = options;
        single.insert(single.end(),
                      {"--keys", "3\\r", "--screenshot", "one.png", "--planes", "one.planes",
                       "--trace", "one.trace", "--", picture.parent_path().string() + "/" + stem});
        single.insert(single.end(), switches.begin(), switches.end());
        CommandResult alone = z100(single);
        largest = std::max(largest, alone.exit_code);
        outs += test_support::without_decoding_time(alone.out);
        for (const char* kind : {".png", ".planes", ".trace"}) {
            EXPECT_TRUE(test_support::read_file("out/" + stem + kind) ==
                        test_support::read_file(std::string("one") + kind))
                << kind;
        }
    }
    EXPECT_EQ(whole.exit_code, largest);
    EXPECT_EQ(test_support::without_decoding_time(whole.out), outs);
    EXPECT_FALSE(test_support::file_exists("raster.tmp"));
    for (const fs::directory_entry& entry : fs::directory_iterator("."))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".plax-spill")) << entry.path();
}

TEST(Batch, EveryRunOfTheCorpusEightAtOnceIsItsSingleRun) {
    SKIP_WITHOUT_CORPUS();
    ScratchDir dir;
    expect_batch_as_single_runs("8", {}, {"/D8"});
}

TEST(Batch, EveryRunOfTheCorpusOneAtATimeIsItsSingleRun) {
    SKIP_WITHOUT_CORPUS();
    ScratchDir dir;
    expect_batch_as_single_runs("1", {}, {});
}

TEST(Batch, RunsThatAllSpillAtOnceEachSpillIntoTheirOwnFolder) {
    SKIP_WITHOUT_CORPUS();
    ScratchDir dir;
    // Room for the input buffer and one 640-byte row: every further row spills.
    expect_batch_as_single_runs("8", {"--heap", "9000"}, {"/I"});
}

TEST(Batch, TheSummaryAndTheExitStatusNameWhatFailed) {
    ScratchDir dir;
    fs::create_directories("pics");
    program_runs::write_picture("pics/good.gif");
    test_support::write_file("pics/notes.gif", std::vector<uint8_t>{'h', 'i'});
    program_runs::write_picture("pics/wide.gif");
    CommandResult result = z100({"--keys=", "--heap", "8200", "--", "pics", "pics/good"});
    // The heap holds the input buffer but not one row: code 3 for every picture
    // that needs a row, the notes too short to need one.
    EXPECT_EQ(result.exit_code, 3);
    const std::string summary = result.err.substr(result.err.rfind("z100: 4 pictures"));
    EXPECT_EQ(summary,
              "z100: 4 pictures, 1 ended normally; good.gif: 3 (not enough memory for a picture "
              "row); wide.gif: 3 (not enough memory for a picture row); good.gif: 3 (not enough "
              "memory for a picture row)\n");
}

TEST(Batch, AGalleryShowsEveryPictureByItsNameAsText) {
    ScratchDir dir;
    fs::create_directories("pics");
    program_runs::write_picture("pics/a <b> & c.gif");
    program_runs::write_picture("pics/plain.gif");
    test_support::write_file("pics/short.gif", std::vector<uint8_t>{'G', 'I', 'F'});
    CommandResult result = z100({"--keys=", "--gallery", "gallery", "--", "pics"});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    std::vector<uint8_t> bytes = test_support::read_file("gallery/index.html");
    const std::string page(bytes.begin(), bytes.end());
    for (const char* shown : {"a &lt;b&gt; &amp; c.gif", "a%20%3Cb%3E%20%26%20c.png", "64 x 32",
                              "plain.gif", "plain.png", "short.gif"})
        EXPECT_NE(page.find(shown), std::string::npos) << shown;
    EXPECT_EQ(page.find("<b>"), std::string::npos) << "a name taken for markup";
    EXPECT_EQ(page.find("<script"), std::string::npos);
    // The screenshots at the monitor's 4:3, one a picture.
    for (const char* shot : {"gallery/a <b> & c.png", "gallery/plain.png", "gallery/short.png"}) {
        program_runs::Png png = program_runs::read_png(shot);
        EXPECT_EQ(png.width, 640u) << shot;
        EXPECT_EQ(png.height, 480u) << shot;
    }
}

TEST(Batch, FailuresAreSaidByPlaxsOwnWords) {
    struct Case {
        std::string out, err, message;
    };
    const std::string banner = test_support::BANNER;
    for (const Case& c : std::vector<Case>{
             {"bad file : x.gif \n" + banner, "", "bad file : x.gif"},
             {banner + " \nPLAX fname [options]\n \n fname: ...\n", "", "the usage text"},
             {"\n\a\x1bzp.gif:  0 seconds to decode.\ncannot use the spill file raster.tmp\n", "",
              "cannot use the spill file raster.tmp"},
             {"", "z100: cannot write the screenshot s.png: No space left on device\n",
              "z100: cannot write the screenshot s.png: No space left on device"},
         }) {
        EXPECT_EQ(host::failure_message(c.out, c.err), c.message);
    }
    EXPECT_EQ(host::html_escape("a <b> & \"c\" 'd'"),
              "a &lt;b&gt; &amp; &quot;c&quot; &#39;d&#39;");
}

// Ctrl-C in the middle of a batch of 50 whose runs spill and record, or
// SIGTERM sent to the batch alone: the runs going end as a single run does,
// nothing is left, the summary says how many were not started, and the batch
// ends by the signal.
TEST(Batch, CtrlCOrSigtermLeavesNothingBehindAndEndsByTheSignal) {
    for (int ending : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(ending);
        ScratchDir dir;
        fs::create_directories("pics");
        for (int i = 0; i < 50; ++i)
            program_runs::write_picture("pics/p" + std::to_string(i) + ".gif");
        test_support::OnTerminal terminal(test_support::z100_program(),
                                          {"--keys=", "--jobs", "4", "--heap", "9000", "--pace",
                                           "1", "--record", "rec/", "--", "pics"});
        ASSERT_TRUE(terminal.started());
        // The progress line, once runs are going.
        ASSERT_TRUE(terminal.wait_for("rendering")) << terminal.shown;
        if (ending == SIGINT) {
            terminal.type("\x03");  // to the whole foreground group, as a terminal does
        } else {
            terminal.signal(SIGTERM);  // to the batch alone, which passes it on
        }
        int status = terminal.wait_end();
        ASSERT_TRUE(WIFSIGNALED(status)) << terminal.shown;
        EXPECT_EQ(WTERMSIG(status), ending);
        EXPECT_NE(terminal.shown.find("z100: 50 pictures"), std::string::npos) << terminal.shown;
        EXPECT_NE(terminal.shown.find("not started"), std::string::npos) << terminal.shown;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(".")) {
            const std::string name = entry.path().filename().string();
            EXPECT_FALSE(name == "raster.tmp" || name.ends_with(".part") ||
                         name.starts_with(".plax-spill"))
                << entry.path();
        }
    }
}

TEST(Batch, TheProgressLineIsGoneAtTheEnd) {
    ScratchDir dir;
    fs::create_directories("pics");
    for (int i = 0; i < 4; ++i) program_runs::write_picture("pics/p" + std::to_string(i) + ".gif");
    test_support::OnTerminal terminal(test_support::z100_program(),
                                      {"--keys=", "--jobs", "2", "--pace", "0.5", "--", "pics"});
    ASSERT_TRUE(terminal.started());
    int status = terminal.wait_end();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(terminal.shown.find("done"), std::string::npos) << terminal.shown;
    // Cleared before the summary, which is the last line.
    size_t cleared = terminal.shown.rfind("\r\x1b[K");
    ASSERT_NE(cleared, std::string::npos);
    EXPECT_TRUE(terminal.shown.substr(cleared).find("4 pictures, 4 ended normally") !=
                std::string::npos)
        << terminal.shown.substr(cleared);
}

}  // namespace

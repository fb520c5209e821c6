// build/z100 as a user runs it, on every malformed picture of the corpus and
// on every real one cut short at several lengths, in report mode and in
// display mode with the keys 3 Enter Escape: each run ends normally within a
// few seconds, prints nothing on stderr but the one warning for a file that
// does not begin with a GIF signature, ends with the banner and leaves nothing
// but the picture in its directory.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

using test_support::BANNER;

const std::string NOT_A_GIF =
    "z100: warning: picture.gif is not a GIF picture: it does not begin with GIF87a or GIF89a\n";

struct Picture {
    std::string name;  // where it comes from, for the failure message
    std::vector<uint8_t> bytes;
};

// The lengths a file is cut to: nothing, inside the signature, the end of the
// signature, inside and at the end of the screen descriptor, further in, the
// end of the largest global colour table, half, and all but the last byte.
std::vector<size_t> cut_lengths(size_t size) {
    std::set<size_t> lengths = {0, 1, 6, 13, 14, 100, 781, size / 2, size - 1};
    std::vector<size_t> below;
    for (size_t length : lengths)
        if (length < size) below.push_back(length);
    return below;
}

std::vector<Picture> pictures() {
    std::vector<Picture> all;
    for (const std::string& path : test_support::corpus_files("malformed"))
        all.push_back({fs::path(path).filename().string(), test_support::read_file(path)});
    for (const std::string& path : test_support::corpus_files("real")) {
        std::vector<uint8_t> bytes = test_support::read_file(path);
        for (size_t length : cut_lengths(bytes.size())) {
            std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(length));
            all.push_back({fs::path(path).filename().string() + " cut to " + std::to_string(length),
                           std::move(cut)});
        }
    }
    return all;
}

struct Mode {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::string> switches;
};

const Mode MODES[] = {
    {"report", {"--keys="}, {"/?"}},
    {"display", {"--keys=3\\r\\e"}, {}},
};

bool begins_with_a_signature(const std::vector<uint8_t>& bytes) {
    std::string start(bytes.begin(), bytes.begin() + long(std::min<size_t>(bytes.size(), 6)));
    return start == "GIF87a" || start == "GIF89a";
}

// One run in a fresh directory of its own; empty when all was well.
std::string run_one(const std::string& parent, const Picture& picture, const Mode& mode) {
    std::string pattern = parent + "/run-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return "cannot make a directory";
    const std::string dir = pattern;
    test_support::write_file(dir + "/picture.gif", picture.bytes);

    test_support::ChildOptions options;
    options.argv = {test_support::z100_program(), "--headless"};
    options.argv.insert(options.argv.end(), mode.options.begin(), mode.options.end());
    options.argv.push_back("--");
    options.argv.push_back("picture");
    options.argv.insert(options.argv.end(), mode.switches.begin(), mode.switches.end());
    options.directory = dir;
    test_support::ChildResult result = test_support::run_child(options);

    std::vector<std::string> left;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir, error))
        if (entry.path().filename() != "picture.gif") left.push_back(entry.path().filename());
    fs::remove_all(dir, error);

    std::string problem;
    if (result.timed_out) {
        problem = "did not end within " + std::to_string(options.timeout_seconds) + " s";
    } else if (result.signal == SIGXCPU) {
        problem = "hangs: more than " + std::to_string(options.cpu_limit_seconds) +
                  " s of processor time";
    } else if (result.signal != 0) {
        problem = "killed by signal " + std::to_string(result.signal);
    } else if (result.exit_code != 0) {
        problem = "exit code " + std::to_string(result.exit_code);
    } else if (result.err != (begins_with_a_signature(picture.bytes) ? "" : NOT_A_GIF)) {
        problem = "stderr: " + result.err.substr(0, 200);
    } else if (!result.out.ends_with(BANNER)) {
        problem = "the banner is not the last output";
    } else if (!left.empty()) {
        problem = "left " + left.front() + " behind";
    }
    return problem.empty() ? "" : picture.name + " (" + mode.name + "): " + problem;
}

TEST(CorpusRuns, EveryMalformedAndCutPictureEndsCleanly) {
    SKIP_WITHOUT_CORPUS();
    test_support::ScratchDir dir;
    const std::vector<Picture> all = pictures();
    ASSERT_GT(all.size(), 300u);

    struct Job {
        const Picture* picture;
        const Mode* mode;
    };
    std::vector<Job> jobs;
    for (const Picture& picture : all)
        for (const Mode& mode : MODES) jobs.push_back({&picture, &mode});

    std::atomic<size_t> next{0};
    std::mutex lock;
    std::vector<std::string> problems;
    unsigned threads = test_support::processors();
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (size_t i = next++; i < jobs.size(); i = next++) {
                std::string problem = run_one(dir.path(), *jobs[i].picture, *jobs[i].mode);
                if (problem.empty()) continue;
                std::lock_guard<std::mutex> hold(lock);
                problems.push_back(problem);
            }
        });
    }
    for (std::thread& worker : workers) worker.join();

    std::sort(problems.begin(), problems.end());
    std::string shown;
    for (size_t i = 0; i < problems.size() && i < 30; ++i) shown += problems[i] + "\n";
    EXPECT_TRUE(problems.empty()) << problems.size() << " of " << jobs.size()
                                  << " runs went wrong:\n"
                                  << shown;
    RecordProperty("runs", int(jobs.size()));
}

}  // namespace

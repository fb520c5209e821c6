// Every malformed picture of the corpus, in report mode and in display mode:
// a clean normal end, the banner last, no spill file left behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/plax_session.h"
#include "tests/support/test_support.h"

namespace {

const std::string BANNER =
    "PLAX - Z100 GIF file decoder, Version 1.01, rebuilt for the emulated Z-100\n";

class CorpusMalformed : public testing::TestWithParam<std::string> {};

TEST_P(CorpusMalformed, EndsCleanlyInBothModes) {
    SKIP_WITHOUT_CORPUS();
    for (const char* mode : {"/?", "/Q", ""}) {
        SCOPED_TRACE(mode);
        test_support::ScratchDir dir;
        test_support::FaultFileSystem files;
        test_support::PlaxSession session(&files);
        std::string name = std::filesystem::relative(GetParam(), dir.path()).string();
        name.resize(name.size() - 4);
        std::vector<std::string> arguments = {name};
        if (*mode) arguments.push_back(mode);
        EXPECT_EQ(session.run(arguments), 0);
        EXPECT_TRUE(session.out().ends_with(BANNER));
        EXPECT_TRUE(files.still_open().empty());
        EXPECT_FALSE(test_support::file_exists(dir.file("raster.tmp")));
    }
}

std::vector<std::string> malformed_files() {
    std::vector<std::string> files = test_support::corpus_files("malformed");
    if (files.empty()) files.push_back("(no corpus)");
    return files;
}

INSTANTIATE_TEST_SUITE_P(Malformed, CorpusMalformed, testing::ValuesIn(malformed_files()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param.substr(info.param.rfind('/') + 1);
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

}  // namespace

// Every malformed picture of the corpus, in report mode and in display mode:
// a clean normal end, the banner last, no spill file left behind.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/plax_session.h"
#include "tests/support/test_support.h"

namespace {

using test_support::BANNER;

class CorpusMalformed : public testing::TestWithParam<std::string> {};

TEST_P(CorpusMalformed, EndsCleanlyInBothModes) {
    SKIP_WITHOUT_CORPUS();
    for (const char* mode : {"/?", "/Q", ""}) {
        SCOPED_TRACE(mode);
        test_support::ScratchDir dir;
        test_support::FaultFileSystem files;
        test_support::PlaxSession session(&files);
        std::vector<std::string> arguments = {test_support::plax_name(GetParam(), dir.path())};
        if (*mode) arguments.push_back(mode);
        EXPECT_EQ(session.run(arguments), 0);
        EXPECT_TRUE(session.out().ends_with(BANNER));
        EXPECT_TRUE(files.still_open().empty());
        EXPECT_FALSE(test_support::file_exists(dir.file("raster.tmp")));
    }
}

INSTANTIATE_TEST_SUITE_P(Malformed, CorpusMalformed,
                         testing::ValuesIn(test_support::corpus_params("malformed")),
                         [](const testing::TestParamInfo<std::string>& info) {
                             return test_support::corpus_test_name(info.param);
                         });

}  // namespace

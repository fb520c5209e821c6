// The decoder-level fuzzer's check on every picture of the corpus and every
// fixture of the fuzz seeds, in each of its modes: the fast path, the plain
// path and the model must leave the same rows, table and decoder state.
#include "fuzz/decoder_case.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "fuzz/seeds.h"
#include "tests/support/test_support.h"

namespace {

// Options byte: 0 the 480-line mode, 1 quick, 2 the 240-line mode.
constexpr uint8_t MODES[] = {0, 1, 2};

void expect_agreement(const std::vector<uint8_t>& picture, const std::string& name) {
    for (uint8_t mode : MODES) {
        std::vector<uint8_t> input{mode};
        input.insert(input.end(), picture.begin(), picture.end());
        EXPECT_EQ(plax_fuzz::check_decoder_input(input.data(), input.size()), "")
            << name << " in mode " << int(mode);
    }
}

class DecoderCaseCorpus : public testing::TestWithParam<std::string> {};

TEST_P(DecoderCaseCorpus, PathsAndModelAgree) {
    if (!test_support::corpus_available()) GTEST_SKIP() << "no corpus";
    std::ifstream in(GetParam(), std::ios::binary);
    expect_agreement({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()},
                     GetParam());
}

INSTANTIATE_TEST_SUITE_P(Real, DecoderCaseCorpus,
                         testing::ValuesIn(test_support::corpus_params("real")),
                         [](const auto& info) {
                             return test_support::corpus_test_name(info.param);
                         });
INSTANTIATE_TEST_SUITE_P(Malformed, DecoderCaseCorpus,
                         testing::ValuesIn(test_support::corpus_params("malformed")),
                         [](const auto& info) {
                             return test_support::corpus_test_name(info.param);
                         });

TEST(DecoderCase, FixturesAgree) {
    for (const auto& [name, picture] : plax_fuzz::fixtures()) expect_agreement(picture, name);
}

}  // namespace

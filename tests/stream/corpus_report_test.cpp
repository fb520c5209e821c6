// build/plax NAME /? on every real picture of the corpus: the report must be
// what giflib's own walk over the file's records says, then the banner.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/test_support.h"

namespace {

using test_support::BANNER;

// Takes one to four numbers: snprintf ignores arguments the pattern does not use, so the defaults
// do no harm. Patterns must hold int-sized conversions alone.
std::string format(const char* pattern, int a, int b = 0, int c = 0, int d = 0) {
    char text[128];
    std::snprintf(text, sizeof text, pattern, a, b, c, d);
    return text;
}

// In giflib's blocks byte 0 is the length and the data follows it. The line break comes before
// each group of 16, so 17 bytes give a break, 16 values, a break, one value and a final break.
void append_sub_block(std::string& report, const GifByteType* block) {
    for (int i = 0; i < block[0]; ++i) {
        if (i % 16 == 0) report += "\n";
        report += format("%2X ", block[1 + i]);
    }
    report += "\n";
}

// The report built from giflib's record walk; empty when giflib gives up.
std::string giflib_report(const std::string& path) {
    std::vector<uint8_t> bytes = test_support::read_file(path);
    std::string report =
        " File Signature: " + std::string(bytes.begin(), bytes.begin() + 6) + " \n";
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (gif == nullptr) return "";
    // Without a global table giflib leaves SColorMap null, which the report shows as 0 colors.
    report += format(" Logical Screen: %d*%d with %d colors\n", gif->SWidth, gif->SHeight,
                     gif->SColorMap ? gif->SColorMap->ColorCount : 0);
    bool ok = true;
    // Any value but the terminator will do here; it lets the loop read its first record.
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    while (ok && type != TERMINATE_RECORD_TYPE) {
        ok = DGifGetRecordType(gif, &type) == GIF_OK;
        if (!ok) break;
        if (type == EXTENSION_RECORD_TYPE) {
            int label = 0;
            GifByteType* block = nullptr;
            ok = DGifGetExtension(gif, &label, &block) == GIF_OK;
            // No line break follows the label. The first sub-block brings its own, so an extension
            // without sub-blocks runs straight into the next record's text.
            report += format("Function Code: %2X", label);
            // giflib hands back a null block at the terminator, which ends the extension.
            while (ok && block != nullptr) {
                append_sub_block(report, block);
                ok = DGifGetExtensionNext(gif, &block) == GIF_OK;
            }
        } else if (type == IMAGE_DESC_RECORD_TYPE) {
            ok = DGifGetImageDesc(gif) == GIF_OK;
            if (!ok) break;
            report += format(" Image: %d by %d, origin at %d,%d \n\n", gif->Image.Width,
                             gif->Image.Height, gif->Image.Left, gif->Image.Top);
            int code_size = 0;
            GifByteType* block = nullptr;
            // The compressed data is stepped over without being decoded. It still has to be walked
            // to its null block, or the next record type would be read from the middle of it.
            ok = DGifGetCode(gif, &code_size, &block) == GIF_OK;
            while (ok && block != nullptr) ok = DGifGetCodeNext(gif, &block) == GIF_OK;
        }
    }
    DGifCloseFile(gif, &error);
    // A walk that failed part way gives an empty string rather than half a report, and the test
    // stops on that.
    return ok ? report : "";
}

class CorpusReport : public testing::TestWithParam<std::string> {};

TEST_P(CorpusReport, MatchesGiflibsWalkOverTheFile) {
    SKIP_WITHOUT_CORPUS();
    const std::string& path = GetParam();
    std::string expected = giflib_report(path);
    ASSERT_FALSE(expected.empty()) << "giflib cannot walk " << path;

    test_support::ScratchDir dir;
    std::string name = test_support::plax_name(path, dir.path());
    // The built program runs as a process of its own here, so its real output and exit code are
    // compared.
    auto result = test_support::run_command({test_support::plax_program(), name, "/?"});
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, expected + BANNER);
    EXPECT_FALSE(test_support::file_exists(dir.file("raster.tmp")));
}

INSTANTIATE_TEST_SUITE_P(Real, CorpusReport, testing::ValuesIn(test_support::corpus_params("real")),
                         [](const testing::TestParamInfo<std::string>& info) {
                             return test_support::corpus_test_name(info.param);
                         });

}  // namespace

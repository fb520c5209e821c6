// Load, scaled down for every test run: an interlaced picture sixteen times
// larger, and a file of ten times as many images, are decoded in the same
// memory, and show the same screen. (bench/load measures the full sizes:
// 16384 x 16384 and 20000 images, with their times.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/robust/load_pictures.h"
#include "tests/support/child_process.h"
#include "tests/support/giflib_reference.h"
#include "tests/support/test_support.h"

namespace {

using test_support::ScratchDir;

using test_support::BANNER;
// Memory that may differ between two runs of the same program for reasons
// of its own (the allocator, the sanitizers' bookkeeping): far less than
// the extra rows of the larger picture (6144 rows of 8192 bytes, 48 MiB)
// would take if any were kept.
constexpr long SLACK_KIB = 2048;

struct Measured {
    test_support::ChildResult result;
    std::vector<uint8_t> planes;
};

Measured run_plax(const ScratchDir& dir, const std::string& name) {
    Measured m;
    m.result =
        test_support::run_child({.argv = {test_support::z100_program(), "--headless",
                                          "--keys=", "--planes=" + name + ".planes", "--", name},
                                 .directory = dir.path(),
                                 .cpu_limit_seconds = 60,
                                 .timeout_seconds = 120,
                                 .measure_alone = true});
    m.planes = test_support::read_file(dir.file(name + ".planes"));
    return m;
}

void expect_clean_end(const Measured& m) {
    EXPECT_EQ(m.result.exit_code, 0);
    EXPECT_EQ(m.result.signal, 0);
    EXPECT_EQ(m.result.err, "");
    EXPECT_TRUE(m.result.out.ends_with(BANNER));
    ASSERT_EQ(m.planes.size(), 3u * 65536);
}

TEST(Load, TheStreamedPictureIsWhatItSaysItIs) {
    ScratchDir dir;
    // Narrow rows, and rows so wide that the code table fills within each.
    for (auto [width, height] : {std::pair<uint16_t, uint16_t>{300, 200}, {8000, 40}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        robust_test::write_interlaced_picture(dir.file("picture.gif"), width, height);
        std::optional<giflib_reference::Picture> picture =
            giflib_reference::decode(test_support::read_file(dir.file("picture.gif")));
        ASSERT_TRUE(picture.has_value());
        EXPECT_TRUE(picture->interlaced);
        ASSERT_EQ(picture->pixels.size(), size_t(width) * height);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                ASSERT_EQ(picture->pixels[y * width + x], robust_test::band_pixel(x, y))
                    << x << ", " << y;
    }
}

TEST(Load, AnInterlacedPictureSixteenTimesLargerTakesNoMoreMemory) {
    ScratchDir dir;
    robust_test::write_interlaced_picture(dir.file("small.gif"), 2048, 2048);
    robust_test::write_interlaced_picture(dir.file("large.gif"), 8192, 8192);
    Measured small = run_plax(dir, "small");
    Measured large = run_plax(dir, "large");
    expect_clean_end(small);
    expect_clean_end(large);
    // The screen shows the same top left corner of the same bands.
    EXPECT_TRUE(small.planes == large.planes);
    EXPECT_LE(large.result.peak_rss_kib, small.result.peak_rss_kib + SLACK_KIB)
        << "2048 x 2048: " << small.result.peak_rss_kib
        << " KiB, 8192 x 8192: " << large.result.peak_rss_kib << " KiB";
    EXPECT_FALSE(test_support::file_exists(dir.file("raster.tmp")));
    RecordProperty("peak_kib_2048", int(small.result.peak_rss_kib));
    RecordProperty("peak_kib_8192", int(large.result.peak_rss_kib));
}

TEST(Load, TenTimesAsManyImagesTakeNoMoreMemory) {
    ScratchDir dir;
    robust_test::write_many_images(dir.file("few.gif"), 300);
    robust_test::write_many_images(dir.file("many.gif"), 3000);
    Measured few = run_plax(dir, "few");
    Measured many = run_plax(dir, "many");
    expect_clean_end(few);
    expect_clean_end(many);
    EXPECT_EQ(std::count(many.result.out.begin(), many.result.out.end(), '\n'),
              std::count(few.result.out.begin(), few.result.out.end(), '\n') + 2700);
    EXPECT_LE(many.result.peak_rss_kib, few.result.peak_rss_kib + SLACK_KIB)
        << "300 images: " << few.result.peak_rss_kib
        << " KiB, 3000 images: " << many.result.peak_rss_kib << " KiB";
    EXPECT_FALSE(test_support::file_exists(dir.file("raster.tmp")));
}

}  // namespace

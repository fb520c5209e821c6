// Screenshots and plane dumps as files.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/png_reader.h"
#include "tests/support/test_support.h"
#include "z100/machine.h"
#include "z100/snapshot.h"

namespace {

using test_support::read_png;

TEST(Screenshot, IsThePngOfTheFrame) {
    test_support::ScratchDir dir;
    z100::Machine machine;
    machine.plane_write(0xD000, 2048 * 24 + 8 * 128 + 79, 0x01);  // bottom right pixel, red
    z100::Frame frame = machine.frame();
    std::string error;
    ASSERT_TRUE(z100::write_screenshot(dir.file("shot.png"), frame, error)) << error;
    test_support::RgbImage decoded = read_png(dir.file("shot.png"));
    EXPECT_EQ(decoded.width, 640u);
    EXPECT_EQ(decoded.height, 225u);
    EXPECT_EQ(decoded.rgb, frame.rgb);
    size_t last = decoded.rgb.size() - 3;
    EXPECT_EQ(decoded.rgb[last], 255);
    EXPECT_EQ(decoded.rgb[last + 1], 0);
}

TEST(Screenshot, UnwritablePathIsReported) {
    test_support::ScratchDir dir;
    z100::Machine machine;
    std::string error;
    EXPECT_FALSE(z100::write_screenshot(dir.file("missing/shot.png"), machine.frame(), error));
    EXPECT_FALSE(error.empty());
    error.clear();
    EXPECT_FALSE(z100::write_screenshot("/dev/full", machine.frame(), error));
    EXPECT_FALSE(error.empty());
}

TEST(Screenshot, AScreenOfNoLinesIsReported) {
    test_support::ScratchDir dir;
    z100::Machine machine;
    machine.port_out(0xDC, 6);
    machine.port_out(0xDD, 0);
    std::string error;
    EXPECT_FALSE(z100::write_screenshot(dir.file("shot.png"), machine.frame(), error));
    EXPECT_FALSE(error.empty());
}

TEST(PlanesDump, IsGreenRedBlueRaw) {
    test_support::ScratchDir dir;
    z100::Machine machine;
    machine.plane_write(0xE000, 1, 0x11);
    machine.plane_write(0xD000, 2, 0x22);
    machine.plane_write(0xC000, 0xFFFF, 0x33);
    std::string error;
    ASSERT_TRUE(z100::write_planes(dir.file("planes.bin"), machine.planes(), error)) << error;
    std::vector<uint8_t> bytes = test_support::read_file(dir.file("planes.bin"));
    ASSERT_EQ(bytes.size(), 3u * 65536u);
    EXPECT_EQ(bytes[1], 0x11);
    EXPECT_EQ(bytes[65536 + 2], 0x22);
    EXPECT_EQ(bytes[3 * 65536 - 1], 0x33);
    EXPECT_FALSE(z100::write_planes("/dev/full", machine.planes(), error));
}

}  // namespace

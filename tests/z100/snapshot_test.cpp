// Screenshots and plane dumps as files.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/png_reader.h"
#include "tests/support/test_support.h"
#include "z100/machine.h"
#include "z100/snapshot.h"

namespace {

// The pixels, and whether the file is indexed and with how many colours.
struct Decoded : test_support::RgbImage {
    // Stays false when the PNG has no palette, since read_png derives it from the count.
    bool indexed = false;
    uint32_t colours = 0;  // in its palette
};

// Opens the file twice, once for the pixels and once for the palette. A count of 0 stands for a
// file without a palette, so indexed needs no separate check.
Decoded read_png(const std::string& path) {
    Decoded decoded{test_support::read_png(path)};
    decoded.colours = test_support::png_palette_colours(path);
    decoded.indexed = decoded.colours != 0;
    return decoded;
}

TEST(Screenshot, IsThePngOfTheFrame) {
    test_support::ScratchDir dir;
    z100::Machine machine;
    machine.plane_write(0xD000, 2048 * 24 + 8 * 128 + 79, 0x01);  // bottom right pixel, red
    z100::Frame frame = machine.frame();
    std::string error;
    ASSERT_TRUE(z100::write_screenshot(dir.file("shot.png"), frame, error)) << error;
    Decoded decoded = read_png(dir.file("shot.png"));
    EXPECT_EQ(decoded.width, 640u);
    EXPECT_EQ(decoded.height, 225u);
    EXPECT_EQ(decoded.rgb, z100::frame_rgb(frame));
    EXPECT_TRUE(decoded.indexed);
    // The palette holds all the mixes although this picture uses only black and red.
    EXPECT_EQ(decoded.colours, 8u) << "the eight plane mixes";
    // Three bytes a pixel, so the last three are the bottom right one, red first.
    size_t last = decoded.rgb.size() - 3;
    EXPECT_EQ(decoded.rgb[last], 255);
    EXPECT_EQ(decoded.rgb[last + 1], 0);
}

// The overloads taking a machine and a frame must give identical files, compared byte for byte,
// for each mode and both aspects.
TEST(Screenshot, OfTheMachineIsTheSameFileAsOfItsFrameInEveryModeAndAspect) {
    test_support::ScratchDir dir;
    const struct {
        uint8_t rows, r9;
        bool interlaced;
    } modes[] = {{30, 14, true}, {25, 14, true}, {15, 15, false}};  // 480, 400, 240 lines
    // R9 is 14 with interlace and 15 without, and both give 16 scan lines a row: 30 x 16 = 480, 25
    // x 16 = 400 and 15 x 16 = 240.
    for (const auto& mode : modes) {
        z100::Machine machine({.monitor = z100::Monitor::mono});
        // The counter is 32 bits wide because a 16-bit one would wrap before reaching 65536 and
        // never end the loop. Steps of 3 run from 0 to 65535, and each plane gets its own pattern,
        // so the picture mixes the planes in many ways.
        for (uint32_t at = 0; at < 65536; at += 3) {
            machine.plane_write(0xE000, static_cast<uint16_t>(at), static_cast<uint8_t>(at * 7));
            machine.plane_write(0xD000, static_cast<uint16_t>(at), static_cast<uint8_t>(at >> 3));
            machine.plane_write(0xC000, static_cast<uint16_t>(at), static_cast<uint8_t>(at ^ 0x5A));
        }
        // Each register takes two port writes, its number to 0xDC and then its value to 0xDD.
        // Without this order the value would go to whichever register was selected before.
        for (auto [reg, value] : {std::pair<uint8_t, uint8_t>{8, mode.interlaced ? 3 : 0},
                                  {9, mode.r9},
                                  {6, mode.rows}}) {
            machine.port_out(0xDC, reg);
            machine.port_out(0xDD, value);
        }
        // Both names are reused on every pass, so the comparison has to come after both writes of
        // the same pass.
        for (z100::Aspect aspect : {z100::Aspect::native, z100::Aspect::four_by_three}) {
            std::string error;
            ASSERT_TRUE(z100::write_screenshot(dir.file("machine.png"), machine, error, aspect))
                << error;
            ASSERT_TRUE(
                z100::write_screenshot(dir.file("frame.png"), machine.frame(), error, aspect))
                << error;
            EXPECT_EQ(test_support::read_file(dir.file("machine.png")),
                      test_support::read_file(dir.file("frame.png")))
                << mode.rows << " rows";
        }
    }
}

TEST(Screenshot, UnwritablePathIsReported) {
    test_support::ScratchDir dir;
    z100::Machine machine;
    std::string error;
    EXPECT_FALSE(z100::write_screenshot(dir.file("missing/shot.png"), machine.frame(), error));
    EXPECT_FALSE(error.empty());
    // Emptied so that the next check can't pass on the message left by the first failure.
    error.clear();
    // On Linux this device can be opened but refuses data with "no space left", so it tests a
    // failure while writing, where the missing folder above tests a failure to open.
    EXPECT_FALSE(z100::write_screenshot("/dev/full", machine.frame(), error));
    EXPECT_FALSE(error.empty());
}

TEST(Screenshot, AScreenOfNoLinesIsReported) {
    test_support::ScratchDir dir;
    z100::Machine machine;
    // Register 6 is the number of character rows, so 0 leaves a frame without height. That has to
    // come back as an error with a message, not as a file.
    machine.port_out(0xDC, 6);
    machine.port_out(0xDD, 0);
    std::string error;
    EXPECT_FALSE(z100::write_screenshot(dir.file("shot.png"), machine.frame(), error));
    EXPECT_FALSE(error.empty());
}

// The dump is three blocks of 65536 bytes without a header. One marked byte per plane, each at a
// different offset, shows both the order of the planes and where each block begins.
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
    // Blue is the third block, so its offset 0xFFFF is the very last byte of the file, 196607.
    EXPECT_EQ(bytes[3 * 65536 - 1], 0x33);
    EXPECT_FALSE(z100::write_planes("/dev/full", machine.planes(), error));
}

// A frame with a recognisable picture: stripes of the eight colours.
z100::Frame sample_frame(uint8_t shift) {
    z100::Machine machine;
    // The machine supplies a frame with a consistent size and palette; only the pixels are
    // replaced.
    z100::Frame frame = machine.frame();
    for (size_t i = 0; i < frame.pixels.size(); ++i)
        frame.pixels[i] = static_cast<uint8_t>((i / 7 + shift) % z100::PLANE_MIXES);
    // Stripes are 7 pixels wide: with shift 1, pixels 0 to 6 have mix 1 and pixels 49 to 55 have
    // (7 + 1) % 8 = 0. As 7 does not divide 640, the stripes move from line to line, so misplaced
    // rows would show up.
    return frame;
}

TEST(NumberedScreenshot, TakesTheFirstFreeNumberAndNeverOverwrites) {
    test_support::ScratchDir dir;
    // 001 and 002 exist (002 is not even a picture); 004 exists beyond a gap.
    test_support::write_file(dir.file("z100-screen-001.png"), {'o', 'n', 'e'});
    // Contents that are not PNGs show that a number counts as taken because the name exists,
    // whatever is inside.
    test_support::write_file(dir.file("z100-screen-002.png"), {'t', 'w', 'o'});
    test_support::write_file(dir.file("z100-screen-004.png"), {'f', 'o', 'u', 'r'});

    std::string saved, error;
    // With "." the returned name carries no folder. The file is read back through dir further
    // down, so the scratch directory must also be the working directory while this test runs.
    ASSERT_TRUE(z100::save_numbered_screenshot(".", sample_frame(1), saved, error)) << error;
    EXPECT_EQ(saved, "z100-screen-003.png");
    // 003 was taken by the save just above and 004 was there from the start, so the search passes
    // over both.
    ASSERT_TRUE(z100::save_numbered_screenshot(dir.path(), sample_frame(2), saved, error)) << error;
    EXPECT_EQ(saved, dir.file("z100-screen-005.png"));

    EXPECT_EQ(test_support::read_file(dir.file("z100-screen-001.png")),
              (std::vector<uint8_t>{'o', 'n', 'e'}));
    EXPECT_EQ(test_support::read_file(dir.file("z100-screen-002.png")),
              (std::vector<uint8_t>{'t', 'w', 'o'}));
    EXPECT_EQ(test_support::read_file(dir.file("z100-screen-004.png")),
              (std::vector<uint8_t>{'f', 'o', 'u', 'r'}));

    // The new ones are the frames, as PNGs.
    for (const auto& [name, shift] :
         {std::pair{"z100-screen-003.png", 1}, {"z100-screen-005.png", 2}}) {
        // sample_frame gives the same picture for the same shift, so the saved frame can be
        // rebuilt here instead of being kept.
        z100::Frame expected = sample_frame(static_cast<uint8_t>(shift));
        Decoded decoded = read_png(dir.file(name));
        EXPECT_EQ(decoded.width, expected.width);
        EXPECT_EQ(decoded.height, expected.height);
        EXPECT_EQ(decoded.rgb, z100::frame_rgb(expected)) << name;
    }
}

// In a missing folder no number can ever be created. A search that took every failed creation for
// a used number would go on to the next one again and again, so the failure must end it, with a
// message and no name.
TEST(NumberedScreenshot, AFolderThatCannotBeWrittenIsAnErrorNotALoop) {
    test_support::ScratchDir dir;
    std::string saved, error;
    EXPECT_FALSE(
        z100::save_numbered_screenshot(dir.file("missing"), sample_frame(0), saved, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(saved.empty());
}

}  // namespace

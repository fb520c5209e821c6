// Plane addressing and what the monitor shows.
#include <gtest/gtest.h>

#include <ostream>

#include <array>
#include <string>
#include <tuple>
#include <vector>

#include "z100/machine.h"

namespace {

using z100::Machine;

// A frame stores one palette index per pixel, row by row without padding. The result is the
// palette entry in the order red, green, blue, so index 1 is the green gun in the checks below.
std::array<uint8_t, 3> pixel(const z100::Frame& frame, int x, int y) {
    size_t at = static_cast<size_t>(y) * frame.width + static_cast<size_t>(x);
    return frame.palette[frame.pixels[at]];
}

// The index must go out first, as it selects the register that the data port then writes.
void set_register(Machine& machine, uint8_t index, uint8_t value) {
    machine.port_out(z100::PORT_CRTC_INDEX, index);
    machine.port_out(z100::PORT_CRTC_DATA, value);
}

// 30 rows of 16 scan lines, interlaced: 480 lines.
void set_480_lines(Machine& machine) {
    set_register(machine, 6, 0x1E);
    set_register(machine, 8, 0x03);
    // With interlace on, 14 here stands for 16 scan lines a row, and 30 x 16 = 480.
    set_register(machine, 9, 0x0E);
}

TEST(PlaneAddress, LineOffsetsFollowCharacterRowsAndScanLines) {
    // (y, scan lines per row, offset)
    for (auto [y, rows, offset] : std::vector<std::tuple<uint16_t, uint16_t, uint16_t>>{
             {0, 9, 0},
             {8, 9, 8 * 128},
             {9, 9, 2048},
             {224, 9, 24 * 2048 + 8 * 128},
             {1, 16, 128},
             {479, 16, 479 * 128},
             {449, 9, 49 * 2048 + 8 * 128},
             {33 * 32, 33, 0},  // character row 32 wraps to the window's start
         }) {
        EXPECT_EQ(z100::line_offset(y, rows), offset) << "line " << y << " of " << rows;
    }
}

// What counts is the physical address, segment x 16 + offset: 0xE800:0001 is 0xE8001, byte 0x8001
// of green, and 0xDFFF:0020 is 0xE0010, byte 0x0010 of green.
TEST(PlaneAddress, SegmentsSelectThePlanes) {
    Machine machine;
    // (segment, offset, plane, byte within it)
    for (auto [segment, offset, plane, at] : std::vector<std::tuple<uint16_t, uint16_t, int, int>>{
             {0xE000, 0x0010, z100::GREEN, 0x0010},
             {0xD000, 0xFFFF, z100::RED, 0xFFFF},
             {0xC000, 0x0000, z100::BLUE, 0x0000},
             {0xE800, 0x0001, z100::GREEN, 0x8001},  // same physical address, other segment
             {0xDFFF, 0x0020, z100::GREEN, 0x0010},  // crosses into the green window
         }) {
        machine.plane_write(segment, offset, 0xA5);
        EXPECT_EQ(machine.planes().bytes[plane][at], 0xA5) << std::hex << segment << ":" << offset;
    }
    // Writes that land in a plane are not counted as stray, even when the segment register points
    // below that plane.
    EXPECT_EQ(machine.stray_writes(), 0u);
}

TEST(PlaneAddress, StoresOutsideThePlanesChangeNoPlane) {
    Machine machine;
    // 0xB1234 lies below the blue window, which starts at 0xC0000, and 0xF0000 on the next line is
    // the first address past the green one. Each such write is counted once and then dropped.
    machine.plane_write(0xB000, 0x1234, 0xFF);
    machine.plane_write(0xF000, 0x0000, 0xFF);
    machine.plane_write(0x0000, 0x0000, 0xFF);
    EXPECT_EQ(machine.stray_writes(), 3u);
    for (const auto& plane : machine.planes().bytes)
        for (uint8_t byte : plane) ASSERT_EQ(byte, 0);
}

// What an observer sees of the machine each time it is told the machine ran.
class StoreWatch final : public z100::Observer {
  public:
    explicit StoreWatch(const Machine& machine) : machine_(machine) {}
    void machine_ran() override {
        seen.push_back({machine_.plane_stores(), machine_.stray_writes(),
                        machine_.planes().bytes[z100::GREEN][0xFFFF]});
    }
    std::vector<std::tuple<uint64_t, uint32_t, uint8_t>> seen;

  private:
    const Machine& machine_;
};

// A line's bytes stored in one call are the stores of as many plane_writes:
// the same planes, stray stores and store count, and the observers told at
// the same store with the same planes, across the offset's wrap, a window's
// end, the 1 MiB wrap and a segment that is no plane.
TEST(PlaneAddress, ALineWriteIsItsBytesStoredOneByOne) {
    // (segment, offset, bytes, operations before)
    for (auto [segment, offset, count, before] :
         std::vector<std::tuple<uint16_t, uint16_t, uint16_t, int>>{
             {0xE000, 0x1000, 80, 0},
             {0xE000, 0x1000, 80, 200},   // the period ends inside the line
             {0xE000, 0xFFF0, 80, 250},   // the offset wraps to the window's start
             {0xDFFF, 0x0000, 80, 10},    // red's last bytes, then green's first
             {0xFFFF, 0x0000, 600, 100},  // wraps at 1 MiB into no plane
             {0xB000, 0x0000, 300, 0},    // no plane at all
             {0xC000, 0x0100, 0, 255},    // nothing
             {0xD000, 0x0000, 1000, 17},  // several periods
         }) {
        Machine one_call, byte_by_byte;
        StoreWatch watch_one(one_call), watch_bytes(byte_by_byte);
        one_call.add_observer(&watch_one);
        byte_by_byte.add_observer(&watch_bytes);
        for (int i = 0; i < before; ++i) {
            one_call.port_out(0xD9, 0);
            byte_by_byte.port_out(0xD9, 0);
        }
        std::vector<uint8_t> bytes(count);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 1);
        one_call.plane_write_line(segment, offset, bytes.data(), count);
        for (uint16_t i = 0; i < count; ++i)
            byte_by_byte.plane_write(segment, static_cast<uint16_t>(offset + i), bytes[i]);
        const std::string where = std::to_string(segment) + ":" + std::to_string(offset);
        EXPECT_EQ(one_call.planes().bytes, byte_by_byte.planes().bytes) << where;
        EXPECT_EQ(one_call.plane_stores(), byte_by_byte.plane_stores()) << where;
        EXPECT_EQ(one_call.stray_writes(), byte_by_byte.stray_writes()) << where;
        EXPECT_EQ(watch_one.seen, watch_bytes.seen) << where;
        // One more operation each: the periods go on alike.
        one_call.port_out(0xD9, 0);
        byte_by_byte.port_out(0xD9, 0);
        EXPECT_EQ(watch_one.seen, watch_bytes.seen) << where;
    }
}

// 80 bytes of 8 pixels make 640 across, and 25 rows of 9 scan lines make 225 down.
TEST(Frame, PowerOnShowsBlack640By225) {
    Machine machine;
    z100::Frame frame = machine.frame();
    EXPECT_EQ(frame.width, 640);
    EXPECT_EQ(frame.height, 225);
    ASSERT_EQ(frame.pixels.size(), 640u * 225u);
    for (uint8_t mix : frame.pixels) ASSERT_EQ(mix, 0);
}

TEST(Frame, Bit7IsTheLeftmostPixelOfEachByte) {
    Machine machine;
    set_480_lines(machine);
    // Byte 1 of a line covers x 8 to 15, and 0x81 has only its two outer bits set. If the bits
    // were read the other way round the picture would be the same here, but a shift by one would
    // not.
    machine.plane_write(0xE000, 5 * 128 + 1, 0x81);  // line 5, pixels 8 and 15
    z100::Frame frame = machine.frame();
    for (int x = 0; x < 24; ++x) {
        bool lit = x == 8 || x == 15;
        EXPECT_EQ(pixel(frame, x, 5)[1], lit ? 255 : 0) << "x " << x;
    }
    // The lines above and below stay dark, so the byte reached just one line.
    EXPECT_EQ(pixel(frame, 8, 4)[1], 0);
    EXPECT_EQ(pixel(frame, 8, 6)[1], 0);
}

TEST(Frame, NineLineRowsSkipTheUnusedScanLineSlots) {
    Machine machine;                                    // 225 lines, 9 scan lines a row
    machine.plane_write(0xC000, 2048 + 3 * 128, 0x80);  // row 1, scan line 3
    // Rows of 9 scan lines use slots 0 to 8 only; slot 9 exists in memory but must not push later
    // rows down.
    machine.plane_write(0xC000, 9 * 128, 0x80);         // slot 9 of row 0: never shown
    z100::Frame frame = machine.frame();
    for (int y = 0; y < 225; ++y)
        EXPECT_EQ(pixel(frame, 0, y)[2], y == 12 ? 255 : 0) << "line " << y;
}

TEST(Frame, BytesPastColumn80AreNotShown) {
    Machine machine;
    set_480_lines(machine);
    // Lines are 128 bytes apart but only the first 80 are shown, so bytes 80 to 127 must not spill
    // into the next line.
    for (uint16_t at = 80; at < 128; ++at) machine.plane_write(0xE000, at, 0xFF);
    z100::Frame frame = machine.frame();
    for (uint8_t mix : frame.pixels) ASSERT_EQ(mix, 0);
}

struct MonitorCase {
    z100::DisplaySetup setup;
    // The shown colour of plane bits green, red, blue: index g | r << 1 | b << 2.
    std::array<std::array<uint8_t, 3>, 8> shown;
};

// GoogleTest finds this function by its name and calls it when it prints a parameter; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const MonitorCase& monitor, std::ostream* out) {
    *out << (monitor.setup.monochrome_display ? "monochrome display" : "colour hardware")
         << (monitor.setup.monitor == z100::Monitor::colour ? ", colour monitor"
                                                            : ", mono monitor");
}

class Monitors : public ::testing::TestWithParam<MonitorCase> {};

TEST_P(Monitors, ShowThePlaneBitsAsTheirColours) {
    const MonitorCase& monitor = GetParam();
    z100::Planes planes;
    // Pixel i of line 0 carries plane bits i: green bit 0, red bit 1, blue bit 2.
    for (int i = 0; i < 8; ++i) {
        // Eight pixels in byte 0 cover all the combinations. Pixel 5 has the mask 0x80 >> 5 = 0x04
        // and is set in green (1) and blue (4), so it must show entry 5 of the expected colours.
        uint8_t bit = static_cast<uint8_t>(0x80 >> i);
        if (i & 1) planes.bytes[z100::GREEN][0] |= bit;
        if (i & 2) planes.bytes[z100::RED][0] |= bit;
        if (i & 4) planes.bytes[z100::BLUE][0] |= bit;
    }
    z100::Frame frame = z100::render_frame(z100::CRTC_POWER_ON, planes, monitor.setup);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(pixel(frame, i, 0), monitor.shown[i]) << "bits " << i;
}

// Full brightness. The greys below are whole-number quotients: green with red gives (4 + 2) x 255
// / 7 = 218, with the fraction dropped.
constexpr uint8_t F = 255;
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Setups, Monitors,
    ::testing::Values(
        // Colour monitor: each plane drives its own gun.
        MonitorCase{{z100::Monitor::colour, false},
                    {{{0, 0, 0}, {0, F, 0}, {F, 0, 0}, {F, F, 0},
                      {0, 0, F}, {0, F, F}, {F, 0, F}, {F, F, F}}}},
        // Monochrome monitor on colour hardware: (4 green + 2 red + blue) x 255 / 7.
        MonitorCase{{z100::Monitor::mono, false},
                    {{{0, 0, 0}, {145, 145, 145}, {72, 72, 72}, {218, 218, 218},
                      {36, 36, 36}, {182, 182, 182}, {109, 109, 109}, {F, F, F}}}},
        // Monochrome display: the green plane alone, white, whatever the monitor.
        MonitorCase{{z100::Monitor::colour, true},
                    {{{0, 0, 0}, {F, F, F}, {0, 0, 0}, {F, F, F},
                      {0, 0, 0}, {F, F, F}, {0, 0, 0}, {F, F, F}}}},
        MonitorCase{{z100::Monitor::mono, true},
                    {{{0, 0, 0}, {F, F, F}, {0, 0, 0}, {F, F, F},
                      {0, 0, 0}, {F, F, F}, {0, 0, 0}, {F, F, F}}}}),
    [](const ::testing::TestParamInfo<MonitorCase>& param) {
        // GoogleTest accepts only letters, digits and underscores in these names and needs them to
        // be unique, so both settings go into the name.
        const z100::DisplaySetup& setup = param.param.setup;
        return std::string(setup.monochrome_display ? "monochrome_display_" : "colour_hardware_") +
               (setup.monitor == z100::Monitor::colour ? "colour_monitor" : "mono_monitor");
    });
// clang-format on

TEST(Frame, DisplayDigit1MeansTheMonochromeDisplay) {
    // The first character of the pair decides: 1 gives the monochrome display, while 0 and 2 do
    // not.
    EXPECT_TRUE(Machine({'1', 'B'}).display_setup().monochrome_display);
    EXPECT_FALSE(Machine({'0', 'B'}).display_setup().monochrome_display);
    EXPECT_FALSE(Machine({'2', 'A'}).display_setup().monochrome_display);
}

}  // namespace

// The 6845 and the video ports, driven through the machine's ports.
#include <gtest/gtest.h>

#include <ostream>

#include <utility>
#include <vector>

#include "z100/machine.h"

namespace {

using z100::Machine;

// Registers and ports are written through the machine's ports, and what the screen becomes is
// checked. A 6845 register takes two writes, its index and then its value. The bits a register has
// are kept, and the screen follows from them: R6 rows of R9 + 1 scan lines, with one more line a
// row when both interlace bits of R8 are set. The four video ports give back what was written, and
// the status port has one bit that rises and falls as it is read.
void set_register(Machine& machine, uint8_t index, uint8_t value) {
    machine.port_out(z100::PORT_CRTC_INDEX, index);
    machine.port_out(z100::PORT_CRTC_DATA, value);
}

TEST(Crtc, PowersOnInA225LineTextMode) {
    Machine machine;
    EXPECT_EQ(machine.crtc().reg(z100::CRTC_HORIZONTAL_DISPLAYED), 0x50);
    const z100::Geometry& geometry = machine.crtc().geometry();
    EXPECT_EQ(geometry.scan_lines_per_row, 9);
    EXPECT_EQ(geometry.rows, 25);
    EXPECT_EQ(geometry.lines, 225);
    EXPECT_FALSE(geometry.interlaced);
}

struct ModeCase {
    // Cases are filled in by position, and r7 stands before r6; the compiler would not notice the
    // two swapped.
    uint8_t r4, r5, r7, r6, r8, r9;
    uint16_t scan_lines, lines;
};

void PrintTo(const ModeCase& mode, std::ostream* out) {
    *out << mode.lines << " lines";
}

class CrtcModes : public ::testing::TestWithParam<ModeCase> {};

// The six line modes the video setup programs, and what the screen becomes.
TEST_P(CrtcModes, GeometryFollowsTheRegisters) {
    const ModeCase& mode = GetParam();
    Machine machine;
    set_register(machine, z100::CRTC_VERTICAL_TOTAL, mode.r4);
    set_register(machine, z100::CRTC_VERTICAL_TOTAL_ADJUST, mode.r5);
    set_register(machine, z100::CRTC_VERTICAL_SYNC_POSITION, mode.r7);
    set_register(machine, z100::CRTC_VERTICAL_DISPLAYED, mode.r6);
    set_register(machine, z100::CRTC_INTERLACE_MODE, mode.r8);
    set_register(machine, z100::CRTC_MAX_SCAN_LINE_ADDRESS, mode.r9);
    // The 400-line mode has R6 = 25, R9 = 14 and R8 = 3: 14 + 1 + 1 = 16 lines a row, and 25 * 16
    // = 400. R4, R5 and R7 do not enter into it.
    const z100::Geometry& geometry = machine.crtc().geometry();
    EXPECT_EQ(geometry.scan_lines_per_row, mode.scan_lines);
    EXPECT_EQ(geometry.lines, mode.lines);
    EXPECT_EQ(machine.frame().height, mode.lines);
    EXPECT_EQ(machine.frame().width, 640);
}

INSTANTIATE_TEST_SUITE_P(Modes, CrtcModes,
                         ::testing::Values(ModeCase{0x1B, 0x06, 0x1A, 0x19, 0x00, 0x08, 9, 225},
                                           ModeCase{0x0F, 0x02, 0x0E, 0x0C, 0x00, 0x0F, 16, 192},
                                           ModeCase{0x0F, 0x02, 0x0F, 0x0F, 0x00, 0x0F, 16, 240},
                                           ModeCase{0x1F, 0x04, 0x1D, 0x19, 0x03, 0x0E, 16, 400},
                                           ModeCase{0x38, 0x03, 0x35, 0x32, 0x03, 0x07, 9, 450},
                                           ModeCase{0x1F, 0x06, 0x1E, 0x1E, 0x03, 0x0E, 16, 480}),
                         [](const ::testing::TestParamInfo<ModeCase>& param) {
                             return std::to_string(param.param.lines) + "_lines";
                         });

TEST(Crtc, OnlyBothInterlaceBitsAddAScanLine) {
    // R8 = 01h is interlace sync only: the rows keep R9 + 1 lines.
    for (auto [r8, lines] : std::vector<std::pair<uint8_t, uint16_t>>{
             {0x00, 30 * 15}, {0x01, 30 * 15}, {0x02, 30 * 15}, {0x03, 30 * 16}}) {
        Machine machine;
        set_register(machine, z100::CRTC_VERTICAL_DISPLAYED, 30);
        set_register(machine, z100::CRTC_MAX_SCAN_LINE_ADDRESS, 14);
        set_register(machine, z100::CRTC_INTERLACE_MODE, r8);
        EXPECT_EQ(machine.crtc().geometry().lines, lines) << "R8 " << int(r8);
    }
}

TEST(Crtc, RegistersKeepOnlyTheirOwnBits) {
    Machine machine;
    for (uint8_t index = 0; index < z100::CRTC_LIGHT_PEN_HIGH; ++index) {
        set_register(machine, index, 0xFF);
        EXPECT_EQ(machine.crtc().reg(index), z100::CRTC_REGISTER_MASK[index]) << "R" << int(index);
    }
    // R6 holds 7 bits and R9 5: 127 rows of 33 lines.
    EXPECT_EQ(machine.crtc().geometry().lines, 127 * 33);
}

TEST(Crtc, LightPenAndMissingRegistersIgnoreWrites) {
    Machine machine;
    for (uint8_t index : {uint8_t{z100::CRTC_LIGHT_PEN_HIGH}, uint8_t{z100::CRTC_LIGHT_PEN_LOW},
                          uint8_t{18}, uint8_t{31}})
        set_register(machine, index, 0x55);
    EXPECT_EQ(machine.crtc().reg(z100::CRTC_LIGHT_PEN_HIGH), 0);
    EXPECT_EQ(machine.crtc().reg(z100::CRTC_LIGHT_PEN_LOW), 0);
    // The whole set is compared, so a write to 18 or 31 that landed in another register would
    // show.
    EXPECT_EQ(machine.crtc().registers(), z100::CRTC_POWER_ON);
}

TEST(Crtc, IndexRegisterHoldsFiveBits) {
    Machine machine;
    // 26h loses bit 5 and selects R6; 1Eh then makes 30 rows of the power-on 9 lines.
    set_register(machine, 0x20 | z100::CRTC_VERTICAL_DISPLAYED, 0x1E);  // selects it
    EXPECT_EQ(machine.crtc().reg(z100::CRTC_VERTICAL_DISPLAYED), 0x1E);
    EXPECT_EQ(machine.crtc().geometry().lines, 30 * 9);
}

TEST(Crtc, OnlyCursorAndLightPenRegistersReadBack) {
    Machine machine;
    set_register(machine, z100::CRTC_CURSOR_HIGH, 0x12);
    set_register(machine, z100::CRTC_VERTICAL_DISPLAYED, 0x1E);
    // The data port answers for the register selected last, so each read needs its own select. R6
    // reads as 0 although it holds 1Eh.
    machine.port_out(z100::PORT_CRTC_INDEX, z100::CRTC_CURSOR_HIGH);
    EXPECT_EQ(machine.port_in(z100::PORT_CRTC_DATA), 0x12);
    machine.port_out(z100::PORT_CRTC_INDEX, z100::CRTC_VERTICAL_DISPLAYED);
    EXPECT_EQ(machine.port_in(z100::PORT_CRTC_DATA), 0x00);
}

TEST(VideoPorts, ReadBackTheLastValueWritten) {
    Machine machine;
    for (uint8_t port = 0xD8; port <= 0xDB; ++port) EXPECT_EQ(machine.port_in(port), 0x00);
    for (uint8_t port = 0xD8; port <= 0xDB; ++port)
        machine.port_out(port, static_cast<uint8_t>(port ^ 0x5A));
    // This loop waits until all four ports are written, each with its own value (D8h holds 82h,
    // D9h 83h), so a port that overwrote its neighbour would show.
    for (uint8_t port = 0xD8; port <= 0xDB; ++port) {
        EXPECT_EQ(machine.port_in(port), port ^ 0x5A);
        EXPECT_EQ(machine.video_control(port), port ^ 0x5A);
    }
}

TEST(VideoPorts, StatusBit4RisesAgainAndAgain) {
    Machine machine;
    // Wait for a 0-to-1 edge of bit 4 several times, each within a few reads.
    for (int edge = 0; edge < 5; ++edge) {
        // One count covers both waits. The first lets a high bit fall, so that the second sees a
        // real rise; a stuck bit fails at 100 reads instead of looping forever.
        int reads = 0;
        while (machine.port_in(z100::PORT_STATUS) & 0x10) ASSERT_LT(++reads, 100);
        while (!(machine.port_in(z100::PORT_STATUS) & 0x10)) ASSERT_LT(++reads, 100);
    }
}

TEST(VideoPorts, StatusShowsNothingButBit4) {
    Machine machine;
    // Repeated because bit 4 changes between reads, and the other bits must be 0 in both its
    // states.
    for (int i = 0; i < 32; ++i) EXPECT_EQ(machine.port_in(z100::PORT_STATUS) & ~0x10, 0);
}

}  // namespace

// Whole PLAX runs on a machine in memory, as tests and fuzzers make them.
#include <gtest/gtest.h>

#include <string>

#include "host/machine_hardware.h"
#include "platform/platform.h"
#include "tests/support/program_runs.h"
#include "tests/support/test_support.h"
#include "z100/machine.h"

namespace {

bool any_set(const std::array<uint8_t, z100::PLANE_BYTES>& plane) {
    for (uint8_t byte : plane)
        if (byte != 0) return true;
    return false;
}

TEST(InProcess, ARunDrawsOnTheMachineAndPrintsThroughIt) {
    test_support::ScratchDir dir;
    program_runs::write_picture(dir.file("pic.gif"));
    z100::Machine machine;
    std::string output;
    EXPECT_EQ(host::run_on_machine(machine, {"pic"}, &output), 0);
    EXPECT_NE(output.find("\a\x1bzpic.gif:  "), std::string::npos) << output;
    EXPECT_NE(output.find(plax::BANNER), std::string::npos);
    // Standard output passed through the terminal, which heard the bell and the reset.
    EXPECT_EQ(machine.terminal().bells(), 1u);
    EXPECT_EQ(machine.terminal().resets(), 1u);
    EXPECT_EQ(machine.terminal().queries(), 1u);
    EXPECT_EQ(machine.frame().height, 480);
    EXPECT_TRUE(any_set(machine.planes().bytes[z100::GREEN]));
    EXPECT_FALSE(test_support::file_exists(dir.file("raster.tmp")));
}

TEST(InProcess, RunsDoNotSeeEachOther) {
    test_support::ScratchDir dir;
    program_runs::write_picture(dir.file("pic.gif"));
    uint32_t budget = plax::heap_budget();
    {
        z100::Machine small({.memory_bytes = 0});
        std::string output;
        EXPECT_EQ(host::run_on_machine(small, {"pic"}, &output), 3);
        EXPECT_EQ(plax::heap_budget(), budget);  // the machine's memory was for its run only
    }
    z100::Machine refusing({.display_digit = '0', .class_letter = 'A'});
    std::string output;
    EXPECT_EQ(host::run_on_machine(refusing, {"pic"}, &output), 0);
    EXPECT_EQ(refusing.frame().height, 400);
    EXPECT_EQ(refusing.terminal().queries(), 2u);
    // Unbound afterwards: PLAX's output no longer reaches this machine.
    plax::out_write("\a", 1);
    EXPECT_EQ(refusing.terminal().bells(), 1u);
}

}  // namespace

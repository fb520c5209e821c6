// tools/show --help answers at once, without installing or building anything.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"

namespace {

TEST(ToolsShow, HelpSaysHowToNameAPictureOrSwitchesAloneAndBuildsNothing) {
    for (const char* asked : {"--help", "-h"}) {
        test_support::CommandResult help =
            test_support::run_command({"/bin/bash", SOURCE_DIR "/tools/show", asked});
        EXPECT_EQ(help.exit_code, 0) << asked;
        EXPECT_EQ(help.err, "") << asked;  // nothing installed or built
        for (const char* told : {"tools/show [PICTURE [SWITCH...]]", "tools/show SWITCH...",
                                 "sample", "build/plax --help"})
            EXPECT_NE(help.out.find(told), std::string::npos) << told;
    }
}

}  // namespace

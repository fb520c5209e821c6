// The window's parts that need no display: key translation, where the picture
// goes, and the choice of a screenshot's name.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/png_reader.h"
#include "tests/support/test_support.h"
#include "z100/machine.h"
#include "z100/window.h"

namespace {

using z100::Rect;

struct KeycodeCase {
    const char* name;
    int32_t keycode;
    std::optional<uint8_t> sent;
};

TEST(WindowKeys, KeysWithoutTextSendTheirControlCodeOrNothing) {
    const KeycodeCase cases[] = {
        {"Enter", SDLK_RETURN, 0x0D},
        {"keypad Enter", SDLK_KP_ENTER, 0x0D},
        {"Escape", SDLK_ESCAPE, 0x1B},
        {"Backspace", SDLK_BACKSPACE, 0x08},
        {"Tab", SDLK_TAB, std::nullopt},
        {"Delete", SDLK_DELETE, std::nullopt},
        {"F1", SDLK_F1, std::nullopt},
        {"F12", SDLK_F12, std::nullopt},  // saves a screenshot instead
        {"Up", SDLK_UP, std::nullopt},
        {"Left Shift", SDLK_LSHIFT, std::nullopt},
        {"Left Ctrl", SDLK_LCTRL, std::nullopt},
        // Printable keys arrive as text, so their key events send nothing
        // (else each would arrive twice).
        {"a", SDLK_a, std::nullopt},
        {"3", SDLK_3, std::nullopt},
        {"space", SDLK_SPACE, std::nullopt},
    };
    for (const KeycodeCase& c : cases) {
        EXPECT_EQ(z100::key_for_keycode(c.keycode), c.sent) << c.name;
    }
}

struct TextCase {
    const char* text;
    std::vector<uint8_t> sent;
};

TEST(WindowKeys, TextSendsPrintableAsciiAsItselfAndNothingElse) {
    const TextCase cases[] = {
        {"3", {'3'}},
        {"M", {'M'}},  // shift is the desktop's business: the text is already upper case
        {"m", {'m'}},
        {" ", {' '}},
        {"~", {'~'}},
        {"!", {'!'}},
        {"\xC3\xA9", {}},  // é: not on the Z-100's keyboard
        {"a\xE2\x82\xAC"
         "b",
         {'a', 'b'}},              // a€b
        {"\xF0\x9F\x98\x80", {}},  // an emoji, four bytes
        {"\x7F", {}},
        {"\t", {}},
        {"", {}},
        {"0123", {'0', '1', '2', '3'}},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(z100::keys_for_text(c.text), c.sent) << "text \"" << c.text << "\"";
    }
}

struct AreaCase {
    int width, height;
    Rect picture;
};

TEST(WindowGeometry, ThePictureIsFourByThreeWholeZoomWhereItFits) {
    const AreaCase cases[] = {
        {640, 480, {0, 0, 640, 480}},
        {1280, 960, {0, 0, 1280, 960}},
        {1920, 1080, {320, 60, 1280, 960}},  // zoom 2, centred
        {1300, 1000, {10, 20, 1280, 960}},
        {1279, 1024, {319, 272, 640, 480}},  // zoom 2 does not fit across
        {3000, 481, {1180, 0, 640, 480}},
        {320, 240, {0, 0, 320, 240}},  // smaller than zoom 1: the largest 4:3 area
        {400, 200, {67, 0, 266, 200}},
        {300, 600, {0, 187, 300, 225}},
        {0, 480, {0, 0, 0, 0}},
    };
    for (const AreaCase& c : cases) {
        EXPECT_EQ(z100::picture_rect(c.width, c.height), c.picture) << c.width << " x " << c.height;
    }
}

TEST(WindowGeometry, TheWindowOpensAtTheLargestZoomTheDesktopHoldsWithItsTitleBar) {
    const struct {
        int width, height, zoom;
    } cases[] = {
        {1280, 1024, 2}, {1920, 1080, 2}, {1366, 768, 1}, {3840, 2160, 4},
        {2560, 1440, 2}, {1280, 1000, 1}, {800, 600, 1},  {320, 200, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(z100::default_zoom(c.width, c.height), c.zoom) << c.width << " x " << c.height;
    }
}

// A frame with a recognisable picture: a diagonal of colours.
z100::Frame sample_frame(uint8_t tint) {
    z100::Machine machine;
    z100::Frame frame = machine.frame();
    for (size_t i = 0; i < frame.rgb.size(); i += 7) frame.rgb[i] = tint;
    return frame;
}

TEST(WindowScreenshot, TakesTheFirstFreeNumberAndNeverOverwrites) {
    test_support::ScratchDir dir;
    // 001 and 002 exist (002 is not even a picture); 004 exists beyond a gap.
    test_support::write_file(dir.file("z100-screen-001.png"), {'o', 'n', 'e'});
    test_support::write_file(dir.file("z100-screen-002.png"), {'t', 'w', 'o'});
    test_support::write_file(dir.file("z100-screen-004.png"), {'f', 'o', 'u', 'r'});

    std::string saved, error;
    ASSERT_TRUE(z100::save_numbered_screenshot(".", sample_frame(1), saved, error)) << error;
    EXPECT_EQ(saved, "z100-screen-003.png");
    ASSERT_TRUE(z100::save_numbered_screenshot(dir.path(), sample_frame(2), saved, error)) << error;
    EXPECT_EQ(saved, dir.file("z100-screen-005.png"));

    EXPECT_EQ(test_support::read_file(dir.file("z100-screen-001.png")),
              (std::vector<uint8_t>{'o', 'n', 'e'}));
    EXPECT_EQ(test_support::read_file(dir.file("z100-screen-002.png")),
              (std::vector<uint8_t>{'t', 'w', 'o'}));
    EXPECT_EQ(test_support::read_file(dir.file("z100-screen-004.png")),
              (std::vector<uint8_t>{'f', 'o', 'u', 'r'}));

    // The new one is the frame, as a PNG.
    const test_support::RgbImage shot = test_support::read_png(dir.file("z100-screen-003.png"));
    z100::Frame expected = sample_frame(1);
    ASSERT_FALSE(shot.rgb.empty());
    EXPECT_EQ(shot.width, expected.width);
    EXPECT_EQ(shot.height, expected.height);
    EXPECT_EQ(shot.rgb, expected.rgb);
}

TEST(WindowScreenshot, AFolderThatCannotBeWrittenIsAnErrorNotALoop) {
    test_support::ScratchDir dir;
    std::string saved, error;
    EXPECT_FALSE(
        z100::save_numbered_screenshot(dir.file("missing"), sample_frame(0), saved, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(saved.empty());
}

}  // namespace

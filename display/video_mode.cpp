#include "display/video_mode.h"

#include "display/patterns.h"
#include "platform/platform.h"

namespace plax {

namespace {

struct VideoModeState {
    ScreenInfo screen_info;
    uint8_t display_kind = 0;
    uint8_t video_class = 0;
};
// The references below are bound to members of this object, so it is assigned to in place and
// never replaced.
VideoModeState video_mode_state;

}  // namespace

const ScreenInfo& screen_info = video_mode_state.screen_info;
const uint8_t& display_kind = video_mode_state.display_kind;
const uint8_t& video_class = video_mode_state.video_class;

namespace {

// The same port as VIDEO_CONTROL_PORT, which show_row() writes before it draws.
constexpr uint8_t PORT_CONTROL_A = 0xD8;
constexpr uint8_t PORT_CONTROL_B = 0xD9;
constexpr uint8_t PORT_CONTROL_C = 0xDA;
constexpr uint8_t PORT_CONTROL_D = 0xDB;
constexpr uint8_t PORT_CRTC_INDEX = 0xDC;
constexpr uint8_t PORT_CRTC_DATA = 0xDD;
constexpr uint8_t PORT_STATUS = 0xE0;
constexpr uint8_t STATUS_BIT = 0x10;

constexpr uint8_t ESC = 0x1B;
// The closing 0 is needed, as put_console_string() stops there.
const char CONFIGURATION_QUERY[] = {ESC, 'i', '0', 0};
const char MODE_START[] = {ESC, 'H', ESC, 'x', '5', 0};  // cursor home, cursor off
constexpr uint8_t REPLY[3] = {ESC, 'i', 'E'};

// The interrupts stay enabled where this program runs; on the Z-100 each wait
// loop ends with STI, so a wait never leaves them masked.
void enable_interrupts() {}

// The OR comes after the AND, so a bit named in both masks ends up set. An AND mask of 0xFF keeps
// the other bits as they were read.
void read_modify_write(uint8_t port, uint8_t and_mask, uint8_t or_mask) {
    uint8_t value = port_in(port);
    port_out(port, static_cast<uint8_t>((value & and_mask) | or_mask));
}

// Reads console input up to and including ESC i E, then the display digit and
// class letter. A character that breaks a partial match may begin a new one
// (ESC ESC i E is an answer). False when no answer came within the limit.
bool read_reply(uint8_t* digit, uint8_t* letter) {
    // Number of characters of REPLY matched so far.
    int matched = 0;
    for (uint32_t read = 0; matched < 3; ++read) {
        // Tested before the read, so at most REPLY_WAIT_LIMIT characters are taken in the search.
        // The digit and letter after it are not counted.
        if (read == REPLY_WAIT_LIMIT) return false;
        uint8_t ch = console_get_char();
        if (ch == REPLY[matched]) {
            ++matched;
        } else {
            // Falling back to 1 is enough, because ESC occurs in REPLY at its start and nowhere
            // else.
            matched = ch == REPLY[0] ? 1 : 0;
        }
    }
    *digit = console_get_char();
    *letter = console_get_char();
    return true;
}

// These three zeros tell the caller that the mode was not set; the other fields keep their values.
void refuse(ScreenInfo* info) {
    info->colors = 0;
    info->lines = 0;
    info->capacity = 0;
}

}  // namespace

void put_console_string(const char* s) {
    while (*s != '\0') console_put_char(static_cast<uint8_t>(*s++));
}

// Returns when the status bit goes from clear to set. If the bit is already set, the first loop
// waits for it to clear, so back-to-back calls wait for separate edges.
void wait_status_edge() {
    while (port_in(PORT_STATUS) & STATUS_BIT) {
    }
    enable_interrupts();
    while (!(port_in(PORT_STATUS) & STATUS_BIT)) {
    }
    enable_interrupts();
}

void set_video_mode(uint16_t mode, ScreenInfo* info) {
    // Keys typed before now would otherwise be taken for the answer or reach
    // the viewing keys later.
    while (console_poll_char()) {
    }
    put_console_string(CONFIGURATION_QUERY);
    uint8_t digit, letter;
    if (!read_reply(&digit, &letter)) {
        // No console of ours answered: nothing is known of the display.
        refuse(info);
        return;
    }
    video_mode_state.display_kind = static_cast<uint8_t>(digit - '0');
    video_mode_state.video_class = static_cast<uint8_t>(letter - 'A');

    uint16_t highest = video_class == 0 ? MODE_400_LINES : MODE_480_LINES;
    if (mode > highest) {
        refuse(info);
        return;
    }

    put_console_string(MODE_START);
    read_modify_write(PORT_CONTROL_A, 0xFF, 0x07);
    const ModeRow& row = MODE_TABLE[mode];
    for (uint16_t i = 0; i < MODE_CRTC_COUNT; ++i) {
        port_out(PORT_CRTC_INDEX, MODE_CRTC_REGISTERS[i]);
        port_out(PORT_CRTC_DATA, row.crtc[i]);
    }
    // Display start address 0000h.
    port_out(PORT_CRTC_INDEX, CRTC_START_ADDRESS_HIGH);
    port_out(PORT_CRTC_DATA, 0x00);
    port_out(PORT_CRTC_INDEX, CRTC_START_ADDRESS_LOW);
    port_out(PORT_CRTC_DATA, 0x00);
    port_out(PORT_CONTROL_C, 0x00);
    wait_status_edge();
    read_modify_write(PORT_CONTROL_D, 0xF7, 0x00);
    read_modify_write(PORT_CONTROL_B, 0xF7, 0x00);
    wait_status_edge();
    wait_status_edge();
    wait_status_edge();
    read_modify_write(PORT_CONTROL_B, 0xFF, 0x08);
    read_modify_write(PORT_CONTROL_A, 0xF8, 0x00);

    info->unit_height = row.unit_height;
    info->lines = mode_lines(row);
    info->lines_high = static_cast<uint16_t>(info->lines / 256);
    info->colors = display_kind == 1 ? 2 : 8;
    info->capacity = video_class == 1 ? row.capacity : static_cast<uint16_t>(row.capacity / 2);
}

void set_screen_mode(uint16_t mode) {
    // Fills the object behind screen_info. A call of set_video_mode() with another ScreenInfo
    // leaves that one alone but still updates display_kind and video_class.
    set_video_mode(mode, &video_mode_state.screen_info);
}

// Sets one field, named by a member pointer such as &ScreenInfo::lines. No port is written and no
// related field follows: a new lines value leaves lines_high as it was.
void change_screen_info(uint16_t ScreenInfo::*field, uint16_t value) {
    video_mode_state.screen_info.*field = value;
}

// Resets the program's record alone; the hardware keeps its mode until the next set_video_mode().
void reset_video_mode_state() {
    video_mode_state = VideoModeState{};
}

}  // namespace plax

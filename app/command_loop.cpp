// The viewing key loop: keys choose a dither size or colour/grey, Enter redraws
// the picture when the choice differs from what is on the screen.
#include "app/command_loop.h"

#include "display/patterns.h"
#include "display/row_display.h"
#include "display/video_mode.h"
#include "platform/platform.h"
#include "records/gif_records.h"
#include "records/settings.h"
#include "store/line_store.h"

namespace plax {

namespace {

constexpr uint8_t KEY_ESCAPE = 0x1B;
constexpr uint8_t KEY_ENTER = 0x0D;

enum class KeyAction : uint8_t { set_dither_size, set_color_monitor, apply };

struct KeyCommand {
    uint8_t key;
    KeyAction action;
    int16_t value;
};

constexpr KeyCommand KEY_TABLE[] = {
    {'0', KeyAction::set_dither_size, 1},   {'1', KeyAction::set_dither_size, 2},
    {'2', KeyAction::set_dither_size, 4},   {'3', KeyAction::set_dither_size, 8},
    {'4', KeyAction::set_dither_size, 16},  {'5', KeyAction::set_dither_size, 32},
    {'6', KeyAction::set_dither_size, 64},  {'m', KeyAction::set_color_monitor, 0},
    {'M', KeyAction::set_color_monitor, 0}, {'c', KeyAction::set_color_monitor, 1},
    {'C', KeyAction::set_color_monitor, 1}, {KEY_ENTER, KeyAction::apply, 0},
};

// Output is flushed first so that what was printed (the bell) is heard before
// the wait.
uint8_t read_key() {
    out_flush();
    return console_get_char();
}

}  // namespace

void redraw_picture() {
    const uint16_t height = screen_descriptor.height;
    const uint16_t lines = screen_info.lines;
    uint16_t n = height < lines ? height : lines;
    // Rows past the last store index all share the scratch row: never stored.
    if (n > SCRATCH_ROW) n = SCRATCH_ROW;
    if (n == 0) return;

    // The same rule as while decoding.
    const bool doubled = rows_doubled(height, lines);
    for (uint16_t i = 0; i < n; ++i) {
        const LineSlot* slot = get_line(i);
        if (doubled) {
            show_row(slot->buffer, line_length, static_cast<uint16_t>(2 * i));
            show_row(slot->buffer, line_length, static_cast<uint16_t>(2 * i + 1));
        } else {
            show_row(slot->buffer, line_length, i);
        }
        return_line(slot, RowChange::unchanged);
    }
}

void command_loop() {
    // What the picture on the screen was last drawn with.
    int16_t saved_dither_size = settings.dither_size;
    int16_t saved_color_monitor = settings.color_monitor;

    for (;;) {
        const uint8_t key = read_key();
        if (key == KEY_ESCAPE) return;

        const KeyCommand* command = nullptr;
        for (const KeyCommand& entry : KEY_TABLE) {
            if (entry.key == key) {
                command = &entry;
                break;
            }
        }
        if (command == nullptr) continue;

        switch (command->action) {
            case KeyAction::set_dither_size:
                change_setting(&Settings::dither_size, command->value);
                break;
            case KeyAction::set_color_monitor:
                change_setting(&Settings::color_monitor, command->value);
                break;
            case KeyAction::apply:
                // Without a line store (quick mode) there is nothing to redraw from.
                if (settings.quick == 0 && (settings.dither_size != saved_dither_size ||
                                            settings.color_monitor != saved_color_monitor)) {
                    build_plane_patterns(&current_color_map(), settings.color_monitor,
                                         settings.dither_size);
                    redraw_picture();
                }
                saved_dither_size = settings.dither_size;
                saved_color_monitor = settings.color_monitor;
                out_printf("\a");
                break;
        }
    }
}

}  // namespace plax

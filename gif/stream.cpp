// The GIF block parser and the picture report. Bytes are taken straight out of
// the input buffer; every fixed part is made sure to be delivered before it is
// read, and a file that ends inside a block ends the whole stream there.
#include "gif/stream.h"

#include <cstring>

#include "display/patterns.h"
#include "display/video_mode.h"
#include "gif/input_buffer.h"
#include "gif/lzw.h"
#include "gif/rows.h"
#include "platform/platform.h"
#include "records/settings.h"

namespace plax {

namespace {

struct StreamState {
    uint8_t signature[6];
    uint8_t min_code_size;
    int32_t decode_seconds;
    // Set when the file ended inside a block: nothing after that point is parsed.
    bool stream_cut;
};
StreamState stream_state;

constexpr uint8_t IMAGE_SEPARATOR = 0x2C;
constexpr uint8_t EXTENSION_INTRODUCER = 0x21;
constexpr uint8_t TRAILER = 0x3B;
constexpr uint8_t HAS_COLOR_TABLE = 0x80;
constexpr uint16_t SIGNATURE_BYTES = 6;
constexpr uint16_t SCREEN_DESCRIPTOR_BYTES = 7;
constexpr uint16_t IMAGE_DESCRIPTOR_BYTES = 9;

bool& stream_cut = stream_state.stream_cut;

uint16_t unconsumed() {
    return static_cast<uint16_t>(input_buffer.avail);
}

void consume(uint16_t count) {
    consume_input(count);
}

// True when at least `count` (at most 8192) unconsumed bytes are in the
// buffer, refilling from the first unconsumed byte if the file has more.
bool have_bytes(uint16_t count) {
    if (unconsumed() >= count) return true;
    if (input_buffer.at_eof) return false;
    refill_input_buffer();
    return unconsumed() >= count;
}

uint16_t little_endian(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

uint16_t table_entries(uint8_t packed) {
    return static_cast<uint16_t>(2u << (packed & 7));
}

// Copies up to `count` delivered bytes and consumes them; the rest of `target`
// is zeroed. False when the file ended first.
bool take_header_bytes(uint8_t* target, uint16_t count) {
    uint16_t present = unconsumed() < count ? unconsumed() : count;
    std::memmove(target, input_buffer.next, present);
    std::memset(target + present, 0, count - present);
    consume(present);
    return present == count;
}

// Walks the data sub-blocks of one block, handing each one's data on where it
// lies in the buffer. Returns at the block terminator; a file that ends inside
// the block ends the stream.
template <typename Handler>
void read_sub_blocks(Handler handle) {
    for (;;) {
        if (input_buffer.avail == 0) {
            if (input_buffer.at_eof) break;
            refill_input_buffer();
            if (input_buffer.avail == 0) break;
        }
        uint8_t length = input_buffer.next[0];
        if (length >= unconsumed()) {
            if (input_buffer.at_eof) break;
            refill_input_buffer();
            if (length >= unconsumed()) break;
        }
        if (length == 0) {
            consume(1);
            return;
        }
        handle(input_buffer.next + 1, length);
        consume(static_cast<uint16_t>(length + 1));
    }
    stream_cut = true;
}

}  // namespace

const uint8_t (&signature)[6] = stream_state.signature;
const uint8_t& min_code_size = stream_state.min_code_size;
const int32_t& decode_seconds = stream_state.decode_seconds;

void print_screen_report() {
    char text[SIGNATURE_BYTES + 1];
    std::memcpy(text, signature, SIGNATURE_BYTES);
    text[SIGNATURE_BYTES] = '\0';
    out_printf(" File Signature: %s \n", text);
    out_printf(" Logical Screen: %d*%d with %d colors\n", screen_descriptor.width,
               screen_descriptor.height, global_map.count);
}

void read_extension() {
    if (!have_bytes(1)) {
        stream_cut = true;
        return;
    }
    uint8_t label = input_buffer.next[0];
    consume(1);
    if (settings.info_only) out_printf("Function Code: %2X", label);
    read_sub_blocks([](const uint8_t* data, uint8_t length) {
        if (!settings.info_only) return;
        for (uint16_t i = 0; i < length; ++i) {
            if (i % 16 == 0) out_printf("\n");
            out_printf("%2X ", data[i]);
        }
        out_printf("\n");
    });
}

void read_image() {
    // The descriptor, its colour table and the code-size byte are made sure
    // to be delivered together, so that an image cut inside them changes nothing.
    if (!have_bytes(IMAGE_DESCRIPTOR_BYTES)) {
        stream_cut = true;
        return;
    }
    uint8_t packed = input_buffer.next[IMAGE_DESCRIPTOR_BYTES - 1];
    uint16_t table_bytes = (packed & HAS_COLOR_TABLE) ? 3 * table_entries(packed) : 0;
    if (!have_bytes(static_cast<uint16_t>(IMAGE_DESCRIPTOR_BYTES + table_bytes + 1))) {
        stream_cut = true;
        return;
    }
    const uint8_t* fields = input_buffer.next;
    set_image_descriptor(ImageDescriptor{.left = little_endian(fields),
                                         .top = little_endian(fields + 2),
                                         .width = little_endian(fields + 4),
                                         .height = little_endian(fields + 6),
                                         .packed = fields[8]});
    consume(IMAGE_DESCRIPTOR_BYTES);

    if (packed & HAS_COLOR_TABLE) {
        set_local_map(table_entries(packed), input_buffer.next);
        consume(table_bytes);
    } else {
        set_local_map(0, nullptr);
    }
    build_plane_patterns(&current_color_map(), settings.color_monitor, settings.dither_size);

    stream_state.min_code_size = input_buffer.next[0];
    consume(1);

    if (settings.info_only) {
        out_printf(" Image: %d by %d, origin at %d,%d \n", image_descriptor.width,
                   image_descriptor.height, image_descriptor.left, image_descriptor.top);
    }
    begin_image_rows();
    lzw_init(stream_state.min_code_size);

    read_sub_blocks([](uint8_t* data, uint8_t length) {
        if (settings.info_only) return;
        if (!rows_dropped()) decode_sub_block(data, static_cast<uint16_t>(8 * length));
    });
    end_lzw_image();
}

void decode_stream() {
    int32_t start = time_of_day_seconds();
    stream_cut = false;
    open_input_buffer();

    // Header and global colour table: a file too short for them is used as far
    // as it goes, the missing bytes read as zero, and nothing after is parsed.
    uint8_t screen[SCREEN_DESCRIPTOR_BYTES];
    bool whole = take_header_bytes(stream_state.signature, SIGNATURE_BYTES);
    whole = take_header_bytes(screen, SCREEN_DESCRIPTOR_BYTES) && whole;
    set_screen_descriptor(ScreenDescriptor{.width = little_endian(screen),
                                           .height = little_endian(screen + 2),
                                           .packed = screen[4],
                                           .background = screen[5],
                                           .aspect = screen[6]});
    if (screen_descriptor.packed & HAS_COLOR_TABLE) {
        const uint16_t count = table_entries(screen_descriptor.packed);
        const uint16_t table_bytes = static_cast<uint16_t>(3 * count);
        const uint16_t present = unconsumed() < table_bytes ? unconsumed() : table_bytes;
        set_global_map(count, input_buffer.next, present);
        consume(present);
        whole = present == table_bytes && whole;
    } else {
        set_global_map(0, nullptr, 0);
    }
    if (!whole) stream_cut = true;

    if (settings.info_only) {
        print_screen_report();
    } else if (settings.use_interlace) {
        set_screen_mode(MODE_480_LINES);
        if (screen_info.lines == 0) set_screen_mode(MODE_400_LINES);
    } else {
        set_screen_mode(MODE_240_LINES);
    }

    while (!stream_cut && have_bytes(1)) {
        uint8_t introducer = input_buffer.next[0];
        if (introducer == TRAILER) break;
        consume(1);
        if (introducer == IMAGE_SEPARATOR) {
            read_image();
        } else if (introducer == EXTENSION_INTRODUCER) {
            read_extension();
        } else {
            break;
        }
    }
    end_image_rows();

    int32_t end = time_of_day_seconds();
    stream_state.decode_seconds =
        static_cast<int32_t>(static_cast<uint32_t>(end) - static_cast<uint32_t>(start));
    close_picture_file();
}

void set_min_code_size(uint8_t size) {
    stream_state.min_code_size = size;
}

void reset_stream_state() {
    stream_state = StreamState{};
}

}  // namespace plax

// A recording of the screen as an animated GIF, written while the machine
// runs. Frames come with the time from which each is shown; a frame is encoded
// as it comes, with only the rectangle that changed since the frame before
// and, where that makes it smaller, the pixels that stayed the same left
// transparent, and written once the next one says how long it stays. The file
// is written as NAME.part and renamed when complete, and a signal handler can
// complete it in the middle of the run: every frame is written whole before
// the next begins, so the part file holds whole frames up to a known length;
// completing it writes the latest frame, already encoded, and the trailer
// there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "z100/frame_change.h"
#include "z100/pace.h"
#include "z100/video.h"

struct GifFileType;

namespace z100 {

// Frames closer together than this (in hundredths of a second) are merged into
// the later one, shown from the earlier one's time: players slow shorter
// delays down.
constexpr int SHORTEST_DELAY = 2;
constexpr int LONGEST_DELAY = 65535;  // the delay field's 16 bits; longer ones are split
// The frames' eight colours, then the index of transparent pixels, in a
// colour table of sixteen.
constexpr uint8_t TRANSPARENT_INDEX = PLANE_MIXES;
constexpr int COLOUR_TABLE_SIZE = 16;
static_assert(TRANSPARENT_INDEX < COLOUR_TABLE_SIZE, "room for the transparent index");
// Recordings that can be open at once (and completed by a signal).
constexpr int MOST_RECORDINGS = 4;
// z100-recording-001.gif to -999.gif.
constexpr int MOST_NUMBERED_RECORDINGS = 999;

// NAME.part for NAME.gif (any case), else NAME.part appended.
std::string part_path(const std::string& path);

class GifRecording {
  public:
    GifRecording() = default;
    ~GifRecording();  // an unfinished recording is abandoned
    GifRecording(const GifRecording&) = delete;
    GifRecording& operator=(const GifRecording&) = delete;

    // Starts a recording to `path`: creates the part file, emptied if it is
    // there; false with a reason when it cannot.
    bool open(const std::string& path, std::string& error);
    // The same under the first name z100-recording-NNN.gif in `directory` that
    // is not taken, neither it nor its part file; the name in `path`.
    bool open_numbered(const std::string& directory, std::string& path, std::string& error);
    bool is_open() const { return slot_ >= 0; }

    // The screen as shown from `time` on; times never go back. The first
    // frame sets the recording's size and colours; a later frame of another
    // size is cut or filled with its first colour to fit, one of other colours
    // (another monitor) comes whole with its own. False once writing has
    // failed (the reason comes with finish()).
    bool add(const Frame& frame, Nanoseconds time);

    // The last frame shown until `end`, the trailer, and the file renamed.
    // False with a reason when a write failed, or when there was no frame at
    // all (then nothing is left behind).
    bool finish(Nanoseconds end, std::string& error);
    // Removes the part file: nothing is left behind.
    void abandon();

    const std::string& path() const { return path_; }
    uint32_t frames_written() const { return frames_written_; }
    uint64_t bytes_written() const { return file_size_; }

  private:
    bool start_file(const Frame& first);
    // Encodes pending_ (what changed since written_) with no delay yet, ready
    // for the signal handler.
    void prepare_pending();
    // Gives it its delay and writes it.
    bool write_pending(int64_t until_cs);
    void encode_region(const Frame& frame, const Region& region, bool transparent, int delay);
    bool flush();
    void fail(const std::string& why);
    void close_encoder();
    void release();  // gives the signal slot back

    int slot_ = -1;
    std::string path_;
    Palette palette_{};  // the colours of the file's global table
    GifFileType* gif_ = nullptr;
    std::vector<uint8_t> out_;  // encoded bytes not yet in the file
    size_t header_bytes_ = 0;   // of them the header, while it is not in the file
    size_t delay_at_ = 0;       // where the pending frame's delay goes in them
    uint64_t file_size_ = 0;
    bool started_ = false;
    bool failed_ = false;
    std::string failure_;

    Frame written_;  // the screen as the frames in the file leave it
    Frame pending_;  // the latest frame, written once the next one comes
    int64_t pending_cs_ = 0;
    bool has_pending_ = false;
    uint32_t frames_written_ = 0;

    static int write_out(GifFileType* gif, const uint8_t* bytes, int length);
};

// Completes every open recording: the trailer after its last whole frame, and
// its final name; a recording with no frame yet is removed. Async-signal-safe,
// for the handlers of the signals that end the process. Afterwards the
// recordings are closed: finish() then fails, and nothing else is written.
void complete_recordings_now();

}  // namespace z100

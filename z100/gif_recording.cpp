#include "z100/gif_recording.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "z100/frame_change.h"

namespace z100 {

namespace {

constexpr int64_t NANOSECONDS_PER_HUNDREDTH = 10'000'000;
constexpr char NUMBERED_PREFIX[] = "z100-recording-";

int64_t hundredths(Nanoseconds time) {
    return time.count() / NANOSECONDS_PER_HUNDREDTH;
}

// ---- What a signal handler may touch ------------------------------------------
//
// One slot per open recording, written by the recording and read by
// complete_recordings_now(), which may interrupt it anywhere: the slot's state
// and the length of the file's whole frames are lock-free atomics, and the
// names and descriptor are in place before the state says they are.

enum SlotState : int {
    SLOT_FREE = 0,
    SLOT_OPEN = 1,       // the part file exists; no whole frame is in it yet
    SLOT_WRITTEN = 2,    // `complete` bytes of it are the header and whole frames
    SLOT_COMPLETED = 3,  // completed and closed by complete_recordings_now()
    SLOT_CREATING = 4,   // the names are in place; the part file may already exist
};

struct SignalSlot {
    std::atomic<int> state{SLOT_FREE};
    std::atomic<int64_t> complete{0};
    // The latest frame, encoded, still waiting for its delay (with the header
    // before it while nothing is in the file): written as the last one when a
    // signal completes the file.
    std::atomic<const uint8_t*> tail{nullptr};
    std::atomic<int64_t> tail_size{0};
    int fd = -1;
    char part[PATH_MAX] = {};
    char final_name[PATH_MAX] = {};
};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<int64_t>::is_always_lock_free &&
                  std::atomic<const uint8_t*>::is_always_lock_free,
              "the signal handler reads these");

SignalSlot signal_slots[MOST_RECORDINGS];

int claim_slot() {
    for (int i = 0; i < MOST_RECORDINGS; ++i) {
        if (signal_slots[i].state.load() == SLOT_FREE) return i;
    }
    return -1;
}

bool copy_name(char (&to)[PATH_MAX], const std::string& from) {
    if (from.size() >= sizeof to) return false;
    std::memcpy(to, from.c_str(), from.size() + 1);
    return true;
}

// Async-signal-safe; errno tells why when it fails.
bool write_all(int fd, const uint8_t* bytes, size_t length) {
    while (length > 0) {
        ssize_t n = write(fd, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool ends_with_gif(const std::string& path) {
    if (path.size() < 4) return false;
    std::string end = path.substr(path.size() - 4);
    for (char& c : end) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return end == ".gif";
}

bool exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// A colour table of the palette, then the transparent index and unused
// entries, black; null when giflib has no memory for it.
ColorMapObject* colour_table(const Palette& palette) {
    GifColorType colours[COLOUR_TABLE_SIZE] = {};
    for (size_t i = 0; i < palette.size(); ++i)
        colours[i] = GifColorType{palette[i][0], palette[i][1], palette[i][2]};
    return GifMakeMapObject(COLOUR_TABLE_SIZE, colours);
}

}  // namespace

std::string part_path(const std::string& path) {
    if (ends_with_gif(path)) return path.substr(0, path.size() - 4) + ".part";
    return path + ".part";
}

// ---- Opening --------------------------------------------------------------------

GifRecording::~GifRecording() {
    if (is_open()) abandon();
}

bool GifRecording::open(const std::string& path, std::string& error) {
    if (is_open()) abandon();
    int slot = claim_slot();
    if (slot < 0) {
        error = "too many recordings at once";
        return false;
    }
    SignalSlot& s = signal_slots[slot];
    std::string part = part_path(path);
    if (!copy_name(s.part, part) || !copy_name(s.final_name, path)) {
        error = std::strerror(ENAMETOOLONG);
        return false;
    }
    // A signal from here on finds the part file to remove, even one created
    // an instant before it came.
    s.state.store(SLOT_CREATING);
    // Never through a symbolic link planted under the part file's name.
    int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = std::strerror(errno);
        s.state.store(SLOT_FREE);
        return false;
    }
    s.fd = fd;
    s.complete.store(0);
    s.tail_size.store(0);
    s.state.store(SLOT_OPEN);

    slot_ = slot;
    path_ = path;
    out_.clear();
    header_bytes_ = 0;
    file_size_ = 0;
    started_ = failed_ = has_pending_ = false;
    failure_.clear();
    frames_written_ = 0;
    return true;
}

bool GifRecording::open_numbered(const std::string& directory, std::string& path,
                                 std::string& error) {
    std::string folder = directory.empty() || directory == "." ? "" : directory + "/";
    for (int number = 1; number <= MOST_NUMBERED_RECORDINGS; ++number) {
        char name[64];
        std::snprintf(name, sizeof name, "%s%03d.gif", NUMBERED_PREFIX, number);
        std::string candidate = folder + name;
        if (exists(candidate) || exists(part_path(candidate))) continue;
        if (!open(candidate, error)) return false;
        path = candidate;
        return true;
    }
    error = "every numbered name is taken";
    return false;
}

// ---- Frames ---------------------------------------------------------------------

int GifRecording::write_out(GifFileType* gif, const uint8_t* bytes, int length) {
    auto* self = static_cast<GifRecording*>(gif->UserData);
    self->out_.insert(self->out_.end(), bytes, bytes + length);
    return length;
}

void GifRecording::fail(const std::string& why) {
    if (failed_) return;
    failed_ = true;
    failure_ = why;
}

bool GifRecording::start_file(const Frame& first) {
    int error = 0;
    gif_ = EGifOpen(this, write_out, &error);
    if (gif_ == nullptr) {
        fail(GifErrorString(error));
        return false;
    }
    EGifSetGifVersion(gif_, true);
    palette_ = first.palette;
    ColorMapObject* map = colour_table(palette_);
    bool written =
        map != nullptr && EGifPutScreenDesc(gif_, first.width, first.height, 8, 0, map) == GIF_OK;
    GifFreeMapObject(map);
    if (!written) {
        fail(GifErrorString(gif_->Error));
        return false;
    }
    header_bytes_ = out_.size();  // written with the first frame
    started_ = true;
    return true;
}

void GifRecording::encode_region(const Frame& frame, const Region& region, bool transparent,
                                 int delay) {
    if (failed_) return;
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;  // each frame is drawn over the ones before
    control.UserInputFlag = false;
    control.DelayTime = delay;
    control.TransparentColor = transparent ? TRANSPARENT_INDEX : NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    size_t length = EGifGCBToExtension(&control, extension);
    // Another monitor's colours come with the frame.
    ColorMapObject* own = frame.palette == palette_ ? nullptr : colour_table(frame.palette);
    bool ok = EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) ==
                  GIF_OK &&
              EGifPutImageDesc(gif_, region.left, region.top, region.width, region.height, false,
                               own) == GIF_OK;
    GifFreeMapObject(own);
    std::vector<GifPixelType> line(region.width);
    for (uint16_t y = region.top; ok && y < region.top + region.height; ++y) {
        const size_t start = static_cast<size_t>(y) * frame.width + region.left;
        const uint8_t* now = frame.pixels.data() + start;
        const uint8_t* before = written_.pixels.data() + start;
        for (uint16_t x = 0; x < region.width; ++x) {
            // Plane mixes are below PLANE_MIXES; anything else would be a fault.
            uint8_t mix = now[x] < PLANE_MIXES ? now[x] : 0;
            line[x] = transparent && now[x] == before[x] ? TRANSPARENT_INDEX : mix;
        }
        ok = EGifPutLine(gif_, line.data(), region.width) == GIF_OK;
    }
    // giflib keeps the image's own table until the next image, which drops it
    // without freeing it when it has none: freed here, the image being whole.
    if (gif_->Image.ColorMap != nullptr) {
        GifFreeMapObject(gif_->Image.ColorMap);
        gif_->Image.ColorMap = nullptr;
    }
    if (!ok) fail(GifErrorString(gif_->Error));
}

bool GifRecording::flush() {
    if (failed_) return false;
    SignalSlot& s = signal_slots[slot_];
    if (s.state.load() == SLOT_COMPLETED) {
        fail("the recording was completed already");
        return false;
    }
    s.tail_size.store(0);
    if (!write_all(s.fd, out_.data(), out_.size())) {
        fail(std::strerror(errno));
        return false;
    }
    file_size_ += out_.size();
    out_.clear();
    header_bytes_ = 0;
    s.complete.store(static_cast<int64_t>(file_size_));
    s.state.store(SLOT_WRITTEN);
    return true;
}

void GifRecording::prepare_pending() {
    SignalSlot& s = signal_slots[slot_];
    s.tail_size.store(0);        // out_ changes: the handler must not read it meanwhile
    out_.resize(header_bytes_);  // only a header not yet in the file stays
    const size_t start = out_.size();
    // The delay field of the frame's graphic control extension, written as 0
    // until the next frame says how long this one stays: 21h F9h 04h, the
    // packed byte, then the delay.
    delay_at_ = start + 4;

    if (frames_written_ == 0) {
        // The whole screen: there is nothing beneath it.
        encode_region(pending_, Region{0, 0, pending_.width, pending_.height}, false, 0);
    } else {
        Region region = changed_region(written_, pending_);
        if (region.empty()) {
            // The screen came back to what the file shows: one unseen pixel
            // carries the delay.
            encode_region(pending_, Region{0, 0, 1, 1}, true, 0);
        } else if (written_.palette != pending_.palette) {
            encode_region(pending_, region, false, 0);
        } else {
            // The smaller of the two ways to write the changed rectangle.
            encode_region(pending_, region, false, 0);
            std::vector<uint8_t> opaque(out_.begin() + static_cast<std::ptrdiff_t>(start),
                                        out_.end());
            out_.resize(start);
            encode_region(pending_, region, true, 0);
            if (opaque.size() <= out_.size() - start) {
                out_.resize(start);
                out_.insert(out_.end(), opaque.begin(), opaque.end());
            }
        }
    }
    if (failed_) return;
    s.tail.store(out_.data());
    s.tail_size.store(static_cast<int64_t>(out_.size()));
}

bool GifRecording::write_pending(int64_t until_cs) {
    int64_t delay = until_cs - pending_cs_;
    if (delay < 0) delay = 0;
    int first_delay = static_cast<int>(delay < LONGEST_DELAY ? delay : LONGEST_DELAY);
    delay -= first_delay;

    signal_slots[slot_].tail_size.store(0);
    if (failed_ || delay_at_ + 1 >= out_.size()) {
        fail("the frame could not be encoded");
        return false;
    }
    out_[delay_at_] = static_cast<uint8_t>(first_delay & 0xFF);
    out_[delay_at_ + 1] = static_cast<uint8_t>(first_delay >> 8);
    written_ = pending_;
    // A delay beyond the field's 16 bits goes on in further unseen pixels.
    while (delay > 0 && !failed_) {
        int part = static_cast<int>(delay < LONGEST_DELAY ? delay : LONGEST_DELAY);
        encode_region(pending_, Region{0, 0, 1, 1}, true, part);
        delay -= part;
    }
    if (!flush()) return false;
    ++frames_written_;
    return true;
}

bool GifRecording::add(const Frame& frame, Nanoseconds time) {
    if (!is_open() || failed_) return false;
    if (frame.height == 0 || frame.width == 0) return true;  // nothing is shown
    int64_t at = hundredths(time);
    if (!started_) {
        if (!start_file(frame)) return false;
        pending_ = frame;
        pending_cs_ = at;
        has_pending_ = true;
        prepare_pending();
        return !failed_;
    }

    // Every frame as large as the first.
    const Frame* fitted = &frame;
    Frame resized;
    if (frame.width != pending_.width || frame.height != pending_.height) {
        resized.width = pending_.width;
        resized.height = pending_.height;
        resized.palette = frame.palette;
        resized.pixels.assign(pending_.pixels.size(), 0);
        uint16_t width = std::min(frame.width, resized.width);
        uint16_t height = std::min(frame.height, resized.height);
        for (uint16_t y = 0; y < height; ++y)
            std::memcpy(&resized.pixels[static_cast<size_t>(y) * resized.width],
                        &frame.pixels[static_cast<size_t>(y) * frame.width], width);
        fitted = &resized;
    }

    // Still the same screen: the frame shown goes on.
    if (has_pending_ && fitted->pixels == pending_.pixels && fitted->palette == pending_.palette)
        return true;
    if (has_pending_ && at - pending_cs_ < SHORTEST_DELAY) {
        pending_ = *fitted;  // merged: the later screen, from the earlier time
    } else {
        if (has_pending_ && !write_pending(at)) return false;
        pending_ = *fitted;
        pending_cs_ = at;
        has_pending_ = true;
    }
    prepare_pending();
    return !failed_;
}

// ---- Ending -----------------------------------------------------------------------

void GifRecording::close_encoder() {
    if (gif_ == nullptr) return;
    int error = 0;
    EGifCloseFile(gif_, &error);  // its trailer goes into out_
    gif_ = nullptr;
}

bool GifRecording::finish(Nanoseconds end, std::string& error) {
    if (!is_open()) {
        error = "no recording is open";
        return false;
    }
    if (signal_slots[slot_].state.load() == SLOT_COMPLETED) {
        close_encoder();
        release();
        error = "already completed";
        return false;
    }
    if (!started_) {
        abandon();
        error = "no frame was shown";
        return false;
    }
    if (has_pending_) write_pending(hundredths(end));
    close_encoder();
    SignalSlot& s = signal_slots[slot_];
    // From here on a signal would write the trailer again over this one.
    if (flush()) s.complete.store(static_cast<int64_t>(file_size_) - 1);
    if (!failed_ && std::rename(s.part, s.final_name) != 0) fail(std::strerror(errno));
    if (failed_) {
        error = failure_;
        abandon();
        return false;
    }
    // Taken back from the signal handler before the file is closed.
    int state = s.state.exchange(SLOT_COMPLETED);
    if (state != SLOT_COMPLETED) close(s.fd);
    release();
    return true;
}

void GifRecording::abandon() {
    if (!is_open()) return;
    SignalSlot& s = signal_slots[slot_];
    // The part file goes before the slot is taken back: a signal in between
    // would otherwise leave it behind.
    unlink(s.part);
    int state = s.state.exchange(SLOT_COMPLETED);  // before out_ changes
    close_encoder();
    if (state != SLOT_COMPLETED) close(s.fd);
    release();
}

void GifRecording::release() {
    SignalSlot& s = signal_slots[slot_];
    s.fd = -1;
    s.state.store(SLOT_FREE);
    slot_ = -1;
    out_.clear();
}

void complete_recordings_now() {
    static const uint8_t TRAILER = ';';
    for (SignalSlot& s : signal_slots) {
        int state = s.state.load();
        if (state == SLOT_CREATING) {
            // Between creating the part file and taking its descriptor.
            if (s.state.exchange(SLOT_COMPLETED) == SLOT_CREATING) unlink(s.part);
            continue;
        }
        if (state != SLOT_OPEN && state != SLOT_WRITTEN) continue;
        state = s.state.exchange(SLOT_COMPLETED);
        off_t end = state == SLOT_WRITTEN ? static_cast<off_t>(s.complete.load()) : 0;
        const uint8_t* tail = s.tail.load();
        int64_t tail_size = s.tail_size.load();
        if (state == SLOT_OPEN && tail_size == 0) {
            // Nothing was shown yet: no file.
            close(s.fd);
            unlink(s.part);
            continue;
        }
        // The whole frames, the latest one, the trailer; whatever a write in
        // progress left beyond them cut off.
        off_t length = end + static_cast<off_t>(tail_size) + 1;
        if (lseek(s.fd, end, SEEK_SET) == end &&
            write_all(s.fd, tail, static_cast<size_t>(tail_size)) && write_all(s.fd, &TRAILER, 1) &&
            ftruncate(s.fd, length) == 0) {
            rename(s.part, s.final_name);
        }
        close(s.fd);
    }
}

}  // namespace z100

#include "platform/platform.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

// AddressSanitizer builds poison the far heap's unused bytes.
#if defined(__SANITIZE_ADDRESS__)
#define PLAX_HEAP_POISONED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLAX_HEAP_POISONED 1
#endif
#endif
#ifndef PLAX_HEAP_POISONED
#define PLAX_HEAP_POISONED 0
#endif
#if PLAX_HEAP_POISONED
#include <sanitizer/asan_interface.h>
#endif

namespace plax {

namespace {

// The machine used when the host binds none: enough for PLAX to run to its end.
class BuiltinHardware final : public Hardware {
  public:
    void console_put_char(uint8_t) override {}
    bool console_poll_char(uint8_t*) override { return false; }
    uint8_t console_get_char() override { return 0x1B; }
    void port_out(uint8_t, uint8_t) override {}
    uint8_t port_in(uint8_t port) override {
        if (port != 0xE0) return 0;
        status_ ^= 0x10;
        return status_;
    }
    void plane_write(uint16_t, uint16_t, uint8_t) override {}
    void plane_write_line(uint16_t, uint16_t, const uint8_t*, uint16_t) override {}
    void standard_output(const char* data, size_t length) override {
        fwrite(data, 1, length, stdout);
    }
    void flush_output() override { fflush(stdout); }

  private:
    uint8_t status_ = 0;
};

BuiltinHardware builtin_hardware;
Hardware* hardware = &builtin_hardware;

}  // namespace

void bind_hardware(Hardware* bound) {
    hardware = bound ? bound : &builtin_hardware;
}
Hardware& bound_hardware() {
    return *hardware;
}

void console_put_char(uint8_t ch) {
    hardware->console_put_char(ch);
}
bool console_poll_char() {
    uint8_t ch;
    return hardware->console_poll_char(&ch);
}
uint8_t console_get_char() {
    return hardware->console_get_char();
}
void port_out(uint8_t port, uint8_t value) {
    hardware->port_out(port, value);
}
uint8_t port_in(uint8_t port) {
    return hardware->port_in(port);
}
void plane_write(uint16_t segment, uint16_t offset, uint8_t value) {
    hardware->plane_write(segment, offset, value);
}

void plane_write_line(uint16_t segment, uint16_t offset, const uint8_t* bytes, uint16_t count) {
    hardware->plane_write_line(segment, offset, bytes, count);
}

void out_write(const char* data, size_t length) {
    hardware->standard_output(data, length);
}

void out_printf(const char* format, ...) {
    char small[512];
    va_list args;
    va_start(args, format);
    // The first vsnprintf uses up args, so a second pass over the same arguments needs its own
    // copy.
    va_list again;
    va_copy(again, args);
    int length = vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (length < 0) {
        va_end(again);
        return;
    }
    // The length leaves out the closing zero: 511 characters fit in the buffer, while 512 take the
    // second pass with 513 bytes.
    if (static_cast<size_t>(length) < sizeof small) {
        out_write(small, static_cast<size_t>(length));
    } else {
        std::vector<char> large(static_cast<size_t>(length) + 1);
        vsnprintf(large.data(), large.size(), format, again);
        out_write(large.data(), static_cast<size_t>(length));
    }
    va_end(again);
}

void out_puts(const char* text) {
    size_t length = 0;
    while (text[length] != '\0') ++length;
    out_write(text, length);
    out_write("\n", 1);
}

void out_flush() {
    hardware->flush_output();
}

void exit_program(int code) {
    // Thrown rather than exiting, so destructors run on the way up to whoever catches it.
    throw ProgramExit{code};
}

// ---- Far heap ---------------------------------------------------------------

namespace {

// Blocks are carved one after another out of chunks taken from the host once
// and kept for later runs: the rows a picture takes one by one lie side by
// side, in the order they are reached, in memory already touched. In
// AddressSanitizer builds the bytes between and after the blocks, and every
// block once the heap is reset, are poisoned, as freed and guarded memory
// would be.

constexpr uint32_t BLOCK_ALIGNMENT = 16;
constexpr uint32_t BLOCK_GUARD_BYTES = PLAX_HEAP_POISONED ? 32 : 0;
// A chunk holds the rest of the budget, up to this much; more chunks follow
// when it is used up.
constexpr uint32_t LARGEST_CHUNK_BYTES = 16u << 20;

void poison(void* bytes, size_t length) {
#if PLAX_HEAP_POISONED
    __asan_poison_memory_region(bytes, length);
#else
    (void)bytes;
    (void)length;
#endif
}
void unpoison(void* bytes, size_t length) {
#if PLAX_HEAP_POISONED
    __asan_unpoison_memory_region(bytes, length);
#else
    (void)bytes;
    (void)length;
#endif
}

struct HeapChunk {
    uint8_t* bytes;
    uint32_t size;
};

struct Heap {
    uint32_t budget = DEFAULT_HEAP_BYTES;
    uint32_t used = 0;  // the bytes asked for, as the budget counts them
    // Never destroyed: the chunks outlive every run, to the process's end.
    std::vector<HeapChunk>& chunks = *new std::vector<HeapChunk>;
    size_t chunk = 0;  // the chunk blocks are carved from: free to chunk_end
    uint8_t* free = nullptr;
    uint8_t* chunk_end = nullptr;
};
Heap heap;

// The bytes a block of `bytes` takes in its chunk.
uint32_t block_span(uint32_t bytes) {
    const uint32_t aligned =
        (std::max<uint32_t>(bytes, 1) + BLOCK_ALIGNMENT - 1) & ~(BLOCK_ALIGNMENT - 1);
    return aligned + BLOCK_GUARD_BYTES;
}

// Blocks are carved from the next chunk that has room for span bytes, a new
// one when none has; false when the host has no memory for it.
[[gnu::noinline]] bool next_chunk(uint32_t span) {
    const size_t current = heap.chunk;
    if (heap.free != nullptr) ++heap.chunk;
    while (heap.chunk < heap.chunks.size() && heap.chunks[heap.chunk].size < span) ++heap.chunk;
    if (heap.chunk == heap.chunks.size()) {
        // Room for the rest of the budget in blocks of rows, within reason.
        const uint64_t rest = uint64_t{heap.budget - heap.used} * 9 / 8 + span;
        const uint64_t wanted =
            std::max<uint64_t>(span, std::min<uint64_t>(rest, LARGEST_CHUNK_BYTES));
        const auto size =
            static_cast<uint32_t>((wanted + BLOCK_ALIGNMENT - 1) & ~uint64_t{BLOCK_ALIGNMENT - 1});
        auto* bytes = static_cast<uint8_t*>(std::aligned_alloc(BLOCK_ALIGNMENT, size));
        if (bytes == nullptr) {
            heap.chunk = current;  // still carving where free is
            return false;
        }
        poison(bytes, size);
        heap.chunks.push_back({bytes, size});
    }
    heap.free = heap.chunks[heap.chunk].bytes;
    heap.chunk_end = heap.free + heap.chunks[heap.chunk].size;
    return true;
}

}  // namespace

void* far_alloc(uint32_t bytes) {
    if (bytes > heap.budget - heap.used) return nullptr;
    if (bytes > UINT32_MAX - 2 * BLOCK_ALIGNMENT - BLOCK_GUARD_BYTES) return nullptr;
    const uint32_t span = block_span(bytes);
    if (span > size_t(heap.chunk_end - heap.free) && !next_chunk(span)) return nullptr;
    uint8_t* block = heap.free;
    heap.free += span;
    heap.used += bytes;
    unpoison(block, bytes);
    return block;
}

void set_heap_budget(uint32_t bytes) {
    heap.budget = bytes;
}
uint32_t heap_budget() {
    return heap.budget;
}
uint32_t heap_used() {
    return heap.used;
}

void reset_heap() {
    // The chunks stay for the next run, their blocks given up.
    for (const HeapChunk& chunk : heap.chunks) poison(chunk.bytes, chunk.size);
    heap.used = 0;
    heap.chunk = 0;
    heap.free = heap.chunks.empty() ? nullptr : heap.chunks[0].bytes;
    heap.chunk_end = heap.chunks.empty() ? nullptr : heap.free + heap.chunks[0].size;
}

// ---- Files ------------------------------------------------------------------

namespace {

class PosixFileSystem final : public FileSystem {
  public:
    int open_read(const char* name) override {
        int fd = ::open(name, O_RDONLY | O_CLOEXEC);
        if (fd < 0) return -1;
        struct stat info;
        // Opening a directory for reading succeeds, so it has to be refused here.
        if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    int create_scratch(const char* name) override {
        // O_NOFOLLOW: a planted symbolic link is refused, never followed. A
        // leftover file is reused only when it is a plain file of one link,
        // and only when no other run holds it: each run locks its own, so a
        // second run in the same directory never empties the first one's rows.
        int fd = ::open(name, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return -1;
        struct stat info;
        // The order matters: the file is emptied last, once it has passed the checks and the lock
        // is held. fchmod is there because open's mode applies only to a file it creates.
        if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1 ||
            info.st_uid != geteuid() || flock(fd, LOCK_EX | LOCK_NB) != 0 ||
            fchmod(fd, 0600) != 0 || ftruncate(fd, 0) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    int32_t read(int handle, void* buffer, uint32_t length) override {
        uint32_t done = 0;
        while (done < length) {
            ssize_t got = ::read(handle, static_cast<char*>(buffer) + done, length - done);
            if (got < 0 && errno == EINTR) continue;
            // Bytes already read are reported before an error is; -1 means that none were.
            if (got < 0) return done > 0 ? static_cast<int32_t>(done) : -1;
            if (got == 0) break;
            done += static_cast<uint32_t>(got);
        }
        return static_cast<int32_t>(done);
    }
    int32_t write(int handle, const void* buffer, uint32_t length) override {
        uint32_t done = 0;
        while (done < length) {
            ssize_t put = ::write(handle, static_cast<const char*>(buffer) + done, length - done);
            if (put < 0 && errno == EINTR) continue;
            // A partial count is returned as in read: if 1024 of 4096 bytes go out before the disk
            // fills, the result is 1024, so callers must compare it with length.
            if (put <= 0) return done > 0 ? static_cast<int32_t>(done) : -1;
            done += static_cast<uint32_t>(put);
        }
        return static_cast<int32_t>(done);
    }
    int32_t seek(int handle, int32_t offset) override {
        if (offset < 0) return -1;
        off_t at = ::lseek(handle, offset, SEEK_SET);
        return at < 0 ? -1 : static_cast<int32_t>(at);
    }
    int close(int handle) override { return ::close(handle); }
    int remove(const char* name) override { return ::unlink(name); }
};

PosixFileSystem posix;
FileSystem* files = &posix;

}  // namespace

void bind_file_system(FileSystem* bound) {
    files = bound ? bound : &posix;
}
FileSystem& file_system() {
    return *files;
}
FileSystem& posix_file_system() {
    return posix;
}

int32_t time_of_day_seconds() {
    // Counts from the Unix epoch, not from midnight.
    return static_cast<int32_t>(std::time(nullptr));
}

}  // namespace plax

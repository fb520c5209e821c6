/*
 * Keeps names and open handles in two maps that share the file objects. Opening or creating a file
 * ties a handle to its object, and reads, writes and seeks then go through the handle's own
 * position, not the name. Removing a name therefore leaves the bytes to the handles still open on
 * them, and they go with the last one closed.
 */
#include "tests/support/memory_file_system.h"

#include <algorithm>
#include <cstring>

namespace test_support {

// Makes a new object even for a known name, so handles already open keep reading the old bytes.
void MemoryFileSystem::add_file(const std::string& name, std::vector<uint8_t> bytes) {
    auto file = std::make_shared<File>();
    file->bytes = std::move(bytes);
    files_[name] = std::move(file);
}

// The pointer leads to the stored bytes themselves, so it shows later writes; it must not be used
// after the file is gone.
const std::vector<uint8_t>* MemoryFileSystem::contents(const std::string& name) const {
    auto found = files_.find(name);
    return found == files_.end() ? nullptr : &found->second->bytes;
}

int MemoryFileSystem::add_handle(std::shared_ptr<File> file, bool writable) {
    int handle = next_handle_++;
    handles_[handle] = Handle{std::move(file), 0, writable};
    return handle;
}

// The pointer stays good until that handle is closed, as map entries do not move.
MemoryFileSystem::Handle* MemoryFileSystem::find(int handle) {
    auto found = handles_.find(handle);
    return found == handles_.end() ? nullptr : &found->second;
}

int MemoryFileSystem::open_read(const char* name) {
    auto found = files_.find(name);
    if (found == files_.end()) return -1;
    return add_handle(found->second, false);
}

int MemoryFileSystem::create_scratch(const char* name) {
    if (fail_create) return -1;
    // A file of that name is truncated and reused, as a plain file on disk is,
    // unless a run has it open as its own scratch file.
    std::shared_ptr<File>& file = files_[name];
    // The lookup has already entered a new name with a null pointer, so null means that no such
    // file existed.
    if (file) {
        for (const auto& [number, open] : handles_)
            if (open.writable && open.file == file) return -1;
        file->bytes.clear();
    } else {
        file = std::make_shared<File>();
    }
    return add_handle(file, true);
}

int32_t MemoryFileSystem::read(int handle, void* buffer, uint32_t length) {
    Handle* open = find(handle);
    if (open == nullptr) return -1;
    const std::vector<uint8_t>& bytes = open->file->bytes;
    if (open->position >= bytes.size()) return 0;
    // With 10 bytes, position 8 and length 4, the count is 2. The check above keeps the
    // subtraction from wrapping.
    uint32_t count = std::min<uint32_t>(length, uint32_t(bytes.size() - open->position));
    count = std::min<uint32_t>(count, INT32_MAX);
    std::memcpy(buffer, bytes.data() + open->position, count);
    open->position += count;
    return static_cast<int32_t>(count);
}

int32_t MemoryFileSystem::write(int handle, const void* buffer, uint32_t length) {
    Handle* open = find(handle);
    if (open == nullptr || !open->writable) return -1;
    if (length == 0) return 0;
    // Like a write under a file size limit: what fits, then nothing.
    if (open->position >= file_size_limit) return -1;
    // With a limit of 100 and position 90, a write of 20 stores 10 and the next one returns -1.
    uint32_t count = std::min<uint32_t>(length, file_size_limit - open->position);
    count = std::min<uint32_t>(count, INT32_MAX);
    std::vector<uint8_t>& bytes = open->file->bytes;
    size_t end = size_t(open->position) + count;
    if (bytes.size() < end) bytes.resize(end, 0);  // a gap reads back as zeros
    std::memcpy(bytes.data() + open->position, buffer, count);
    open->position += count;
    return static_cast<int32_t>(count);
}

int32_t MemoryFileSystem::seek(int handle, int32_t offset) {
    Handle* open = find(handle);
    if (open == nullptr || offset < 0) return -1;
    // A position past the end is accepted; the file grows only when something is written there.
    open->position = static_cast<uint32_t>(offset);
    return offset;
}

int MemoryFileSystem::close(int handle) {
    return handles_.erase(handle) == 1 ? 0 : -1;
}

int MemoryFileSystem::remove(const char* name) {
    return files_.erase(name) == 1 ? 0 : -1;
}

}  // namespace test_support

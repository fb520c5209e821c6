// Files in memory for whole PLAX runs without touching the disk: the picture
// is handed in, and raster.tmp behaves as a file on disk would (seeks past
// the end, gaps read back as zeros, short reads at the end, a file removed
// while open keeps its bytes until closed). Faults can be switched on: the
// spill file cannot be created, or the file system has room for only so
// many bytes per file, as under a file size limit.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace test_support {

class MemoryFileSystem final : public plax::FileSystem {
  public:
    static constexpr uint32_t NO_LIMIT = UINT32_MAX;

    // A file that the run may read (it opens files for reading only).
    void add_file(const std::string& name, std::vector<uint8_t> bytes);
    bool exists(const std::string& name) const { return files_.count(name) != 0; }
    const std::vector<uint8_t>* contents(const std::string& name) const;
    size_t open_handles() const { return handles_.size(); }

    bool fail_create = false;
    uint32_t file_size_limit = NO_LIMIT;  // writes stop at this offset

    int open_read(const char* name) override;
    int create_scratch(const char* name) override;
    int32_t read(int handle, void* buffer, uint32_t length) override;
    int32_t write(int handle, const void* buffer, uint32_t length) override;
    int32_t seek(int handle, int32_t offset) override;
    int close(int handle) override;
    int remove(const char* name) override;

  private:
    struct File {
        std::vector<uint8_t> bytes;
    };
    struct Handle {
        std::shared_ptr<File> file;
        uint32_t position = 0;
        bool writable = false;
    };
    int add_handle(std::shared_ptr<File> file, bool writable);
    Handle* find(int handle);

    std::map<std::string, std::shared_ptr<File>> files_;
    std::map<int, Handle> handles_;
    int next_handle_ = 5;  // after the standard handles, as MS-DOS gives them
};

}  // namespace test_support

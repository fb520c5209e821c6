// A layer over PLAX's file system that passes every operation on to the one
// below; a layer overrides only what it changes (the picture's folder, the
// spill file's folder, the tracking of the spill file for the signals).
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace host {

class FileSystemLayer : public plax::FileSystem {
  public:
    explicit FileSystemLayer(plax::FileSystem& inner) : inner_(inner) {}
    FileSystemLayer(const FileSystemLayer&) = delete;
    FileSystemLayer& operator=(const FileSystemLayer&) = delete;

    int open_read(const char* name) override { return inner_.open_read(name); }
    int create_scratch(const char* name) override { return inner_.create_scratch(name); }
    int32_t read(int handle, void* buffer, uint32_t length) override {
        return inner_.read(handle, buffer, length);
    }
    int32_t write(int handle, const void* buffer, uint32_t length) override {
        return inner_.write(handle, buffer, length);
    }
    int32_t seek(int handle, int32_t offset) override { return inner_.seek(handle, offset); }
    int close(int handle) override { return inner_.close(handle); }
    int remove(const char* name) override { return inner_.remove(name); }

  protected:
    plax::FileSystem& inner_;
};

}  // namespace host

// A plax::Hardware for unit tests: records port writes, keeps the three video
// planes as 64 KiB arrays, plays a script of keys and collects standard output.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace test_support {

class PlaneRecorder : public plax::Hardware {
  public:
    static constexpr uint8_t UNTOUCHED = 0xC3;  // what the planes hold before any write
    static constexpr uint8_t ESCAPE = 0x1B;

    struct PortWrite {
        uint8_t port, value;
        size_t plane_writes_before;  // how many plane bytes were written before it
    };

    PlaneRecorder() : planes(3, std::vector<uint8_t>(65536, UNTOUCHED)) {
        plax::bind_hardware(this);
    }
    ~PlaneRecorder() override { plax::bind_hardware(nullptr); }
    PlaneRecorder(const PlaneRecorder&) = delete;
    PlaneRecorder& operator=(const PlaneRecorder&) = delete;

    void clear_planes() {
        for (auto& plane : planes) plane.assign(65536, UNTOUCHED);
    }
    // Plane 0 green (E000h), 1 red (D000h), 2 blue (C000h).
    uint8_t plane_byte(int plane, uint16_t offset) const { return planes[plane][offset]; }

    void console_put_char(uint8_t) override {}
    bool console_poll_char(uint8_t*) override { return false; }
    // The scripted keys, then Escape for ever, so that a key loop always ends.
    uint8_t console_get_char() override {
        reads_with_unflushed_output += unflushed_ > 0;
        ++key_reads;
        if (keys.empty()) return ESCAPE;
        uint8_t key = keys.front();
        keys.pop_front();
        return key;
    }
    void port_out(uint8_t port, uint8_t value) override {
        port_writes.push_back({port, value, plane_writes});
    }
    uint8_t port_in(uint8_t) override { return 0; }
    void plane_write(uint16_t segment, uint16_t offset, uint8_t value) override {
        ++plane_writes;
        switch (segment) {
            case plax::GREEN_PLANE_SEGMENT:
                planes[0][offset] = value;
                break;
            case plax::RED_PLANE_SEGMENT:
                planes[1][offset] = value;
                break;
            case plax::BLUE_PLANE_SEGMENT:
                planes[2][offset] = value;
                break;
            default:
                ++stray_plane_writes;
                break;
        }
    }
    void standard_output(const char* data, size_t length) override {
        output.append(data, length);
        output_plane_writes.insert(output_plane_writes.end(), length, plane_writes);
        unflushed_ += length;
    }
    void flush_output() override { unflushed_ = 0; }

    std::vector<std::vector<uint8_t>> planes;
    std::vector<PortWrite> port_writes;
    size_t plane_writes = 0;
    size_t stray_plane_writes = 0;  // to a segment that is not a plane
    std::deque<uint8_t> keys;
    size_t key_reads = 0;
    size_t reads_with_unflushed_output = 0;
    std::string output;
    std::vector<size_t> output_plane_writes;  // per output byte: plane writes before it

  private:
    size_t unflushed_ = 0;
};

}  // namespace test_support

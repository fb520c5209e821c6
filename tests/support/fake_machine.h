// The one fake of the machine binding (plax::Hardware) for tests, benchmarks
// and fuzz targets. It binds itself while it lives. Scripted: the keys (then
// one key for ever, Escape unless told), the reads of status port E0h (then a
// rise every other read, so that the waits for the retrace end), and an answer
// to the console's configuration query. Recorded: the three video planes,
// port writes, standard output, what was sent to the console. A quiet machine
// records only the counts: it holds no planes, and kept across runs (see
// start_over) it allocates nothing, so that a fuzz target stays fast.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace test_support {

class FakeMachine : public plax::Hardware {
  public:
    static constexpr uint8_t UNTOUCHED = 0xC3;  // what the planes hold before any write
    static constexpr uint8_t ESCAPE = 0x1B;
    static constexpr uint8_t STATUS_PORT = 0xE0;
    static constexpr uint16_t LINE_BYTES = 128;  // of one screen line in a plane

    struct PortWrite {
        uint8_t port, value;
        size_t plane_writes_before;  // how many plane bytes were written before it
    };

    FakeMachine() : planes(3, std::vector<uint8_t>(65536, UNTOUCHED)) { plax::bind_hardware(this); }
    struct Quiet {};
    explicit FakeMachine(Quiet) : keep_port_writes(false), keep_output(false), quiet_(true) {
        plax::bind_hardware(this);
    }
    ~FakeMachine() override {
        if (&plax::bound_hardware() == this) plax::bind_hardware(nullptr);
    }
    FakeMachine(const FakeMachine&) = delete;
    FakeMachine& operator=(const FakeMachine&) = delete;

    // A new run on a machine kept across runs: no keys or status reads
    // scripted, the counts zero, the query's answer kept; no buffer is freed.
    void start_over() {
        keys.clear();
        status.clear();
        answers_.clear();
        forever = ESCAPE;
        port_operations = plane_writes = line_writes = stray_plane_writes = 0;
        key_reads = reads_with_unflushed_output = 0;
        query_ = 0;
        status_toggle_ = 0;
        unflushed_ = 0;
    }

    void clear_planes() {
        for (auto& plane : planes) plane.assign(65536, UNTOUCHED);
        green_lines.clear();
    }
    // Plane 0 green (E000h), 1 red (D000h), 2 blue (C000h).
    uint8_t plane_byte(int plane, uint16_t offset) const { return planes[plane][offset]; }

    void console_put_char(uint8_t ch) override {
        if (!quiet_) sent += static_cast<char>(ch);
        query_ = ((query_ << 8) | ch) & 0xFFFFFF;
        if (query_ == 0x1B6930 && !query_answer.empty()) {  // ESC i 0
            for (char c : "\x1biE" + query_answer) answers_.push_back(static_cast<uint8_t>(c));
        }
    }
    bool console_poll_char(uint8_t*) override { return false; }
    // An answer to a query, else the scripted keys, then `forever`.
    uint8_t console_get_char() override {
        reads_with_unflushed_output += unflushed_ > 0;
        ++key_reads;
        std::deque<uint8_t>& from = answers_.empty() ? keys : answers_;
        if (from.empty()) return forever;
        uint8_t key = from.front();
        from.pop_front();
        return key;
    }
    void port_out(uint8_t port, uint8_t value) override {
        ++port_operations;
        if (keep_port_writes) port_writes.push_back({port, value, plane_writes});
    }
    uint8_t port_in(uint8_t port) override {
        ++port_operations;
        if (port != STATUS_PORT) return 0;
        if (status.empty()) return status_toggle_ ^= 0x10;
        uint8_t value = status.front();
        status.pop_front();
        return value;
    }
    void plane_write(uint16_t segment, uint16_t offset, uint8_t value) override {
        store_bytes(segment, offset, &value, 1);
    }
    void plane_write_line(uint16_t segment, uint16_t offset, const uint8_t* bytes,
                          uint16_t count) override {
        ++line_writes;
        store_bytes(segment, offset, bytes, count);
    }
    void standard_output(const char* data, size_t length) override {
        unflushed_ += length;
        if (!keep_output) return;
        output.append(data, length);
        output_plane_writes.insert(output_plane_writes.end(), length, plane_writes);
    }
    void flush_output() override { unflushed_ = 0; }

    // The script.
    std::deque<uint8_t> keys;
    uint8_t forever = ESCAPE;
    std::deque<uint8_t> status;  // E0h reads before the steady toggling
    // Display digit and class letter sent after ESC i E when the console is
    // asked ESC i 0; empty: the console does not answer.
    std::string query_answer;
    // Off for long runs (benchmarks) that would only pile them up.
    bool keep_port_writes = true;
    bool keep_output = true;

    // What was done.
    std::vector<std::vector<uint8_t>> planes;
    std::vector<PortWrite> port_writes;
    size_t port_operations = 0;     // reads and writes
    size_t plane_writes = 0;        // bytes, those of plane_write_line too
    size_t line_writes = 0;         // calls of plane_write_line
    size_t stray_plane_writes = 0;  // to a segment that is not a plane
    // The screen lines in the order they were drawn: one entry per run of
    // writes to the same line of the green plane.
    std::vector<uint16_t> green_lines;
    size_t key_reads = 0;
    size_t reads_with_unflushed_output = 0;
    std::string sent;  // to the console
    std::string output;
    std::vector<size_t> output_plane_writes;  // per output byte: plane writes before it

  private:
    // As count stores one after another from offset on.
    void store_bytes(uint16_t segment, uint16_t offset, const uint8_t* bytes, uint16_t count) {
        plane_writes += count;
        const int plane = segment == plax::GREEN_PLANE_SEGMENT  ? 0
                          : segment == plax::RED_PLANE_SEGMENT  ? 1
                          : segment == plax::BLUE_PLANE_SEGMENT ? 2
                                                                : -1;
        if (plane < 0) {
            stray_plane_writes += count;
            return;
        }
        if (quiet_) return;
        // The offset wraps at 16 bits, as one store after another would.
        uint8_t* to = planes[plane].data();
        for (uint32_t i = 0; i < count;) {
            const auto at = static_cast<uint16_t>(offset + i);
            const uint32_t run = std::min<uint32_t>(count - i, 65536u - at);
            std::memcpy(to + at, bytes + i, run);
            i += run;
        }
        if (plane != 0) return;
        for (uint32_t i = 0; i < count;) {
            const auto at = static_cast<uint16_t>(offset + i);
            const auto line = static_cast<uint16_t>(at / LINE_BYTES);
            if (green_lines.empty() || green_lines.back() != line) green_lines.push_back(line);
            i += LINE_BYTES - at % LINE_BYTES;
        }
    }

    bool quiet_ = false;
    std::deque<uint8_t> answers_;
    uint32_t query_ = 0;
    uint8_t status_toggle_ = 0;
    size_t unflushed_ = 0;
};

}  // namespace test_support

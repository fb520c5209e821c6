// In-process PLAX runs for the tests: a machine that records standard output
// and answers the console's query, and a file system that injects faults.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/run.h"
#include "platform/platform.h"

namespace test_support {

// Records what PLAX prints. The console answers the configuration query
// (ESC i 0) as a colour display that allows every mode; every key after that
// is Escape, so the viewing loop ends at once. Ports and planes do nothing.
class RecordingHardware : public plax::Hardware {
  public:
    void console_put_char(uint8_t ch) override {
        sent_ = ((sent_ << 8) | ch) & 0xFFFFFF;
        if (sent_ == 0x1B6930) reply_ += "\x1BiE2C";
    }
    bool console_poll_char(uint8_t*) override { return false; }
    uint8_t console_get_char() override {
        if (replied_ < reply_.size()) return static_cast<uint8_t>(reply_[replied_++]);
        return 0x1B;
    }
    void port_out(uint8_t, uint8_t) override {}
    uint8_t port_in(uint8_t port) override {
        if (port == 0xE0) status_ ^= 0x10;
        return port == 0xE0 ? status_ : 0;
    }
    void plane_write(uint16_t, uint16_t, uint8_t) override {}
    void standard_output(const char* data, size_t length) override { out.append(data, length); }

    std::string out;

  private:
    uint8_t status_ = 0;
    uint32_t sent_ = 0;
    std::string reply_;
    size_t replied_ = 0;
};

// The host's files, with faults switched on by the test.
class FaultFileSystem : public plax::FileSystem {
  public:
    int open_read(const char* name) override {
        int handle = base().open_read(name);
        note("open " + std::string(name), handle);
        return handle;
    }
    int create_scratch(const char* name) override {
        ++creates;
        int handle = fail_create ? -1 : base().create_scratch(name);
        note("create " + std::string(name), handle);
        return handle;
    }
    int32_t read(int handle, void* buffer, uint32_t length) override {
        ++reads;
        if (fail_reads) return -1;
        if (poison_reads) std::memset(buffer, poison, length);
        int32_t got = base().read(handle, buffer, length);
        if (short_reads && got > 0) --got;
        return got;
    }
    int32_t write(int handle, const void* buffer, uint32_t length) override {
        ++writes;
        if (fail_writes) return -1;
        if (short_writes && length > 0) return base().write(handle, buffer, length - 1);
        return base().write(handle, buffer, length);
    }
    int32_t seek(int handle, int32_t offset) override {
        seeks.push_back(offset);
        return base().seek(handle, offset);
    }
    int close(int handle) override {
        events.push_back("close " + names[handle]);
        names.erase(handle);
        return base().close(handle);
    }
    int remove(const char* name) override {
        removed.push_back(name);
        events.push_back("remove " + std::string(name));
        return base().remove(name);
    }
    // Names of the files opened or created and not closed yet.
    std::vector<std::string> still_open() const {
        std::vector<std::string> open;
        for (const auto& [handle, name] : names) open.push_back(name);
        return open;
    }

    bool fail_create = false;
    bool fail_reads = false;
    bool short_reads = false;   // every read delivers one byte less than it got
    bool poison_reads = false;  // fills the whole request with `poison` first
    uint8_t poison = 0;
    bool fail_writes = false;
    bool short_writes = false;
    int creates = 0, reads = 0, writes = 0;
    std::vector<int32_t> seeks;
    std::vector<std::string> removed;
    // "open NAME", "create NAME", "close NAME", "remove NAME", in order
    // ("failed" follows a refused open or create).
    std::vector<std::string> events;

  private:
    void note(const std::string& event, int handle) {
        events.push_back(handle < 0 ? event + " failed" : event);
        if (handle >= 0) names[handle] = event.substr(event.find(' ') + 1);
    }
    std::map<int, std::string> names;
    static plax::FileSystem& base() { return plax::posix_file_system(); }
};

// Binds a recording machine (and optionally a file system) for a test's life
// and starts from program-start state with the default heap budget.
class PlaxSession {
  public:
    explicit PlaxSession(plax::FileSystem* files = nullptr) {
        plax::bind_hardware(&hardware);
        plax::bind_file_system(files);
        plax::set_heap_budget(plax::DEFAULT_HEAP_BYTES);
        plax::reset_program_state();
    }
    ~PlaxSession() {
        plax::reset_program_state();
        plax::set_heap_budget(plax::DEFAULT_HEAP_BYTES);
        plax::bind_file_system(nullptr);
        plax::bind_hardware(nullptr);
    }
    PlaxSession(const PlaxSession&) = delete;
    PlaxSession& operator=(const PlaxSession&) = delete;

    // run_plax with "plax" in front of the arguments; returns the exit code.
    int run(const std::vector<std::string>& arguments) {
        std::vector<std::string> words = {"plax"};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        hardware.out.clear();
        return plax::run_plax(static_cast<int>(words.size()), argv.data());
    }
    const std::string& out() const { return hardware.out; }

    RecordingHardware hardware;
};

// The exit code of a call that ends the run through plax::exit_program, or -1.
template <typename Call>
int exit_code_of(Call call) {
    try {
        call();
    } catch (const plax::ProgramExit& exit) {
        return exit.code;
    }
    return -1;
}

}  // namespace test_support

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
#include "tests/support/fake_machine.h"

namespace test_support {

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
        hardware.query_answer = "2C";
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
        hardware.output.clear();
        return plax::run_plax(static_cast<int>(words.size()), argv.data());
    }
    const std::string& out() const { return hardware.output; }

    // A colour display that allows every mode; every key is Escape, so the
    // viewing loop ends at once.
    FakeMachine hardware;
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

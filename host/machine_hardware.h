// PLAX's platform operations carried out by the emulated Z-100: the one place
// that knows both. Usable in-process, so tests and fuzzers can run whole PLAX
// runs on a machine in memory.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "z100/machine.h"

namespace host {

class MachineHardware final : public plax::Hardware {
  public:
    // Standard output goes to `out` and through the machine's terminal.
    explicit MachineHardware(z100::Machine& machine, std::FILE* out = stdout)
        : machine_(machine), out_(out) {}
    // Standard output is collected in *captured instead.
    MachineHardware(z100::Machine& machine, std::string* captured)
        : machine_(machine), captured_(captured) {}

    void console_put_char(uint8_t ch) override { machine_.console_put_char(ch); }
    bool console_poll_char(uint8_t* ch) override;
    uint8_t console_get_char() override { return machine_.console_get_char(); }
    void port_out(uint8_t port, uint8_t value) override { machine_.port_out(port, value); }
    uint8_t port_in(uint8_t port) override { return machine_.port_in(port); }
    void plane_write(uint16_t segment, uint16_t offset, uint8_t value) override {
        machine_.plane_write(segment, offset, value);
    }
    void plane_write_line(uint16_t segment, uint16_t offset, const uint8_t* bytes,
                          uint16_t count) override {
        machine_.plane_write_line(segment, offset, bytes, count);
    }
    void standard_output(const char* data, size_t length) override;
    void flush_output() override;

  private:
    z100::Machine& machine_;
    std::FILE* out_ = nullptr;
    std::string* captured_ = nullptr;
};

// One PLAX run on `machine` with this command line (without the program's
// name): program-start state, the far heap as large as the machine's memory,
// the platform bound to the machine for the run and unbound after it. Returns
// PLAX's exit code. Standard output goes to `out`, or into *captured.
int run_on_machine(z100::Machine& machine, const std::vector<std::string>& arguments,
                   std::FILE* out = stdout);
int run_on_machine(z100::Machine& machine, const std::vector<std::string>& arguments,
                   std::string* captured);

}  // namespace host

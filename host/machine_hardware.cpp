/*
 * Carries PLAX's platform calls over to the emulated machine and runs PLAX on it. Both
 * run_on_machine overloads build an adapter for their kind of output and share run, which makes an
 * argv, binds the adapter and calls PLAX. Runs must not be nested, since the end of the inner one
 * would leave the outer one unbound.
 */
#include "host/machine_hardware.h"

#include "app/run.h"

namespace host {

// Leaves *ch untouched when no key is waiting.
bool MachineHardware::console_poll_char(uint8_t* ch) {
    std::optional<uint8_t> key = machine_.console_poll_char();
    if (key) *ch = *key;
    return key.has_value();
}

void MachineHardware::standard_output(const char* data, size_t length) {
    if (captured_) {
        captured_->append(data, length);
    } else if (out_) {
        std::fwrite(data, 1, length, out_);
    }
    // The machine gets the text in every case, even when it is captured or there is no output
    // file.
    machine_.standard_output(data, length);
}

void MachineHardware::flush_output() {
    if (out_) std::fflush(out_);
}

namespace {

// Binds the platform and sizes the heap for one run; puts both back however
// the run ends.
class Binding {
  public:
    // The initializer saves the old budget before the body replaces it.
    Binding(plax::Hardware& hardware, uint32_t memory_bytes) : budget_(plax::heap_budget()) {
        plax::bind_hardware(&hardware);
        plax::set_heap_budget(memory_bytes);
    }
    ~Binding() {
        plax::bind_hardware(nullptr);
        plax::set_heap_budget(budget_);
    }
    Binding(const Binding&) = delete;
    Binding& operator=(const Binding&) = delete;

  private:
    uint32_t budget_;
};

int run(z100::Machine& machine, MachineHardware& hardware,
        const std::vector<std::string>& arguments) {
    std::vector<std::string> words;
    words.reserve(arguments.size() + 1);
    words.push_back("PLAX");
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The words are complete by now; adding one later could move the strings and leave these
    // pointers dangling. For cat /M, argc is 3 and argv holds PLAX, cat, /M and a null pointer.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    Binding binding(hardware, machine.config().memory_bytes);
    return plax::run_plax(static_cast<int>(words.size()), argv.data());
}

}  // namespace

int run_on_machine(z100::Machine& machine, const std::vector<std::string>& arguments,
                   std::FILE* out) {
    MachineHardware hardware(machine, out);
    return run(machine, hardware, arguments);
}

int run_on_machine(z100::Machine& machine, const std::vector<std::string>& arguments,
                   std::string* captured) {
    MachineHardware hardware(machine, captured);
    return run(machine, hardware, arguments);
}

}  // namespace host

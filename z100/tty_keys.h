// Keys typed on the host's terminal, read one at a time without echo. The
// terminal is put into raw mode while an object of this class lives and is
// restored however the process ends: normally, through exit(), or by a signal.
#pragma once

#include "z100/keyboard.h"

namespace z100 {

class TerminalKeys final : public KeySource {
  public:
    // True when standard input is a terminal.
    static bool available();

    TerminalKeys();
    ~TerminalKeys() override;
    TerminalKeys(const TerminalKeys&) = delete;
    TerminalKeys& operator=(const TerminalKeys&) = delete;

    std::optional<uint8_t> typed_key() override;
    // Escape from the end of input on, so the program can always finish.
    uint8_t wait_key() override;

  private:
    bool ended_ = false;
};

}  // namespace z100

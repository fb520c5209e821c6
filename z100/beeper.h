// The Z-100's beeper through SDL's sound: a short square tone for each bell.
#pragma once

#include <cstdint>

namespace z100 {

class Beeper {
  public:
    Beeper() = default;
    ~Beeper();
    Beeper(const Beeper&) = delete;
    Beeper& operator=(const Beeper&) = delete;

    // Sounds the tone unless the last one is still playing. The sound device
    // is opened at the first bell only, so a run that never rings never
    // touches the sound system; without a device it stays silent.
    void beep();

  private:
    uint32_t device_ = 0;
    bool tried_ = false;
};

}  // namespace z100

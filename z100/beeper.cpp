/*
 * Queues a square wave of 16-bit mono samples on an SDL device that the first call opens and later
 * calls reuse. A failed opening leaves device_ at 0 and, with tried_ already set, is not attempted
 * again.
 */
#include "z100/beeper.h"

#include <SDL.h>

#include <vector>

#include "z100/quiet_stderr.h"

namespace z100 {

namespace {

// A short tone, like the Z-100's beeper.
constexpr int BEEP_RATE = 22050;
constexpr int BEEP_HERTZ = 880;
constexpr int BEEP_SAMPLES = BEEP_RATE / 8;
constexpr int16_t BEEP_LEVEL = 2500;

}  // namespace

Beeper::~Beeper() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    if (tried_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void Beeper::beep() {
    if (!tried_) {
        tried_ = true;
        QuietStderr quiet;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
            SDL_AudioSpec wanted{};
            wanted.freq = BEEP_RATE;
            wanted.format = AUDIO_S16SYS;
            wanted.channels = 1;
            wanted.samples = 512;
            device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
            // SDL opens devices paused; queued sound would otherwise never drain.
            if (device_ != 0) SDL_PauseAudioDevice(device_, 0);
        }
    }
    if (device_ == 0 || SDL_GetQueuedAudioSize(device_) != 0) return;
    std::vector<int16_t> tone(BEEP_SAMPLES);
    // Integer division gives 25, then 12, so the level flips every 12 samples.
    constexpr int HALF_PERIOD = BEEP_RATE / BEEP_HERTZ / 2;
    for (int i = 0; i < BEEP_SAMPLES; ++i) {
        tone[static_cast<size_t>(i)] = (i / HALF_PERIOD) % 2 == 0 ? BEEP_LEVEL : -BEEP_LEVEL;
    }
    SDL_QueueAudio(device_, tone.data(), static_cast<Uint32>(tone.size() * sizeof(int16_t)));
}

}  // namespace z100

// Silences stderr for a scope. The libraries SDL tries in turn say on stderr,
// at length, why each one did not work (no sound card, no Wayland
// compositor); what matters comes back through SDL_GetError, so while one is
// tried they speak to nobody.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace z100 {

class QuietStderr {
  public:
    QuietStderr() {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && nowhere >= 0) dup2(nowhere, STDERR_FILENO);
        if (nowhere >= 0) ::close(nowhere);
    }
    ~QuietStderr() {
        if (saved_ < 0) return;
        dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

  private:
    int saved_ = -1;
};

}  // namespace z100

// Window::open: loads the window module beside the program (or where an
// install puts it) the first time a window is to open, and asks it for one.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "z100/window.h"

namespace z100 {

namespace {

using OpenWindow = Window* (*)(Machine&, const WindowOptions&, std::string&);

// The folder of the running program, with its slash; empty when unknown.
std::string program_folder() {
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return {};
    std::string program(path, static_cast<size_t>(length));
    return program.substr(0, program.rfind('/') + 1);
}

// The module's entry point; null with a reason when it cannot be loaded. The
// module stays loaded for the rest of the process, as SDL's own libraries do.
OpenWindow load_module(std::string& error) {
    static OpenWindow open_window = nullptr;
    static std::string why;
    static bool tried = false;
    if (!tried) {
        tried = true;
        const std::string folder = program_folder();
        // Beside the program in the build tree; in lib/plax/ beside bin/ once
        // installed.
        for (const std::string& candidate :
             {folder + Z100_WINDOW_MODULE, folder + "../" + Z100_WINDOW_MODULE_INSTALLED}) {
            void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (module == nullptr) {
                if (why.empty()) why = dlerror();
                continue;
            }
            open_window = reinterpret_cast<OpenWindow>(dlsym(module, OPEN_WINDOW_SYMBOL));
            if (open_window == nullptr) why = dlerror();
            break;
        }
        if (open_window == nullptr) why = "the window module cannot be loaded: " + why;
    }
    if (open_window == nullptr) error = why;
    return open_window;
}

}  // namespace

bool display_named() {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

std::unique_ptr<Window> Window::open(Machine& machine, const WindowOptions& options,
                                     std::string& error) {
    OpenWindow open_window = load_module(error);
    if (open_window == nullptr) return nullptr;
    return std::unique_ptr<Window>(open_window(machine, options, error));
}

}  // namespace z100

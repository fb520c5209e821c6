#include "host/display_probe.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {

const char* variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// 0 when something listens at the Unix socket `path` (abstract: a name in
// Linux's abstract namespace), else the errno of the connection.
int connect_error(const std::string& path, bool abstract) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    size_t offset = abstract ? 1 : 0;
    if (path.size() + offset >= sizeof address.sun_path) return ENAMETOOLONG;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    socklen_t length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
    int error = connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 ? 0 : errno;
    close(fd);
    return error;
}

// For a local X display (":N", "unix:N", with or without ".S"): what its
// socket says; empty when the display is not local or a server listens.
std::string local_x_server_problem(const std::string& display) {
    size_t colon = display.rfind(':');
    if (colon == std::string::npos) return "";
    std::string host = display.substr(0, colon);
    if (!host.empty() && host != "unix") return "";
    std::string number = display.substr(colon + 1);
    number = number.substr(0, number.find('.'));
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return "";
    std::string path = "/tmp/.X11-unix/X" + number;
    if (connect_error(path, true) == 0) return "";
    int error = connect_error(path, false);
    if (error == 0) return "";
    return "no X server listens at " + path + ": " + std::strerror(error);
}

}  // namespace

std::string why_no_display(const std::string& reason) {
    if (const char* display = variable("DISPLAY")) {
        std::string problem = local_x_server_problem(display);
        // SDL goes on to a driver that shows nothing when X fails, and then
        // names that one.
        if (problem.empty() && reason.find("shows nothing") != std::string::npos)
            problem = "SDL could not connect to it";
        return std::string("cannot open $DISPLAY=") + display + " (" +
               (problem.empty() ? reason : problem) + ")";
    }
    for (const char* name : {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
        if (const char* value = variable(name))
            return std::string("cannot open $") + name + "=" + value + " (" + reason + ")";
    return "$DISPLAY and $WAYLAND_DISPLAY are not set";
}

}  // namespace host

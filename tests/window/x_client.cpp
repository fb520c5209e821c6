/*
 * Drives another program's window over a separate Xlib connection: it searches the window tree for
 * a title, copies pixels out and sends made-up key and close events. The window number that
 * find_window returns is what the other calls take. That window can vanish between any two
 * requests, so results are checked at each step and failure comes back as zero or an empty image.
 * The error handler that makes this possible belongs to the whole process and is shared by all
 * clients through a count.
 */
#include "tests/window/x_client.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace window_test {

namespace {

int clients = 0;  // the error handler is the process's: set while any client lives
XErrorHandler previous_handler = nullptr;

// The request that met the error has already failed to its caller (a zero
// status, a null image), which is all the tests need to know.
int ignore_error(Display*, XErrorEvent*) {
    return 0;
}

// A window manager's frame holds the program's window one or two levels down.
constexpr int DEEPEST_FRAME = 3;

}  // namespace

XClient::XClient() {
    // Only the first client saves the old handler. A second one would save ignore_error instead,
    // and the original would be lost.
    if (clients++ == 0) previous_handler = XSetErrorHandler(ignore_error);
    display_ = XOpenDisplay(nullptr);
}

XClient::~XClient() {
    // Closing the connection can still deliver errors from earlier requests, so the ignoring
    // handler is put back only afterwards.
    if (display_ != nullptr) XCloseDisplay(display_);
    if (--clients == 0) XSetErrorHandler(previous_handler);
}

// Needs an open connection, so connected() has to be checked first.
unsigned long XClient::find_window(const std::string& title) {
    return find_below(DefaultRootWindow(display_), title, 0);
}

// Searches depth first and stops at the first match. The root's children are looked at with depth
// 0 and the search goes down to depth 3, so windows up to four levels below the root are found.
unsigned long XClient::find_below(unsigned long parent, const std::string& title, int depth) {
    Window root, up, *children = nullptr;
    unsigned count = 0;
    unsigned long found = 0;
    // Fails when `parent` has gone meanwhile: nothing below it then.
    if (!XQueryTree(display_, parent, &root, &up, &children, &count)) return 0;
    Atom name_atom = XInternAtom(display_, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    for (unsigned i = 0; i < count && found == 0; ++i) {
        XWindowAttributes attributes;
        // An unmapped window is skipped with everything under it, as nothing inside it can be
        // viewable.
        if (!XGetWindowAttributes(display_, children[i], &attributes) ||
            attributes.map_state != IsViewable)
            continue;
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* value = nullptr;
        // The length is counted in 32-bit units, so up to 4096 bytes of title are read. Xlib adds
        // a zero byte after the data, which lets it be compared as a C string.
        if (XGetWindowProperty(display_, children[i], name_atom, 0, 1024, False, utf8, &type,
                               &format, &items, &after, &value) == Success &&
            value != nullptr) {
            if (title == reinterpret_cast<const char*>(value)) found = children[i];
            XFree(value);
        }
        if (found == 0 && depth < DEEPEST_FRAME) found = find_below(children[i], title, depth + 1);
    }
    if (children != nullptr) XFree(children);
    return found;
}

std::pair<unsigned, unsigned> XClient::size(unsigned long window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window, &attributes)) return {0, 0};
    return {static_cast<unsigned>(attributes.width), static_cast<unsigned>(attributes.height)};
}

Image XClient::capture(unsigned long window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window, &attributes)) return {};
    // The window may have gone or shrunk since its size was read; the request then fails and gives
    // a null image.
    XImage* image = XGetImage(display_, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) return {};
    Image result;
    result.width = static_cast<unsigned>(attributes.width);
    result.height = static_cast<unsigned>(attributes.height);
    result.rgb.reserve(static_cast<size_t>(result.width) * result.height * 3);
    for (int y = 0; y < attributes.height; ++y) {
        for (int x = 0; x < attributes.width; ++x) {
            // With those masks a pixel of 0x123456 becomes the bytes 0x12, 0x34 and 0x56.
            unsigned long pixel = XGetPixel(image, x, y);
            // The server's 24-bit TrueColor: red, green, blue from the top byte down.
            result.rgb.push_back(static_cast<uint8_t>((pixel & image->red_mask) >> 16));
            result.rgb.push_back(static_cast<uint8_t>((pixel & image->green_mask) >> 8));
            result.rgb.push_back(static_cast<uint8_t>(pixel & image->blue_mask));
        }
    }
    XDestroyImage(image);
    return result;
}

void XClient::type(unsigned long window, const char* key, bool alt) {
    XKeyEvent event{};
    event.display = display_;
    event.window = window;
    event.root = DefaultRootWindow(display_);
    event.subwindow = None;
    event.time = CurrentTime;
    event.x = event.y = event.x_root = event.y_root = 1;
    event.same_screen = True;
    // One event is filled in again for each send; only the type, key code and modifier state
    // change.
    auto send = [&](int type, KeyCode code, unsigned state) {
        event.type = type;
        event.keycode = code;
        event.state = state;
        XSendEvent(display_, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask,
                   reinterpret_cast<XEvent*>(&event));
    };
    KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(key));
    KeyCode alt_code = XKeysymToKeycode(display_, XK_Alt_L);
    unsigned state = alt ? Mod1Mask : 0;
    // The state in a key event is the one just before it, so Alt's own press carries no modifier
    // but its release carries Mod1Mask.
    if (alt) send(KeyPress, alt_code, 0);
    send(KeyPress, code, state);
    send(KeyRelease, code, state);
    if (alt) send(KeyRelease, alt_code, state);
    // Xlib only buffers the events; without a flush they could wait there until a later request.
    XFlush(display_);
}

void XClient::ask_to_close(unsigned long window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the message goes to the client that created the window, which
    // decides for itself whether to close.
    XSendEvent(display_, window, False, NoEventMask, &event);
    XFlush(display_);
}

}  // namespace window_test

#include "tests/window/x_client.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace window_test {

XClient::XClient() : display_(XOpenDisplay(nullptr)) {}

XClient::~XClient() {
    if (display_ != nullptr) XCloseDisplay(display_);
}

unsigned long XClient::find_window(const std::string& title) {
    Window root = DefaultRootWindow(display_), parent, *children = nullptr;
    unsigned count = 0;
    unsigned long found = 0;
    if (!XQueryTree(display_, root, &root, &parent, &children, &count)) return 0;
    Atom name_atom = XInternAtom(display_, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    for (unsigned i = 0; i < count && found == 0; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display_, children[i], &attributes) ||
            attributes.map_state != IsViewable)
            continue;
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* value = nullptr;
        if (XGetWindowProperty(display_, children[i], name_atom, 0, 1024, False, utf8, &type,
                               &format, &items, &after, &value) == Success &&
            value != nullptr) {
            if (title == reinterpret_cast<const char*>(value)) found = children[i];
            XFree(value);
        }
    }
    if (children != nullptr) XFree(children);
    return found;
}

Image XClient::capture(unsigned long window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window, &attributes)) return {};
    XImage* image = XGetImage(display_, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) return {};
    Image result;
    result.width = static_cast<unsigned>(attributes.width);
    result.height = static_cast<unsigned>(attributes.height);
    result.rgb.reserve(static_cast<size_t>(result.width) * result.height * 3);
    for (int y = 0; y < attributes.height; ++y) {
        for (int x = 0; x < attributes.width; ++x) {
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

void XClient::type(unsigned long window, const char* key) {
    XKeyEvent event{};
    event.display = display_;
    event.window = window;
    event.root = DefaultRootWindow(display_);
    event.subwindow = None;
    event.time = CurrentTime;
    event.x = event.y = event.x_root = event.y_root = 1;
    event.same_screen = True;
    event.keycode = XKeysymToKeycode(display_, XStringToKeysym(key));
    event.state = 0;
    event.type = KeyPress;
    XSendEvent(display_, window, True, KeyPressMask, reinterpret_cast<XEvent*>(&event));
    event.type = KeyRelease;
    XSendEvent(display_, window, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&event));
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
    XSendEvent(display_, window, False, NoEventMask, &event);
    XFlush(display_);
}

}  // namespace window_test

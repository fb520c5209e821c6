/*
 * Finds another program's window by walking the tree below the root, and hands back an id that the
 * other methods take to measure, capture, type into, close or drop on that window. Requests that
 * wait for a reply turn a vanished window into an empty result, while key and close events are
 * sent without waiting for an answer. Xlib errors go to one process-wide handler, shared and
 * counted by the living clients. A drop is a two-way exchange, in which the client also serves the
 * dragged data while it waits for the window's messages. Check connected() before calling the
 * methods that take a window or a title, since they use the display without testing it.
 */
#include "tests/support/x_client.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <chrono>
#include <thread>

namespace xvfb_support {

namespace {

// The count and the saved handler have no lock, so clients are to be made and destroyed on one
// thread.
int clients = 0;  // the error handler is the process's: set while any client lives
XErrorHandler previous_handler = nullptr;

// The request that met the error has already failed to its caller (a zero
// status, a null image), which is all the tests need to know.
int ignore_error(Display*, XErrorEvent*) {
    // Xlib ignores this value; returning at all is what lets the process go on.
    return 0;
}

// A window manager's frame holds the program's window one or two levels down.
constexpr int DEEPEST_FRAME = 3;

}  // namespace

XClient::XClient() {
    // Only the first client saves the old handler. A second one saving again would store
    // ignore_error itself, and the original could no longer be restored. The count rises even when
    // the connection below fails, matching the destructor, which lowers it in either case.
    if (clients++ == 0) previous_handler = XSetErrorHandler(ignore_error);
    display_ = XOpenDisplay(nullptr);
}

XClient::~XClient() {
    // Closing comes before the handler is restored, because XCloseDisplay syncs with the server
    // and can still deliver errors from the last requests.
    if (display_ != nullptr) XCloseDisplay(display_);
    if (--clients == 0) XSetErrorHandler(previous_handler);
}

unsigned long XClient::find_window(const std::string& title) {
    return find_below(DefaultRootWindow(display_), title, 0);
}

// Depth first: a window's own title is compared before its children are searched, and the first
// match ends the walk. The root's children are examined at depth 0 and the recursion stops after
// depth 3, so four levels below the root are seen.
unsigned long XClient::find_below(unsigned long parent, const std::string& title, int depth) {
    Window root, up, *children = nullptr;
    unsigned count = 0;
    unsigned long found = 0;
    // Fails when `parent` has gone meanwhile: nothing below it then.
    if (!XQueryTree(display_, parent, &root, &up, &children, &count)) return 0;
    // False makes the server create a missing atom, so the name can be used even if no window has
    // set it yet.
    Atom name_atom = XInternAtom(display_, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    for (unsigned i = 0; i < count && found == 0; ++i) {
        XWindowAttributes attributes;
        // A viewable window has only mapped ancestors, so skipping an unviewable one with its
        // whole subtree loses no match. A child destroyed since the query is skipped here too.
        if (!XGetWindowAttributes(display_, children[i], &attributes) ||
            attributes.map_state != IsViewable)
            continue;
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* value = nullptr;
        // The length counts 32-bit units, so up to 4096 bytes of title are read. Xlib adds a zero
        // byte after the data, which is why the value can be compared as a C string.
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
    // The window may vanish or change between the two requests. XGetImage then gives null instead
    // of ending the process, because the error handler swallows the error.
    XImage* image = XGetImage(display_, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) return {};
    Image result;
    result.width = static_cast<unsigned>(attributes.width);
    result.height = static_cast<unsigned>(attributes.height);
    // Three bytes a pixel: 640 x 400 takes 768000. The cast makes the product size_t arithmetic
    // rather than unsigned int.
    result.rgb.reserve(static_cast<size_t>(result.width) * result.height * 3);
    for (int y = 0; y < attributes.height; ++y) {
        for (int x = 0; x < attributes.width; ++x) {
            unsigned long pixel = XGetPixel(image, x, y);
            // The server's 24-bit TrueColor: red, green, blue from the top byte down.
            result.rgb.push_back(static_cast<uint8_t>((pixel & image->red_mask) >> 16));
            // For a pixel of 0xFF8040 the three bytes stored are FF, 80 and 40.
            result.rgb.push_back(static_cast<uint8_t>((pixel & image->green_mask) >> 8));
            result.rgb.push_back(static_cast<uint8_t>(pixel & image->blue_mask));
        }
    }
    XDestroyImage(image);
    return result;
}

// The events go straight to the window, so it needs no keyboard focus. The state carries no
// modifier but Alt: a key that needs Shift, such as "A", arrives as its unshifted "a".
void XClient::type(unsigned long window, const char* key, bool alt) {
    XKeyEvent event{};
    event.display = display_;
    event.window = window;
    event.root = DefaultRootWindow(display_);
    event.subwindow = None;
    event.time = CurrentTime;
    event.x = event.y = event.x_root = event.y_root = 1;
    event.same_screen = True;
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
    // An event's state tells the modifiers as they were just before it, so Alt's own press carries
    // 0 and its release still carries Mod1Mask.
    if (alt) send(KeyPress, alt_code, 0);
    send(KeyPress, code, state);
    send(KeyRelease, code, state);
    if (alt) send(KeyRelease, alt_code, state);
    // No reply is awaited, so without the flush the events could stay in Xlib's output buffer.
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
    // With an empty event mask the server delivers the message to the client that created the
    // window, whatever events it selected. It is a request: the program decides when, or whether,
    // to close.
    XSendEvent(display_, window, False, NoEventMask, &event);
    XFlush(display_);
}

std::string XClient::title(unsigned long window) {
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* value = nullptr;
    std::string title;
    for (const char* name : {"_NET_WM_NAME", "WM_NAME"}) {
        Atom property = XInternAtom(display_, name, False);
        if (XGetWindowProperty(display_, window, property, 0, 1024, False, AnyPropertyType, &type,
                               &format, &items, &after, &value) == Success &&
            value != nullptr) {
            title.assign(reinterpret_cast<const char*>(value), items);
            XFree(value);
            // An empty _NET_WM_NAME counts as none, so WM_NAME is still tried.
            if (!title.empty()) break;
        }
    }
    return title;
}

namespace {

// The next client message of `type` for `source`, answering any request for
// the drop's data on the way; false when none comes in time.
bool await_message(Display* display, Window source, Atom type, const std::string& data,
                   XEvent& message) {
    Atom uri_list = XInternAtom(display, "text/uri-list", False);
    // The ten seconds cover the whole wait; other events arriving do not extend it. A drop waits
    // up to twice, so it can take about twenty.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        // XNextEvent blocks on an empty queue and would overrun the deadline, so it is called only
        // when an event is there.
        if (XPending(display) == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == SelectionRequest) {
            // The window asks for the drop's data: set on its property, and
            // told that it is there (or that there is none of that type).
            const XSelectionRequestEvent& request = event.xselectionrequest;
            XSelectionEvent notify{};
            notify.type = SelectionNotify;
            notify.display = display;
            notify.requestor = request.requestor;
            notify.selection = request.selection;
            notify.target = request.target;
            notify.time = request.time;
            notify.property = None;
            if (request.target == uri_list && request.property != None) {
                // The data must be on the property before the notification goes out, since the
                // window reads it on being told.
                XChangeProperty(display, request.requestor, request.property, uri_list, 8,
                                PropModeReplace,
                                reinterpret_cast<const unsigned char*>(data.data()),
                                static_cast<int>(data.size()));
                notify.property = request.property;
            }
            XSendEvent(display, request.requestor, False, NoEventMask,
                       reinterpret_cast<XEvent*>(&notify));
            XFlush(display);
        } else if (event.type == ClientMessage && event.xclient.window == source &&
                   event.xclient.message_type == type) {
            // Written only on success; after false the caller must not read the message. Matching
            // on the source window leaves out late answers to an earlier drop, which had a source
            // of its own.
            message = event;
            return true;
        }
    }
    return false;
}

}  // namespace

bool XClient::drop(unsigned long window, const std::string& uri_list) {
    auto atom = [&](const char* name) { return XInternAtom(display_, name, False); };
    // The drag's source: a window of the test's own that holds the selection.
    Window source = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    // The selection is owned before the first message, as the window may ask for the data from
    // then on.
    XSetSelectionOwner(display_, atom("XdndSelection"), source, CurrentTime);
    auto send = [&](const char* type, long l1, long l2, long l3, long l4) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.display = display_;
        event.xclient.window = window;
        event.xclient.message_type = atom(type);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(source);
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[2] = l2;
        event.xclient.data.l[3] = l3;
        event.xclient.data.l[4] = l4;
        XSendEvent(display_, window, False, NoEventMask, &event);
        XFlush(display_);
    };
    constexpr long VERSION = 5;
    XEvent answer;
    // The version sits in the top byte, 5 << 24 being 0x05000000. The clear lowest bit says that
    // the types offered are listed in this message itself, here just one.
    send("XdndEnter", VERSION << 24, static_cast<long>(atom("text/uri-list")), 0, 0);
    // The pointer position in root coordinates, x in the upper 16 bits and y in the lower: 10, 10
    // is 0x000A000A.
    send("XdndPosition", 0, (10L << 16) | 10L, CurrentTime,
         static_cast<long>(atom("XdndActionCopy")));
    // Bit 0 of the status is the window's consent. The answer is read only after await_message has
    // filled it in.
    bool accepted = await_message(display_, source, atom("XdndStatus"), uri_list, answer) &&
                    (answer.xclient.data.l[1] & 1) != 0;
    bool finished = false;
    if (accepted) {
        send("XdndDrop", 0, CurrentTime, 0, 0);
        finished = await_message(display_, source, atom("XdndFinished"), uri_list, answer);
    } else {
        // Reached on a refusal and on a missing status alike; it tells the window that the drag is
        // over.
        send("XdndLeave", 0, 0, 0, 0);
    }
    // Destroying the source also gives up the selection, so it waits until the window has finished
    // or the wait has run out.
    XDestroyWindow(display_, source);
    XFlush(display_);
    return accepted && finished;
}

}  // namespace xvfb_support

// The test's own connection to the X server, doing to a program's window what
// a user and a window manager would: finding it by its title, looking at what
// it shows, typing into it and closing it.
//
// The program creates and destroys windows while the test looks (SDL makes
// its window anew when the renderer wants one for OpenGL), so any request may
// name a window that has just gone. Xlib's default error handler would end
// the test process on that BadWindow; while a client lives, errors are
// ignored instead, and a window that has gone is simply not found or not
// captured.
#pragma once

#include <string>
#include <utility>

#include "tests/support/screen_compare.h"

struct _XDisplay;

namespace xvfb_support {

class XClient {
  public:
    XClient();  // on $DISPLAY
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;
    bool connected() const { return display_ != nullptr; }

    // A mapped window with this title (_NET_WM_NAME), or 0: a top-level one,
    // or one a window manager has put in its frame.
    unsigned long find_window(const std::string& title);
    // What the window shows; empty when it is not (or no longer) viewable.
    Image capture(unsigned long window);
    // The window's size, or 0 x 0 when it has gone.
    std::pair<unsigned, unsigned> size(unsigned long window);
    // A key press and release as the keyboard would send them; `key` is an
    // X key name such as "3", "Return", "Escape", "F9". With `alt`, Alt is
    // held around it, as a user presses Alt+Enter.
    void type(unsigned long window, const char* key, bool alt = false);
    // What a window manager sends when the close button is pressed.
    void ask_to_close(unsigned long window);
    // The window's title (_NET_WM_NAME, else WM_NAME); empty when it has gone.
    std::string title(unsigned long window);
    // Drops files on the window as a file manager does, by the XDND protocol
    // (version 5): `uri_list` is what the drop carries as text/uri-list.
    // Whether the window took the drop and said it was done with it.
    bool drop(unsigned long window, const std::string& uri_list);

  private:
    unsigned long find_below(unsigned long parent, const std::string& title, int depth);
    _XDisplay* display_ = nullptr;
};

}  // namespace xvfb_support

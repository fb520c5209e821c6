// The test's own connection to the X server, doing to a program's window what
// a user and a window manager would: finding it by its title, looking at what
// it shows, typing into it and closing it.
#pragma once

#include <string>

#include "tests/window/screen_compare.h"

struct _XDisplay;

namespace window_test {

class XClient {
  public:
    XClient();  // on $DISPLAY
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;
    bool connected() const { return display_ != nullptr; }

    // A mapped top-level window with this title (_NET_WM_NAME), or 0.
    unsigned long find_window(const std::string& title);
    Image capture(unsigned long window);
    // A key press and release as the keyboard would send them; `key` is an
    // X key name such as "3", "Return", "Escape".
    void type(unsigned long window, const char* key);
    // What a window manager sends when the close button is pressed.
    void ask_to_close(unsigned long window);

  private:
    _XDisplay* display_ = nullptr;
};

}  // namespace window_test

// PLAX on an emulated Z-100 for a web page. The page's side is an interface,
// so the same run goes to the browser (host/web_main.cpp) and to tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/options.h"

namespace host {

// What a page does for a run.
class Page {
  public:
    virtual ~Page() = default;
    // Lines [first, first + count) of the monitor's frame, which is `height`
    // lines high, are now these: SCREEN_WIDTH pixels a line from `rgba`, four
    // bytes each (R, G, B, 255), as a canvas takes them. A frame of another
    // height is always sent whole.
    virtual void show_lines(uint16_t height, uint16_t first, uint16_t count,
                            const uint8_t* rgba) = 0;
    // What PLAX wrote to its standard output since the last call.
    virtual void show_output(const char* data, size_t length) = 0;
    // The text the console showed since the last call: what PLAX wrote, its
    // escape sequences and control codes decoded by the machine's terminal.
    virtual void show_console(const char* data, size_t length) = 0;
    // The console rang its bell (once for each call).
    virtual void ring_bell() = 0;
    // A key the user has typed already, without waiting.
    virtual std::optional<uint8_t> typed_key() = 0;
    // Waits for the user's next key; the page stays live meanwhile.
    virtual uint8_t wait_key() = 0;
    // Milliseconds on any steady clock.
    virtual double now_ms() = 0;
    // The user has asked for another picture (the page answers PLAX's waits
    // with Escape from then on): a paced build-up still under way is no
    // longer paced, so the run ends soon.
    virtual bool paging() { return false; }
};

// The screen is sent to the page at most this often while PLAX runs, and
// always before PLAX waits for a key and when the run ends.
constexpr double REPAINT_PERIOD_MS = 40;

// The z100 program's command line (after its name) with only the options
// that a page can give: --keys, --typeahead, --config, --monitor, --heap and
// --pace, as the z100 program reads them. False, with a one-line message
// naming the option, when one is bad or not for a page.
bool parse_page_options(const std::vector<std::string>& words, LaunchOptions& options,
                        std::string& error);

// One PLAX run on a new machine set up by `options`, shown on `page`: keys
// from options.keys when given, else from the page; paced by options.pace as
// the desktop paces its run; the picture found as the desktop finds it, with
// its warnings on stderr. Returns PLAX's exit code.
int run_for_page(const LaunchOptions& options, Page& page);

}  // namespace host

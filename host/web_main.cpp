// The web build's entry: PLAX runs in a Web Worker (web/worker.js), which
// hands it the page's keys and carries its screen, bell, output and console
// text to the page. A wait for a key suspends the run (Asyncify) and gives the worker
// back to the browser until the page sends a key; nothing else suspends, so a
// decode runs at full speed and posts its lines as it goes. Nor do a paced
// run's sleeps (without threads Emscripten's sleep spins): the worker stays
// busy, the lines are still posted as they are drawn, and keys the page sends
// meanwhile reach PLAX at its next wait for one.
#include <emscripten.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/web_session.h"
#include "z100/video.h"

namespace {

// clang-format off
EM_JS(void, page_show_lines, (int height, int first, int count, const uint8_t* rgba), {
    self.plaxWorker.showLines(height, first, count, HEAPU8.slice(rgba, rgba + count * 640 * 4));
});
EM_JS(void, page_show_output, (const char* data, size_t length), {
    self.plaxWorker.showOutput(HEAPU8.slice(data, data + length));
});
EM_JS(void, page_show_console, (const char* data, size_t length), {
    self.plaxWorker.showConsole(HEAPU8.slice(data, data + length));
});
EM_JS(void, page_ring_bell, (), { self.plaxWorker.ringBell(); });
EM_JS(int, page_typed_key, (), { return self.plaxWorker.typedKey(); });
EM_ASYNC_JS(int, page_wait_key, (), { return await self.plaxWorker.waitKey(); });
EM_JS(double, page_now_ms, (), { return performance.now(); });
EM_JS(int, page_paging, (), { return self.plaxWorker.paging ? (self.plaxWorker.paging() ? 1 : 0) : 0; });
// clang-format on

static_assert(z100::SCREEN_WIDTH == 640, "page_show_lines sends lines of 640 pixels");

class WorkerPage final : public host::Page {
  public:
    void show_lines(uint16_t height, uint16_t first, uint16_t count, const uint8_t* rgba) override {
        page_show_lines(height, first, count, rgba);
    }
    void show_output(const char* data, size_t length) override { page_show_output(data, length); }
    void show_console(const char* data, size_t length) override { page_show_console(data, length); }
    void ring_bell() override { page_ring_bell(); }
    std::optional<uint8_t> typed_key() override {
        int key = page_typed_key();
        if (key < 0) return std::nullopt;
        return static_cast<uint8_t>(key);
    }
    uint8_t wait_key() override { return static_cast<uint8_t>(page_wait_key()); }
    double now_ms() override { return page_now_ms(); }
    bool paging() override { return page_paging() != 0; }
};

}  // namespace

// The z100 program's command line after its name as words, each ended by a
// zero byte: page options, then PLAX's own. Returns PLAX's exit code, or
// host::EXIT_BAD_OPTION with the message on the output.
extern "C" EMSCRIPTEN_KEEPALIVE int plax_web_run(const char* words, size_t length) {
    std::vector<std::string> arguments;
    for (const char* at = words; at < words + length; at += std::strlen(at) + 1) {
        arguments.emplace_back(at);
    }
    WorkerPage page;
    host::LaunchOptions options;
    std::string error;
    if (!host::parse_page_options(arguments, options, error)) {
        error = "z100: " + error + "\n";
        page.show_output(error.data(), error.size());
        page.show_console(error.data(), error.size());
        return host::EXIT_BAD_OPTION;
    }
    return host::run_for_page(options, page);
}

#include "host/web_session.h"

#include <algorithm>
#include <memory>

#include "host/machine_hardware.h"
#include "z100/machine.h"

namespace host {

namespace {

bool parse_bytes(const std::string& text, uint32_t& bytes) {
    if (text.empty() || text.size() > 10) return false;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > UINT32_MAX) return false;
    bytes = static_cast<uint32_t>(value);
    return true;
}

bool apply_page_option(const std::string& name, const std::string& value, LaunchOptions& options,
                       std::string& error) {
    std::string why;
    if (name == "--keys" || name == "--typeahead") {
        std::vector<uint8_t> keys;
        if (!z100::parse_key_text(value, keys, why)) {
            error = name + ": " + why;
            return false;
        }
        if (name == "--keys") {
            options.keys = keys;
        } else {
            options.typeahead = keys;
        }
    } else if (name == "--config") {
        bool letter = value.size() == 2 && ((value[1] >= 'A' && value[1] <= 'Z') ||
                                            (value[1] >= 'a' && value[1] <= 'z'));
        if (!letter || value[0] < '0' || value[0] > '9') {
            error = "--config: expected a display digit and a class letter such as 0B, not '" +
                    value + "'";
            return false;
        }
        options.machine.display_digit = static_cast<uint8_t>(value[0]);
        options.machine.class_letter = static_cast<uint8_t>(value[1]);
    } else if (name == "--monitor") {
        if (value == "colour" || value == "color") {
            options.machine.monitor = z100::Monitor::colour;
        } else if (value == "mono") {
            options.machine.monitor = z100::Monitor::mono;
        } else {
            error = "--monitor: expected colour or mono, not '" + value + "'";
            return false;
        }
    } else if (name == "--heap") {
        if (!parse_bytes(value, options.machine.memory_bytes)) {
            error = "--heap: expected a number of bytes from 0 to 4294967295, not '" + value + "'";
            return false;
        }
    } else {
        error = "unknown option " + name;
        return false;
    }
    return true;
}

// Follows a run for the page: sends the screen's changed lines, the bell and
// PLAX's output now and then while PLAX works, and whenever it is asked to.
class PageView final : public z100::Observer {
  public:
    PageView(z100::Machine& machine, Page& page, const std::string& output)
        : machine_(machine), page_(page), output_(output), last_sent_ms_(page.now_ms()) {
        machine_.set_observer(this);
    }
    ~PageView() override { machine_.set_observer(nullptr); }
    PageView(const PageView&) = delete;
    PageView& operator=(const PageView&) = delete;

    void machine_ran() override {
        if (page_.now_ms() - last_sent_ms_ >= REPAINT_PERIOD_MS) send();
    }

    void send() {
        if (output_.size() > output_sent_) {
            page_.show_output(output_.data() + output_sent_, output_.size() - output_sent_);
            output_sent_ = output_.size();
        }
        send_screen();
        for (; bells_ < machine_.terminal().bells(); ++bells_) page_.ring_bell();
        last_sent_ms_ = page_.now_ms();
    }

  private:
    void send_screen() {
        z100::Frame frame = machine_.frame();
        const size_t line_bytes = size_t{frame.width} * 3;
        uint16_t first = 0;
        uint16_t end = frame.height;
        if (frame.height == shown_.height) {
            // Only the band of lines that changed.
            while (first < end && std::equal(frame.rgb.begin() + first * line_bytes,
                                             frame.rgb.begin() + (first + 1) * line_bytes,
                                             shown_.rgb.begin() + first * line_bytes)) {
                ++first;
            }
            while (end > first && std::equal(frame.rgb.begin() + (end - 1) * line_bytes,
                                             frame.rgb.begin() + end * line_bytes,
                                             shown_.rgb.begin() + (end - 1) * line_bytes)) {
                --end;
            }
            if (first == end) return;
        } else if (frame.height == 0) {
            shown_ = std::move(frame);
            page_.show_lines(0, 0, 0, nullptr);
            return;
        }
        page_.show_lines(frame.height, first, static_cast<uint16_t>(end - first),
                         frame.rgb.data() + first * line_bytes);
        shown_ = std::move(frame);
    }

    z100::Machine& machine_;
    Page& page_;
    const std::string& output_;
    size_t output_sent_ = 0;
    uint32_t bells_ = 0;
    z100::Frame shown_;  // what the page shows
    double last_sent_ms_;
};

// Keys typed on the page. Before waiting, the page is brought up to date, so
// that it shows what PLAX shows while it waits.
class PageKeys final : public z100::KeySource {
  public:
    PageKeys(Page& page, PageView& view) : page_(page), view_(view) {}
    std::optional<uint8_t> typed_key() override { return page_.typed_key(); }
    uint8_t wait_key() override {
        view_.send();
        return page_.wait_key();
    }

  private:
    Page& page_;
    PageView& view_;
};

// Scripted keys, the page brought up to date before each, as above.
class PageScript final : public z100::KeySource {
  public:
    PageScript(const std::vector<uint8_t>& keys, PageView& view) : keys_(keys), view_(view) {}
    uint8_t wait_key() override {
        view_.send();
        return keys_.wait_key();
    }

  private:
    z100::ScriptedKeys keys_;
    PageView& view_;
};

}  // namespace

bool parse_page_options(const std::vector<std::string>& words, LaunchOptions& options,
                        std::string& error) {
    size_t i = 0;
    for (; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "--") {
            ++i;
            break;
        }
        if (word.size() < 2 || word[0] != '-') break;  // PLAX's file name
        size_t equals = word.find('=');
        std::string name = word.substr(0, equals);
        std::string value;
        if (equals != std::string::npos) {
            value = word.substr(equals + 1);
        } else if (i + 1 < words.size()) {
            value = words[++i];
        } else {
            error = name + ": needs a value";
            return false;
        }
        if (!apply_page_option(name, value, options, error)) return false;
    }
    options.plax_arguments.assign(words.begin() + static_cast<std::ptrdiff_t>(i), words.end());
    return true;
}

int run_for_page(const LaunchOptions& options, Page& page) {
    z100::Machine machine(options.machine);
    machine.keyboard().queue(options.typeahead);
    std::string output;
    PageView view(machine, page, output);
    std::unique_ptr<z100::KeySource> keys;
    if (options.keys) {
        keys = std::make_unique<PageScript>(*options.keys, view);
    } else {
        keys = std::make_unique<PageKeys>(page, view);
    }
    machine.keyboard().attach(keys.get());
    int code = run_on_machine(machine, options.plax_arguments, &output);
    machine.keyboard().attach(nullptr);
    view.send();
    return code;
}

}  // namespace host

#include "host/web_session.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <memory>

#include "host/machine_hardware.h"
#include "host/pacing.h"
#include "host/picture_folder.h"
#include "host/picture_list.h"
#include "host/run_setup.h"
#include "z100/machine.h"

namespace host {

namespace {

// The z100 program's options that mean something on a page: the rest name
// files, the window or texts, which a page has its own ways of.
const char* const PAGE_OPTIONS[] = {"--keys",    "--typeahead", "--config",
                                    "--monitor", "--heap",      "--pace"};

// Follows a run for the page: sends the screen's changed lines, the bell,
// PLAX's output and the console's text now and then while PLAX works, and
// whenever it is asked to.
class PageView final : public z100::Observer {
  public:
    PageView(z100::Machine& machine, Page& page, const std::string& output)
        : machine_(machine), page_(page), output_(output), last_sent_ms_(page.now_ms()) {
        machine_.add_observer(this);
    }
    ~PageView() override { machine_.remove_observer(this); }
    PageView(const PageView&) = delete;
    PageView& operator=(const PageView&) = delete;

    // Before every wait for a key the page is brought up to date, so that it
    // shows what PLAX shows while it waits.
    void key_wanted() override { send(); }

    void text_shown(uint8_t ch) override { console_.push_back(static_cast<char>(ch)); }

    void machine_ran() override {
        if (page_.now_ms() - last_sent_ms_ >= REPAINT_PERIOD_MS) {
            send();
            if (machine_.clock().paced() && page_.paging()) machine_.set_paced(false);
        }
    }

    void send() {
        if (output_.size() > output_sent_) {
            page_.show_output(output_.data() + output_sent_, output_.size() - output_sent_);
            output_sent_ = output_.size();
        }
        if (!console_.empty()) {
            page_.show_console(console_.data(), console_.size());
            console_.clear();
        }
        send_screen();
        for (; bells_ < machine_.terminal().bells(); ++bells_) page_.ring_bell();
        last_sent_ms_ = page_.now_ms();
    }

  private:
    // What the frame is made of, as it was when the page was last sent one:
    // while none of it changes, neither does the frame, which then need not be
    // made again (comparing is far cheaper than making it).
    struct FrameSource {
        z100::Planes planes;
        std::array<uint8_t, z100::CRTC_REGISTER_COUNT> registers{};
        z100::DisplaySetup setup;
    };

    bool frame_unchanged() const {
        const z100::DisplaySetup setup = machine_.display_setup();
        return source_ && source_->registers == machine_.crtc().registers() &&
               source_->setup.monitor == setup.monitor &&
               source_->setup.monochrome_display == setup.monochrome_display &&
               source_->planes.bytes == machine_.planes().bytes;
    }

    void send_screen() {
        if (frame_unchanged()) return;
        if (!source_) source_ = std::make_unique<FrameSource>();
        *source_ =
            FrameSource{machine_.planes(), machine_.crtc().registers(), machine_.display_setup()};
        z100::Frame frame = machine_.frame();
        const size_t width = frame.width;
        auto line = [&](const z100::Frame& f, uint16_t y) { return f.pixels.begin() + y * width; };
        uint16_t first = 0;
        uint16_t end = frame.height;
        if (frame.height == shown_.height && frame.palette == shown_.palette) {
            // Only the band of lines that changed.
            while (first < end &&
                   std::equal(line(frame, first), line(frame, first + 1), line(shown_, first))) {
                ++first;
            }
            while (end > first &&
                   std::equal(line(frame, end - 1), line(frame, end), line(shown_, end - 1))) {
                --end;
            }
            if (first == end) return;
        } else if (frame.height == 0) {
            shown_ = std::move(frame);
            page_.show_lines(0, 0, 0, nullptr);
            return;
        }
        rgba_.resize(size_t{static_cast<uint16_t>(end - first)} * width * 4);
        uint8_t* out = rgba_.data();
        for (auto mix = line(frame, first); mix != line(frame, end); ++mix) {
            const std::array<uint8_t, 3>& colour = frame.palette[*mix];
            *out++ = colour[0];
            *out++ = colour[1];
            *out++ = colour[2];
            *out++ = 0xFF;
        }
        page_.show_lines(frame.height, first, static_cast<uint16_t>(end - first), rgba_.data());
        shown_ = std::move(frame);
    }

    z100::Machine& machine_;
    Page& page_;
    const std::string& output_;
    size_t output_sent_ = 0;
    std::string console_;  // shown since the page was last sent it
    uint32_t bells_ = 0;
    z100::Frame shown_;                    // what the page shows
    std::vector<uint8_t> rgba_;            // the lines being sent
    std::unique_ptr<FrameSource> source_;  // none before the first frame is sent
    double last_sent_ms_;
};

// Keys typed on the page.
class PageKeys final : public z100::KeySource {
  public:
    explicit PageKeys(Page& page) : page_(page) {}
    std::optional<uint8_t> typed_key() override { return page_.typed_key(); }
    uint8_t wait_key() override { return page_.wait_key(); }

  private:
    Page& page_;
};

}  // namespace

bool parse_page_options(const std::vector<std::string>& words, LaunchOptions& options,
                        std::string& error) {
    if (!parse_options(words, options, error)) return false;
    // The options parsed, each checked against the page's: the words up to
    // PLAX's own are options and their values, as parse_options read them.
    size_t options_end = words.size() - options.plax_arguments.size();
    for (size_t i = 0; i < options_end; ++i) {
        const std::string& word = words[i];
        if (word == "--") break;
        std::string name = word.substr(0, word.find('='));
        if (std::find(std::begin(PAGE_OPTIONS), std::end(PAGE_OPTIONS), name) ==
            std::end(PAGE_OPTIONS)) {
            error = name + ": not an option of the web page";
            return false;
        }
        if (name == word) ++i;  // its value is the next word
    }
    return true;
}

int run_for_page(const LaunchOptions& options, Page& page) {
    // The picture is found as the desktop finds it (any case, with or without
    // ".gif", in a folder), and the same warnings go to stderr.
    CommandPictures gathered = gather_pictures(options.plax_arguments, options.program);
    RunPicture picture = gathered.pictures.empty()
                             ? run_as_typed(gathered.switches, options.program)
                             : run_picture(gathered.pictures.front(), gathered.switches);
    z100::Machine machine(options.machine);
    std::string output;
    PageView view(machine, page, output);
    PageKeys page_keys(page);
    // Paced as on the desktop. The machine sleeps as it draws, without giving
    // the page control back; the view still sends the screen as it builds
    // up, since it is told after every sleep.
    RunSetup setup(
        machine, options, picture,
        [&](z100::KeySource* script) { return script ? script : &page_keys; }, false);
    int code = setup.run(&output);
    view.send();
    return code;
}

}  // namespace host

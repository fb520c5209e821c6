// Paging through the pictures of a command line: the host keys and drops
// that choose the next picture, the slideshow that moves on by itself, and
// the keys that end a picture's run when the user has asked for another.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/picture_list.h"
#include "z100/keyboard.h"
#include "z100/machine.h"

namespace host {

// Which picture comes next. A run ends on Escape (the next picture), on a
// host key (Page Down or Right the next, Page Up or Left the previous, Home
// the first, End the last) or on a drop (the dropped pictures, in turn, right
// after the current one). After the last picture the show ends, or with
// `loop` starts again from the first.
class Pager final : public z100::HostInput {
  public:
    // `all_kinds`: a dropped folder stands for its pictures of every kind, as
    // a named one does with --all-kinds.
    Pager(z100::Machine& machine, std::vector<Picture> pictures, bool loop, std::string program,
          bool all_kinds = false);

    bool finished() const { return finished_; }
    size_t current() const { return current_; }
    size_t count() const { return pictures_.size(); }
    const Picture& picture(size_t index) const { return pictures_[index]; }
    Picture& picture(size_t index) { return pictures_[index]; }
    // The user has asked for another picture than the next in turn: the run
    // is to end at PLAX's next wait for a key.
    bool moving() const { return target_.has_value(); }

    // The current run has ended: on to the picture asked for, or the next.
    void run_ended();
    // The user closed the window: nothing more is shown.
    void stop() { finished_ = true; }

    // HostInput: a move, answered with Escape (which ends the run normally)
    // and the pacing of a build-up still under way dropped; keys that would
    // go nowhere (Page Up on the first picture, Page Down on the last, any
    // with a single picture) do nothing.
    std::optional<uint8_t> host_key(z100::HostKey key) override;
    std::optional<uint8_t> dropped(const std::string& path) override;

  private:
    std::optional<uint8_t> move_to(size_t index);

    z100::Machine& machine_;
    std::vector<Picture> pictures_;
    bool loop_;
    std::string program_;
    bool all_kinds_;
    size_t current_ = 0;
    std::optional<size_t> target_;  // asked for, while the current run ends
    size_t dropped_ = 0;            // pictures dropped during the current run
    bool finished_ = false;
};

// The keys of every run while paging: whatever the window, the terminal or a
// script types, except that once a move is asked for every wait gets Escape.
// With a slideshow, a wait that lasts `slideshow` seconds gets Escape too (so
// each picture stays that long once drawn, and as long again after a redraw).
// While a run is paced it also reads the terminal now and then, so that a
// host key typed there cuts the build-up short.
class PagedKeys final : public z100::KeySource, public z100::Observer {
  public:
    PagedKeys(z100::Machine& machine, Pager& pager, double slideshow_seconds);
    ~PagedKeys() override;
    PagedKeys(const PagedKeys&) = delete;
    PagedKeys& operator=(const PagedKeys&) = delete;

    // The keys for the run to come (nullptr: none; every wait gets Escape,
    // or with a slideshow, Escape once its time is up). `read_while_paced`:
    // read it during a paced build-up (a terminal; a window reads itself).
    void set_inner(z100::KeySource* inner, bool read_while_paced);

    std::optional<uint8_t> typed_key() override;
    uint8_t wait_key() override;

    void machine_ran() override;

  private:
    z100::Machine& machine_;
    Pager& pager_;
    std::chrono::nanoseconds slideshow_;
    z100::KeySource* inner_ = nullptr;
    bool read_while_paced_ = false;
    std::chrono::steady_clock::time_point next_read_{};
};

}  // namespace host

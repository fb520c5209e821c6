/*
 * Chooses the picture that follows and cuts the current run short by feeding it Escape. A host key
 * or a drop sets the pager's target; PagedKeys, standing between the machine and the real key
 * source, sees that a move is under way and answers waits with Escape. The target stays set until
 * run_ended makes it the current picture and clears it, so run_ended has to come between one run
 * and the next.
 */
#include "host/paging.h"

#include <cstdint>
#include <cstdio>
#include <thread>

namespace host {

namespace {
// How often a paced build-up looks at the terminal for host keys.
constexpr std::chrono::milliseconds PACED_READ_PERIOD{20};
}  // namespace

Pager::Pager(z100::Machine& machine, std::vector<Picture> pictures, bool loop, std::string program,
             bool all_kinds)
    : machine_(machine),
      pictures_(std::move(pictures)),
      loop_(loop),
      program_(std::move(program)),
      all_kinds_(all_kinds),
      finished_(pictures_.empty()) {}

// A target wins over the normal order. Without one, the last of three pictures (index 2) finds 2 +
// 1 < 3 false, so the show goes back to 0 with loop_ set and finishes otherwise.
void Pager::run_ended() {
    if (finished_) return;
    dropped_ = 0;
    if (target_) {
        current_ = *target_;
    } else if (current_ + 1 < pictures_.size()) {
        ++current_;
    } else if (loop_) {
        current_ = 0;
    } else {
        finished_ = true;
    }
    target_.reset();
}

std::optional<uint8_t> Pager::move_to(size_t index) {
    target_ = index;
    // With pacing off, the rest of the build-up is no longer stretched, so the run gets to its
    // next key wait sooner.
    machine_.set_paced(false);
    return z100::KEY_ESCAPE;
}

std::optional<uint8_t> Pager::host_key(z100::HostKey key) {
    if (finished_) return std::nullopt;
    // An empty list is finished from the start, so the size is at least 1 here and the subtraction
    // cannot wrap.
    const size_t last = pictures_.size() - 1;
    switch (key) {
        case z100::HostKey::page_down:
        case z100::HostKey::right:
            if (current_ < last) return move_to(current_ + 1);
            // With a single picture, last is 0 and the key does nothing, even when looping.
            if (loop_ && last > 0) return move_to(0);
            return std::nullopt;
        case z100::HostKey::page_up:
        case z100::HostKey::left:
            if (current_ > 0) return move_to(current_ - 1);
            if (loop_ && last > 0) return move_to(last);
            return std::nullopt;
        case z100::HostKey::home:
            return current_ > 0 ? move_to(0) : std::nullopt;
        case z100::HostKey::end:
            return current_ < last ? move_to(last) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<uint8_t> Pager::dropped(const std::string& path) {
    if (finished_) return std::nullopt;
    std::vector<Picture> found = dropped_pictures(path, all_kinds_);
    if (found.empty()) {
        std::fprintf(stderr, "%s: %s: no picture to show there\n", program_.c_str(), path.c_str());
        return std::nullopt;
    }
    // Several dropped at once follow each other, right after the current one.
    size_t at = current_ + 1 + dropped_;
    // With current_ at 2, a first drop of two pictures lands at 3 and 4, and a second drop in the
    // same run starts at 5.
    pictures_.insert(pictures_.begin() + static_cast<std::ptrdiff_t>(at), found.begin(),
                     found.end());
    dropped_ += found.size();
    if (target_ && *target_ >= at) *target_ += found.size();
    return move_to(current_ + 1);
}

PagedKeys::PagedKeys(z100::Machine& machine, Pager& pager, double slideshow_seconds)
    : machine_(machine),
      pager_(pager),
      slideshow_(std::chrono::duration_cast<std::chrono::nanoseconds>(
          std::chrono::duration<double>(slideshow_seconds))) {
    machine_.add_observer(this);
}

PagedKeys::~PagedKeys() {
    machine_.remove_observer(this);
}

void PagedKeys::set_inner(z100::KeySource* inner, bool read_while_paced) {
    inner_ = inner;
    read_while_paced_ = inner != nullptr && read_while_paced;
    if (inner_ != nullptr) inner_->tell_host_input(&pager_);
}

std::optional<uint8_t> PagedKeys::typed_key() {
    // While a move is under way the inner source is not asked, so this call takes no key from it.
    if (pager_.moving() || inner_ == nullptr) return std::nullopt;
    return inner_->typed_key();
}

uint8_t PagedKeys::wait_key() {
    if (pager_.moving()) return z100::KEY_ESCAPE;
    std::optional<uint8_t> key;
    if (slideshow_.count() > 0) {
        z100::KeyDeadline deadline = std::chrono::steady_clock::now() + slideshow_;
        if (inner_ != nullptr) {
            key = inner_->wait_key_until(deadline);
        } else {
            std::this_thread::sleep_until(deadline);
        }
    } else if (inner_ != nullptr) {
        key = inner_->wait_key();
    }
    // A move asked for meanwhile, or the slideshow's time up: Escape.
    if (pager_.moving() || !key) return z100::KEY_ESCAPE;
    return *key;
}

void PagedKeys::machine_ran() {
    if (!read_while_paced_ || !machine_.clock().paced()) return;
    auto now = std::chrono::steady_clock::now();
    if (now < next_read_) return;
    // Counted from this read and not from the last due time, so a long gap is followed by one
    // read, not a burst.
    next_read_ = now + PACED_READ_PERIOD;
    // Keys typed meanwhile wait in the keyboard's queue, as on the machine.
    machine_.keyboard().collect_typed();
}

}  // namespace host

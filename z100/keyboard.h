// The keyboard: a queue of console input (keys typed ahead, the terminal's
// answers) and a source of further keys, asked only when the program waits for
// a key and nothing is queued.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace z100 {

constexpr uint8_t KEY_ESCAPE = 0x1B;
constexpr uint8_t KEY_ENTER = 0x0D;

using KeyDeadline = std::chrono::steady_clock::time_point;

// Keys of the host's keyboard that the Z-100's does not have. The machine
// never sees them; whoever runs it may give them a meaning of its own.
enum class HostKey : uint8_t { page_down, page_up, right, left, home, end };

// Told of what the user does at the host beside typing on the Z-100's
// keyboard: host keys, and files or folders dropped on the screen.
class HostInput {
  public:
    virtual ~HostInput() = default;
    // The key a wait for a key in progress then gets, as if typed on the
    // Z-100's keyboard; none: the wait goes on. Outside a wait the answer is
    // not used.
    virtual std::optional<uint8_t> host_key(HostKey key) = 0;
    // One path dropped (several dropped at once come one call each, in
    // order); answered as host_key is.
    virtual std::optional<uint8_t> dropped(const std::string& path) = 0;
};

// Where keys come from once the queue is empty: a script, the host's terminal,
// a window or a page.
class KeySource {
  public:
    virtual ~KeySource() = default;
    // A key the user has already typed, without waiting; none by default.
    virtual std::optional<uint8_t> typed_key() { return std::nullopt; }
    // Waits for the next key.
    virtual uint8_t wait_key() = 0;
    // Waits for the next key until `deadline`; none when the deadline came
    // first. By default the wait is not bounded.
    virtual std::optional<uint8_t> wait_key_until(KeyDeadline deadline) {
        (void)deadline;
        return wait_key();
    }

    // Where host keys and drops go (nullptr: nowhere, they do nothing).
    void tell_host_input(HostInput* input) { host_input_ = input; }

  protected:
    HostInput* host_input() const { return host_input_; }

  private:
    HostInput* host_input_ = nullptr;
};

// Keys handed out one per wait; once they are used up, every wait gets Escape,
// so a scripted run always comes to its end.
class ScriptedKeys final : public KeySource {
  public:
    ScriptedKeys() = default;
    explicit ScriptedKeys(const std::vector<uint8_t>& keys) : keys_(keys.begin(), keys.end()) {}
    uint8_t wait_key() override;
    // Once the keys are used up, the wait lasts until the deadline.
    std::optional<uint8_t> wait_key_until(KeyDeadline deadline) override;
    size_t left() const { return keys_.size(); }

  private:
    std::deque<uint8_t> keys_;
};

class Keyboard {
  public:
    Keyboard() : source_(&no_keys_) {}
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    // nullptr: no keyboard attached, every wait gets Escape.
    void attach(KeySource* source) { source_ = source ? source : &no_keys_; }

    // Power-on: nothing is waiting (the source stays attached).
    void power_on() { queue_.clear(); }

    // Console input that is waiting already: typeahead and terminal answers.
    void queue(uint8_t key) { queue_.push_back(key); }
    void queue(const std::vector<uint8_t>& keys) {
        queue_.insert(queue_.end(), keys.begin(), keys.end());
    }
    // Moves keys the user has typed meanwhile into the queue, so they keep their
    // place ahead of what is queued next.
    void collect_typed();

    std::optional<uint8_t> poll();  // a waiting key, without waiting
    uint8_t wait();                 // the next key, waiting for one if none is queued
    size_t waiting() const { return queue_.size(); }

  private:
    std::deque<uint8_t> queue_;
    ScriptedKeys no_keys_;
    KeySource* source_;
};

// The value of a hexadecimal digit; -1 for any other character.
int hex_digit(char c);

// Key text as the options give it: plain characters, and the escapes \r
// (Enter), \e (Escape), \xHH and \\. False, with a reason, for a bad escape.
bool parse_key_text(const std::string& text, std::vector<uint8_t>& keys, std::string& error);

}  // namespace z100

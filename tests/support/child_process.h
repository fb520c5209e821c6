// Programs run as a user would run them, with what the robustness tests need
// beyond test_support::run_command: a working directory of their own (so that
// runs can go in parallel threads), a file size limit, a pseudo-terminal,
// signals sent while they run, and what they cost (peak memory, time); and
// programs that run beside a test (a server, a program in its window), their
// outputs into files, watched without waiting.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <optional>
#include <string>
#include <vector>

namespace test_support {

struct ChildOptions {
    std::vector<std::string> argv{};
    std::string directory{};  // empty: the current one
    // A hang is a fault. Processor time is the measure that does not depend
    // on how busy the machine is (SIGXCPU ends the child); the wall-clock
    // deadline, far beyond it, catches a child that waits forever.
    int cpu_limit_seconds = 10;                      // 0: none
    int timeout_seconds = 60;                        // killed after this
    std::optional<unsigned long> file_size_limit{};  // bytes, as ulimit -f sets it
    std::optional<uid_t> user{};    // run as this user (and group of the same number)
    bool on_terminal = false;       // a new pseudo-terminal as its controlling terminal
    bool output_closed = false;     // standard output a pipe nobody reads (as `| head -c 0`)
    std::string output_file{};      // standard output into this file instead (/dev/full)
    std::string error_file{};       // standard error into this file instead
    bool ends_with_parent = false;  // SIGTERM when the test ends, even one that is killed
    // Peak memory and processor time as the program's own, not counting the
    // memory of the test it was started from (through measured_run).
    bool measure_alone = false;
};

struct ChildResult {
    int exit_code = -1;  // when it exited
    int signal = 0;      // the signal that ended it, if one did
    bool timed_out = false;
    std::string out;  // standard output (with on_terminal: all it showed)
    std::string err;
    long peak_rss_kib = 0;
    double cpu_seconds = 0;  // user and system
    double wall_seconds = 0;
};

class Child {
  public:
    explicit Child(const ChildOptions& options);
    ~Child();  // a child still running is killed
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0 || ended_; }
    // Whether the child has ended, without waiting; status() then holds its
    // wait status (for WIFEXITED and the like) and finish() returns at once.
    bool ended();
    int status() const { return status_; }
    // Reads what the child writes for up to `milliseconds`; false once it has
    // closed its outputs.
    bool pump(int milliseconds);
    const std::string& out() const { return result_.out; }
    void send(int signal_number);
    void type(const std::string& keys);  // on the terminal
    // The terminal's modes now, and as they were before the child started.
    termios terminal_modes() const;
    const termios& modes_before() const { return modes_before_; }
    // Sets the terminal's modes, as a shell does while the child is stopped.
    void set_terminal_modes(const termios& modes);
    // Bytes typed on the terminal that the child has not read.
    int unread_terminal_input() const;
    // Reads to the end (killing the child at its deadline) and waits for it.
    ChildResult finish();

  private:
    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = 0;
    rusage usage_{};
    int out_ = -1, err_ = -1;  // read ends; with a terminal, out_ is its master side
    int terminal_slave_ = -1;
    termios modes_before_{};
    double deadline_ = 0;
    double started_at_ = 0;
    std::string figures_;  // measured_run's file
    ChildResult result_;
};

ChildResult run_child(const ChildOptions& options);

// The processors this process may run on (at least 2), for parallel runs.
unsigned processors();

}  // namespace test_support

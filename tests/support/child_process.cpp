/*
 * Starts a program with fork and execv, gathers what it writes through two pipes or a
 * pseudo-terminal, and reports how it ended and what it cost. The constructor prepares arguments,
 * limits and descriptors, then forks; pump moves waiting output into result_, and ended reaps the
 * child without blocking. finish alternates the two until the child is gone or its deadline has
 * passed, then fills in the figures. pid_ is positive only while there is a child left to reap,
 * and an output descriptor of -1 means that stream is closed or was never read here.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace test_support {

namespace {

// Monotonic, so setting the system clock during a run moves neither the deadline nor the measured
// time.
double now_seconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double seconds_of(const timeval& t) {
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

}  // namespace

Child::Child(const ChildOptions& options) {
    // Everything the child needs is made before fork: in a process with
    // threads, the child may only make calls that are safe after fork.
    std::vector<std::string> words = options.argv;
    if (options.measure_alone) {
        std::string name =
            (std::filesystem::temp_directory_path() / "plax-figures-XXXXXX").string();
        // mkstemp writes the final name into `name` and creates the file; only the name is needed,
        // so the descriptor is closed at once.
        int fd = mkstemp(name.data());
        if (fd < 0) throw std::runtime_error("mkstemp failed");
        close(fd);
        figures_ = name;
        // The measuring program becomes argv[0]: {"prog", "-x"} turns into {MEASURED_RUN_PROGRAM,
        // figures_, "prog", "-x"}.
        words.insert(words.begin(), {MEASURED_RUN_PROGRAM, figures_});
    }
    // These pointers lead into `words`, which must not change from here until execv.
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const char* directory = options.directory.empty() ? nullptr : options.directory.c_str();
    const char* output_file = options.output_file.empty() ? nullptr : options.output_file.c_str();
    const char* error_file = options.error_file.empty() ? nullptr : options.error_file.c_str();
    rlimit limit{};
    if (options.file_size_limit) limit.rlim_cur = limit.rlim_max = *options.file_size_limit;
    rlimit cpu{};
    // With a limit of 10, SIGXCPU comes after 10 seconds of processor time and the kernel's
    // SIGKILL after 11, should the child survive the first.
    cpu.rlim_cur = rlim_t(options.cpu_limit_seconds);
    cpu.rlim_max = rlim_t(options.cpu_limit_seconds + 1);

    int out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
    int master = -1;
    if (options.on_terminal) {
        if (openpty(&master, &terminal_slave_, nullptr, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty failed");
        // openpty takes no close-on-exec flag, so it is set afterwards. dup2 does not copy the
        // flag, so descriptors 0, 1 and 2 stay open in the new program.
        fcntl(master, F_SETFD, FD_CLOEXEC);
        fcntl(terminal_slave_, F_SETFD, FD_CLOEXEC);
        tcgetattr(terminal_slave_, &modes_before_);
    } else if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }

    // Nobody may hold the reading end when the child first writes, or that
    // write would still go into the pipe.
    if (options.output_closed && !options.on_terminal) {
        close(out_pipe[0]);
        out_pipe[0] = -1;
    }

    // Taken before fork, so wall time and deadline include starting the program.
    started_at_ = now_seconds();
    deadline_ = started_at_ + options.timeout_seconds;
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        if (options.on_terminal) {
            // Only a session leader without a controlling terminal can acquire one, so setsid must
            // come before TIOCSCTTY.
            setsid();
            ioctl(terminal_slave_, TIOCSCTTY, 0);
            dup2(terminal_slave_, 0);
            dup2(terminal_slave_, 1);
            dup2(terminal_slave_, 2);
        } else {
            int null_in = open("/dev/null", O_RDONLY);
            dup2(null_in, 0);
            dup2(out_pipe[1], 1);
            if (output_file != nullptr) {
                // Opened before chdir and the change of user, so a relative path is resolved in
                // the test's directory and with the test's rights.
                int out_fd = open(output_file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (out_fd < 0) _exit(124);
                dup2(out_fd, 1);
            }
            dup2(err_pipe[1], 2);
            if (error_file != nullptr) {
                int err_fd = open(error_file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (err_fd < 0) _exit(124);
                dup2(err_fd, 2);
            }
        }
        if (options.ends_with_parent) prctl(PR_SET_PDEATHSIG, SIGTERM);
        // Setup failures show up as exit codes: 124 for an output or error file, 125 for the user,
        // 126 for the directory, 127 for execv.
        if (directory != nullptr && chdir(directory) != 0) _exit(126);
        if (options.cpu_limit_seconds > 0) setrlimit(RLIMIT_CPU, &cpu);
        if (options.user) {
            // The user goes last: once setuid has given up root, the groups could no longer be
            // changed.
            if (setgroups(0, nullptr) != 0 || setgid(gid_t(*options.user)) != 0 ||
                setuid(*options.user) != 0)
                _exit(125);
        }
        // SIGXFSZ keeps its default, as under a shell's ulimit.
        if (options.file_size_limit) setrlimit(RLIMIT_FSIZE, &limit);
        // The ending signals at their defaults, as for a program started in
        // the foreground: a suite started as a background job (`tools/test &`)
        // has SIGINT and SIGQUIT ignored, and a program keeps those ignored.
        for (int number : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE}) signal(number, SIG_DFL);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (options.on_terminal) {
        out_ = master;
    } else {
        // The parent gives up its write ends, or read would never report the end of the output.
        close(out_pipe[1]);
        close(err_pipe[1]);
        out_ = out_pipe[0];
        err_ = err_pipe[0];
        if (output_file != nullptr) {
            close(out_);
            out_ = -1;
        }
        if (error_file != nullptr) {
            close(err_);
            err_ = -1;
        }
    }
}

Child::~Child() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    for (int fd : {out_, err_, terminal_slave_})
        if (fd >= 0) close(fd);
}

// Runs for the whole time even when output arrives early; it returns sooner only when both
// descriptors are closed.
bool Child::pump(int milliseconds) {
    double until = now_seconds() + milliseconds / 1000.0;
    for (;;) {
        // Rebuilt each round because either descriptor may just have become -1, which poll
        // ignores.
        pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        if (out_ < 0 && err_ < 0) return false;
        int left = int((until - now_seconds()) * 1000);
        if (left <= 0) return true;
        if (poll(fds, 2, left) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            // POLLHUP can arrive with data still in the pipe, so the stream is closed only when
            // read itself finds the end.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char chunk[65536];
            ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
            if (got > 0) {
                (i == 0 ? result_.out : result_.err).append(chunk, size_t(got));
            } else if (got == 0 || errno != EINTR) {
                // The end of a pipe, or EIO on a terminal's master side once the
                // child is gone.
                close(fds[i].fd);
                (i == 0 ? out_ : err_) = -1;
            }
        }
    }
}

void Child::send(int signal_number) {
    if (pid_ > 0) kill(pid_, signal_number);
}

void Child::type(const std::string& keys) {
    if (write(out_, keys.data(), keys.size()) != ssize_t(keys.size()))
        throw std::runtime_error("cannot type on the terminal");
}

termios Child::terminal_modes() const {
    termios modes{};
    tcgetattr(terminal_slave_, &modes);
    return modes;
}

void Child::set_terminal_modes(const termios& modes) {
    tcsetattr(terminal_slave_, TCSANOW, &modes);
}

int Child::unread_terminal_input() const {
    int waiting = 0;
    return ioctl(terminal_slave_, FIONREAD, &waiting) == 0 ? waiting : -1;
}

// Once wait4 has reaped the child its number may be given to another process, so pid_ becomes -1
// and neither send nor the destructor can signal a stranger.
bool Child::ended() {
    if (!ended_ && pid_ > 0 && wait4(pid_, &status_, WNOHANG, &usage_) == pid_) {
        ended_ = true;
        pid_ = -1;
    }
    return ended_;
}

ChildResult Child::finish() {
    // A terminal's master side stays open while we hold the slave, so the
    // child's end is watched as well as its outputs.
    while (!ended()) {
        if (now_seconds() > deadline_) {
            result_.timed_out = true;
            kill(pid_, SIGKILL);
            // Blocking is fine here, since SIGKILL cannot be caught. The result normally has
            // signal 9 along with timed_out.
            wait4(pid_, &status_, 0, &usage_);
            ended_ = true;
            pid_ = -1;
            break;
        }
        // Emptying the outputs while waiting matters: a child that filled a pipe would block in
        // write and never end.
        pump(20);
    }
    const int status = status_;
    const rusage& usage = usage_;
    // Pipes are read to their end. A terminal gives no such end while terminal_slave_ is open, so
    // what remains is collected for up to 50 ms, which wall_seconds includes.
    if (terminal_slave_ < 0) {
        while (pump(100)) {
        }
    } else {
        pump(50);
    }
    result_.wall_seconds = now_seconds() - started_at_;
    if (WIFEXITED(status)) result_.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result_.signal = WTERMSIG(status);
    result_.peak_rss_kib = usage.ru_maxrss;
    result_.cpu_seconds = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
    if (!figures_.empty()) {
        // The program's own figures; none (-1) if measured_run could not tell.
        result_.peak_rss_kib = -1;
        if (std::FILE* in = std::fopen(figures_.c_str(), "r")) {
            int code = 0, signal_number = 0;
            long peak = 0;
            double cpu = 0;
            // A file holding "0 0 5120 0.25" gives a peak of 5120 KiB and 0.25 seconds. The first
            // two numbers are only read past, as exit_code and signal come from the wait status.
            // If fewer than four parse, cpu_seconds keeps the value from wait4.
            if (std::fscanf(in, "%d %d %ld %lf", &code, &signal_number, &peak, &cpu) == 4) {
                result_.peak_rss_kib = peak;
                result_.cpu_seconds = cpu;
            }
            std::fclose(in);
        }
        unlink(figures_.c_str());
    }
    return result_;
}

// Counts the processors in the affinity mask, so a process confined to 3 of 16 gets 3; a failed
// query or a single processor gives 2.
unsigned processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    int count = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 2;
    return count < 2 ? 2u : unsigned(count);
}

ChildResult run_child(const ChildOptions& options) {
    Child child(options);
    return child.finish();
}

}  // namespace test_support

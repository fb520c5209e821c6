/*
 * Renders a batch of pictures in forked child processes and reports on them. run_batch is the
 * core: one poll loop starts children up to the job limit, collects their output through pipes,
 * reaps them and fills in the BatchRun records. Output is held back until every earlier run has
 * been written, so runs may end in any order. The summary line and the gallery page read those
 * same records, so they belong after run_batch has returned.
 */
#include "host/batch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "host/picture_folder.h"

namespace host {

namespace {

constexpr int BATCH_ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// Upper bound on one wait in poll, so the elapsed time on the progress line moves on even while
// the runs are silent.
constexpr int PROGRESS_PERIOD_MS = 250;
constexpr char SPILL_FOLDER_TEMPLATE[] = ".plax-spill-XXXXXX";
// The one file remove_spill_folder deletes. rmdir only removes an empty folder, so a spill file
// under another name would leave its folder behind.
constexpr char SCRATCH_NAME[] = "raster.tmp";

bool starts_with(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// Splits text into trimmed, non-empty lines. A last line without a newline counts too: its end is
// taken as the end of the text, which also ends the loop.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        // What the console's controls leave at the start of a line.
        while (!line.empty() && (line[0] == '\a' || line[0] == '\x1b' || line[0] == ' ')) {
            // An escape goes together with the character after it, so ESC, E, space, "bad file" is
            // cut to "bad file". An escape that is the whole line goes alone.
            line.erase(0, line[0] == '\x1b' && line.size() > 1 ? 2 : 1);
        }
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
        if (!line.empty()) lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

std::string minutes_and_seconds(double seconds) {
    // Rounds to the nearest second before splitting: 89.6 becomes 90 and prints as 1:30.
    long whole = static_cast<long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

// The progress line on a terminal's stderr, written over in place.
class Progress {
  public:
    Progress(std::string program, size_t total)
        : program_(std::move(program)),
          total_(total),
          shown_(isatty(STDERR_FILENO) == 1),
          start_(std::chrono::steady_clock::now()) {}

    // Does nothing unless stderr is a terminal. on_screen_ then stays false, so clear() writes
    // nothing either and redirected output holds no control sequences.
    void show(size_t done, const std::vector<std::string>& going) {
        if (!shown_) return;
        double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        std::string line = program_ + ": " + std::to_string(done) + "/" + std::to_string(total_) +
                           " done, " + minutes_and_seconds(elapsed);
        // The estimate takes the mean time per finished run: 3 of 12 done after 30 seconds gives
        // 30 / 3 * 9 = 90, shown as 1:30. Without a finished run there is nothing to divide by.
        if (done > 0 && done < total_)
            line += ", about " +
                    minutes_and_seconds(elapsed / static_cast<double>(done) *
                                        static_cast<double>(total_ - done)) +
                    " left";
        if (!going.empty()) {
            line += "; rendering";
            for (const std::string& name : going) line += " " + name;
        }
        struct winsize size {};
        size_t columns =
            ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
        // Kept one short of the terminal's width. A wrapped line would take two rows, and the
        // carriage return goes back only to the start of the last one.
        if (line.size() >= columns) line.resize(columns - 1);
        std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
        std::fflush(stderr);
        on_screen_ = true;
    }
    void clear() {
        if (!on_screen_) return;
        std::fputs("\r\x1b[K", stderr);
        std::fflush(stderr);
        on_screen_ = false;
    }

  private:
    std::string program_;
    size_t total_;
    bool shown_;
    bool on_screen_ = false;
    std::chrono::steady_clock::time_point start_;
};

// A child that has not been reaped yet. out and err are the read ends of its pipes, -1 once drain
// has met their end; index is its place in runs.
struct Going {
    pid_t pid = -1;
    size_t index = 0;
    int out = -1;
    int err = -1;
    std::string spill;
};

void remove_spill_folder(const std::string& folder) {
    if (folder.empty()) return;
    // A run ended by a signal has removed its spill file; one killed outright
    // has not.
    unlink(join_path(folder, SCRATCH_NAME).c_str());
    rmdir(folder.c_str());
}

// Reads what there is; false at the end (the descriptor is then closed).
bool drain(int& fd, std::string& into) {
    char buffer[65536];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) {
            into.append(buffer, static_cast<size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        // The pipe is empty but its writer still has it open. Any other error falls through and
        // counts as the end.
        if (got < 0 && errno == EAGAIN) return true;
        close(fd);
        // fd is the caller's own field, so -1 here takes the pipe out of the next poll and tells
        // run_batch that this stream is complete.
        fd = -1;
        return false;
    }
}

void write_all(std::FILE* to, const std::string& text) {
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), to);
    std::fflush(to);
}

// Percent-encodes byte by byte, so "a b.png" becomes "a%20b.png" and a UTF-8 letter becomes
// several escapes. The bytes are taken as unsigned so that c >> 4 stays within HEX.
std::string url_escape(const std::string& text) {
    static const char HEX[] = "0123456789ABCDEF";
    std::string escaped;
    for (unsigned char c : text) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     std::strchr("-_.~", c) != nullptr;
        if (plain) {
            escaped += static_cast<char>(c);
        } else {
            escaped += '%';
            escaped += HEX[c >> 4];
            escaped += HEX[c & 15];
        }
    }
    return escaped;
}

}  // namespace

// Takes the first line of standard output that is neither banner nor timing. Only when none is
// left does it turn to stderr, where the last line counts.
std::string failure_message(const std::string& out, const std::string& err) {
    for (const std::string& line : lines_of(out)) {
        // The banner and PLAX's usage text say nothing of this picture.
        if (starts_with(line, "PLAX - Z100") || line.find("seconds to decode") != std::string::npos)
            continue;
        // PLAX's usage text, for a bad switch.
        if (starts_with(line, "PLAX fname")) return "the usage text";
        return line;
    }
    std::vector<std::string> said = lines_of(err);
    return said.empty() ? "" : said.back();
}

std::string picture_size(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    unsigned char header[10] = {};
    // A missing file fails here as well, so it gives "?" just as a short one does.
    if (!file.read(reinterpret_cast<char*>(header), sizeof header)) return "?";
    if (std::memcmp(header, "GIF87a", 6) != 0 && std::memcmp(header, "GIF89a", 6) != 0) return "?";
    // Both sizes are stored low byte first: the bytes 0x80 0x02 give 128 + 512 = 640.
    unsigned width = header[6] | header[7] << 8;
    unsigned height = header[8] | header[9] << 8;
    return std::to_string(width) + " x " + std::to_string(height);
}

// Needs jobs to be at least 1; with less, no run is started and the loop ends at once.
int run_batch(std::vector<BatchRun>& runs, int jobs, const std::string& program,
              const std::function<int(size_t index, const std::string& spill_folder)>& run) {
    // The ending signals, and SIGCHLD, which says a run has ended so that the
    // batch never waits for one while others could start, are read as they
    // come from a descriptor the batch polls.
    sigset_t watched_signals, before;
    sigemptyset(&watched_signals);
    for (int number : BATCH_ENDING_SIGNALS) sigaddset(&watched_signals, number);
    sigaddset(&watched_signals, SIGCHLD);
    // Blocked before the first fork, so no child's end can slip by unseen. signalfd delivers only
    // blocked signals, and blocking also keeps an ending signal from killing the batch while
    // children run.
    sigprocmask(SIG_BLOCK, &watched_signals, &before);
    int signals = signalfd(-1, &watched_signals, SFD_CLOEXEC | SFD_NONBLOCK);

    std::vector<Going> going;
    std::vector<bool> done(runs.size(), false);
    // Runs below next have been started or have failed to start, and runs below written have been
    // output. finished counts ends in any order: if run 2 ends first, finished is 1 while written
    // stays 0.
    size_t next = 0, written = 0, finished = 0;
    int signal_number = 0;
    Progress progress(program, runs.size());
    // Text still buffered at the fork would be copied into each child and flushed again there,
    // into that run's captured output.
    std::fflush(stdout);
    std::fflush(stderr);

    auto start = [&](size_t index) {
        int out[2], err[2];
        if (pipe2(out, O_CLOEXEC) != 0) return false;
        if (pipe2(err, O_CLOEXEC) != 0) {
            close(out[0]);
            close(out[1]);
            return false;
        }
        // mkdtemp writes the name it chose over the X's, so it gets a copy. When it fails, spill
        // is empty, and remove_spill_folder ignores an empty name.
        char folder[sizeof SPILL_FOLDER_TEMPLATE];
        std::memcpy(folder, SPILL_FOLDER_TEMPLATE, sizeof folder);
        std::string spill = mkdtemp(folder) != nullptr ? folder : "";
        pid_t pid = fork();
        if (pid == 0) {
            // The child inherits the blocked mask. With the old one back, an ending signal passed
            // on by kill can reach it in the usual way.
            sigprocmask(SIG_SETMASK, &before, nullptr);
            // The duplicates do not inherit O_CLOEXEC, so the captured streams survive if the run
            // executes another program, while the original pipe ends close.
            dup2(out[1], STDOUT_FILENO);
            dup2(err[1], STDERR_FILENO);
            int code = run(index, spill);
            std::fflush(stdout);
            std::fflush(stderr);
            // _exit skips the exit handlers and static destructors copied from the parent. It does
            // not flush stdio either, hence the two flushes before it.
            _exit(code & 0xFF);
        }
        // The parent must give up its write ends: while it held them, read would never report the
        // end of the output, and later children would inherit them.
        close(out[1]);
        close(err[1]);
        if (pid < 0) {
            close(out[0]);
            close(err[0]);
            remove_spill_folder(spill);
            return false;
        }
        // drain reads until nothing is left and relies on EAGAIN to stop. Only the read ends
        // change; the child's writes still block when a pipe is full.
        fcntl(out[0], F_SETFL, O_NONBLOCK);
        fcntl(err[0], F_SETFL, O_NONBLOCK);
        runs[index].started = true;
        going.push_back(Going{pid, index, out[0], err[0], spill});
        return true;
    };

    for (;;) {
        // A run that cannot start takes no slot, so the loop goes straight on to the next. Once a
        // signal has come, nothing more starts.
        while (signal_number == 0 && static_cast<int>(going.size()) < jobs && next < runs.size()) {
            if (!start(next)) {
                // No process to be had: the run fails as a launch failure would.
                runs[next].started = true;
                runs[next].code = 71;
                runs[next].err = program + ": cannot start a run: " + std::strerror(errno) + "\n";
                done[next] = true;
                ++finished;
            }
            ++next;
        }
        // Each run's output, whole and in order, once the runs before it are out.
        while (written < runs.size() && done[written]) {
            // The terminal may show both streams, so the progress line is wiped before a run's
            // output lands on it.
            progress.clear();
            write_all(stdout, runs[written].out);
            write_all(stderr, runs[written].err);
            ++written;
        }
        // Tested after the writing above, so the output of the last runs is out before the loop
        // ends.
        if (going.empty()) break;
        std::vector<std::string> names;
        for (const Going& child : going) names.push_back(runs[child.index].name);
        progress.show(finished, names);

        std::vector<pollfd> watched;
        if (signals >= 0) watched.push_back(pollfd{signals, POLLIN, 0});
        for (const Going& child : going) {
            if (child.out >= 0) watched.push_back(pollfd{child.out, POLLIN, 0});
            if (child.err >= 0) watched.push_back(pollfd{child.err, POLLIN, 0});
        }
        if (poll(watched.data(), watched.size(), PROGRESS_PERIOD_MS) < 0 && errno != EINTR) break;

        signalfd_siginfo info{};
        while (signals >= 0 && read(signals, &info, sizeof info) == sizeof info) {
            // Its only task is to end the poll. Several ends can merge into one SIGCHLD, so the
            // loop below asks after each child by its pid instead of counting signals.
            if (info.ssi_signo == SIGCHLD) continue;
            signal_number = static_cast<int>(info.ssi_signo);
            // Runs that did not get it from the terminal get it here.
            for (const Going& child : going) kill(child.pid, signal_number);
        }
        for (auto child = going.begin(); child != going.end();) {
            if (child->out >= 0) drain(child->out, runs[child->index].out);
            if (child->err >= 0) drain(child->err, runs[child->index].err);
            // A child is reaped only after both pipes have ended, so failure_message sees the
            // complete text.
            if (child->out >= 0 || child->err >= 0) {
                ++child;
                continue;
            }
            // Its output is all in; its end may take a moment longer.
            int status = 0;
            pid_t ended_pid = 0;
            do {
                ended_pid = waitpid(child->pid, &status, WNOHANG);
            } while (ended_pid < 0 && errno == EINTR);
            if (ended_pid == 0) {  // SIGCHLD wakes the poll when it has
                ++child;
                continue;
            }
            BatchRun& ended = runs[child->index];
            // An exit with 3 gives 3; an end by SIGTERM, number 15, gives 143.
            ended.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            if (ended.code != 0) ended.message = failure_message(ended.out, ended.err);
            remove_spill_folder(child->spill);
            done[child->index] = true;
            ++finished;
            child = going.erase(child);
        }
    }
    progress.clear();
    if (signals >= 0) close(signals);
    // Without a signal the mask is as it was; with one, the caller ends the
    // process by it once it has said what became of the batch.
    if (signal_number == 0) {
        sigprocmask(SIG_SETMASK, &before, nullptr);
    } else {
        // Only SIGCHLD is released. The ending signals stay blocked, so another one cannot cut off
        // the caller's report.
        sigset_t child_ended;
        sigemptyset(&child_ended);
        sigaddset(&child_ended, SIGCHLD);
        sigprocmask(SIG_UNBLOCK, &child_ended, nullptr);
    }
    return signal_number;
}

// Each run falls into one of three groups: not started, normal, or listed by name with its code.
// The picture count covers all three.
std::string summary_line(const std::string& program, const std::vector<BatchRun>& runs) {
    size_t normal = 0, not_started = 0;
    std::string failures;
    for (const BatchRun& run : runs) {
        if (!run.started) {
            ++not_started;
        } else if (run.code == 0) {
            ++normal;
        } else {
            failures += "; " + run.name + ": " + std::to_string(run.code);
            if (!run.message.empty()) failures += " (" + run.message + ")";
        }
    }
    std::string line = program + ": " + std::to_string(runs.size()) +
                       (runs.size() == 1 ? " picture, " : " pictures, ") + std::to_string(normal) +
                       " ended normally" + failures;
    if (not_started > 0) line += "; " + std::to_string(not_started) + " not started";
    return line + "\n";
}

// Works in a single pass, so the ampersands it adds are not escaped again. Quotes are replaced
// too, which lets the result stand inside attribute values.
std::string html_escape(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&#39;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

// Builds the page in memory, writes it to a .part file beside the target and renames that into
// place, so an existing index.html is replaced only by a complete page.
bool write_gallery(const std::string& folder, const std::vector<BatchRun>& runs,
                   std::string& error) {
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<title>PLAX on Z-100: " +
        std::to_string(runs.size()) +
        " pictures</title>\n"
        "<style>\n"
        "body { background: #111; color: #ddd; font: 14px sans-serif; margin: 1em; }\n"
        "main { display: grid; grid-template-columns: repeat(auto-fill, 320px); gap: 1em; }\n"
        "figure { margin: 0; }\n"
        "img { display: block; width: 320px; height: 240px; image-rendering: pixelated;"
        " background: #000; }\n"
        "figcaption { margin-top: 0.3em; overflow-wrap: anywhere; }\n"
        ".failed { color: #f88; }\n"
        "</style>\n</head>\n<body>\n<h1>PLAX on Z-100</h1>\n<main>\n";
    for (const BatchRun& run : runs) {
        if (!run.started) continue;
        const std::string shot = url_escape(run.stem + ".png");
        page += "<figure><a href=\"" + shot + "\"><img src=\"" + shot + "\" alt=\"" +
                html_escape(run.name) + "\" width=\"320\" height=\"240\"></a>\n<figcaption>" +
                html_escape(run.name) + "<br>" + html_escape(picture_size(run.path));
        if (run.code != 0) {
            page += "<br><span class=\"failed\">exit " + std::to_string(run.code);
            if (!run.message.empty()) page += ": " + html_escape(run.message);
            page += "</span>";
        }
        page += "</figcaption></figure>\n";
    }
    page += "</main>\n</body>\n</html>\n";
    const std::string path = join_path(folder, "index.html");
    const std::string part = path + ".part";
    std::FILE* file = std::fopen(part.c_str(), "wb");
    bool written = file != nullptr && std::fwrite(page.data(), 1, page.size(), file) == page.size();
    // fclose stands first so that the file is closed even after a failed write. Its result counts
    // because buffered data may fail to reach the disk only then.
    if (file != nullptr) written = std::fclose(file) == 0 && written;
    if (!written || std::rename(part.c_str(), path.c_str()) != 0) {
        error = std::strerror(errno);
        std::remove(part.c_str());
        return false;
    }
    return true;
}

}  // namespace host

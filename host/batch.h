// A batch: several pictures whose keys are scripted and that no window shows,
// each rendered in a process of its own, so many at once (PLAX's state is
// program-wide, one run a process). Each run's standard output and stderr are
// kept whole and passed on in the order of the pictures; on a terminal a
// progress line says how far the batch has come; a summary line ends it; a
// gallery page can show every screenshot.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace host {

// What became of one picture of a batch.
struct BatchRun {
    std::string name;  // NAME.gif, as the user knows it
    std::string stem;  // what its outputs are named after
    std::string path;  // the picture's file
    bool started = false;
    int code = 0;          // the exit code (128 + N: ended by signal N)
    std::string message;   // why it did not end normally; empty when it did
    std::string out, err;  // its standard output and stderr
};

// The line that says why a run did not end normally: PLAX's own message on
// its standard output, else the launcher's last line on stderr.
std::string failure_message(const std::string& out, const std::string& err);

// The picture's size in pixels from its logical screen descriptor, as
// "W x H"; "?" when the file is too short or no GIF.
std::string picture_size(const std::string& path);

// Runs every run of `runs` in a child process, `jobs` at a time, in order of
// starting: `run(index, spill_folder)` is called in the child (its return is
// the child's exit code; its standard output and stderr are captured), with a
// folder of its own for the spill file. Each run's output is written out
// whole, in order, as soon as the runs before it have been. An ending signal
// (INT, TERM, HUP, QUIT) starts no more runs and is passed on to the runs
// going; the number of that signal is returned once they have ended (0 when
// none came). On a terminal, a progress line is kept on stderr meanwhile.
int run_batch(std::vector<BatchRun>& runs, int jobs, const std::string& program,
              const std::function<int(size_t index, const std::string& spill_folder)>& run);

// "plax: 12 pictures, 10 ended normally; bad.gif: 2 (bad file : bad.gif), ..."
// and the runs not started, when a signal ended the batch.
std::string summary_line(const std::string& program, const std::vector<BatchRun>& runs);

// Text as HTML shows it literally.
std::string html_escape(const std::string& text);

// DIR/index.html: every picture's screenshot (STEM.png, 640 x 480) at half
// size in a grid with its name, size and, when not 0, its exit code and
// message; each a link to the full screenshot. False with the reason when it
// cannot be written.
bool write_gallery(const std::string& folder, const std::vector<BatchRun>& runs,
                   std::string& error);

}  // namespace host

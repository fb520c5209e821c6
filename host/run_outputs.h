// Where each run's files go (--screenshot, --planes, --trace, --record). An
// option names a file, for one picture, or a folder (an existing one, or a
// name ending in '/'), which takes one file a picture: NAME.png, NAME.planes,
// NAME.trace, NAME-recording.gif, NAME the picture's plain name, with -2, -3
// ... for a name that several pictures share.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "host/options.h"
#include "host/picture_list.h"

namespace host {

enum class Output { screenshot, planes, trace, record, converted };

// Whether an option's value names a folder of outputs.
bool names_folder(const std::string& value);

// The stems of the pictures' outputs, each picture's plain name made unique
// in the order the pictures come, without regard to case (a folder may be on
// a file system that ignores it).
class OutputStems {
  public:
    std::string stem_for(const Picture& picture);

  private:
    std::set<std::string> taken_;  // in lower case
};

// The stderr line that says a picture's outputs are not named after it; empty
// when they are.
std::string renamed_note(const std::string& program, const Picture& picture);

// Whether any output option names a folder (the pictures' stems then name files).
bool outputs_into_folders(const LaunchOptions& options);

// The file of one run for the option's value: the value itself, or the stem's
// file in that folder. Empty when the option is not given.
std::string output_file(const LaunchOptions& options, Output output, const std::string& stem);

// Refuses, before anything runs, a command whose outputs cannot all be
// written as asked: one file given for several pictures, or an output that is
// one of the pictures (EXIT_BAD_OPTION); a folder of outputs named with a
// final '/' is made, if it cannot be, EXIT_CANT_WRITE. 0, or the exit code
// with a one-line message.
// The pictures' output stems are set.
int prepare_outputs(const LaunchOptions& options, const std::vector<Picture>& pictures,
                    std::string& error);

}  // namespace host

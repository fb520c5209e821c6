// One picture's run, set up by one code path wherever it runs: on the
// desktop (headless or in the window) and on a web page. Every run starts
// from the machine at power-on and PLAX at program start, with its typeahead
// and scripted keys anew, so that each picture of many runs exactly as it
// would alone; only what is plugged into the machine (the window, the page,
// the terminal) lives on between runs.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/file_system_layer.h"
#include "host/options.h"
#include "host/pacing.h"
#include "host/picture_folder.h"
#include "host/picture_list.h"
#include "host/scratch_cleanup.h"
#include "z100/keyboard.h"
#include "z100/machine.h"

namespace host {

// PLAX's command line for one run and the folder it reads its picture in.
struct RunPicture {
    std::vector<std::string> arguments;  // the picture's plain name first, then the switches
    std::string folder;                  // empty: the working directory
    std::optional<StandIn> stand_in;  // what PLAX reads under the picture's name, if not the file
};

// The run of one picture of a command line, with PLAX's switches. A picture
// of another kind is read as `converted`, the GIF made of it.
RunPicture run_picture(const Picture& picture, const std::vector<std::string>& switches,
                       std::shared_ptr<const std::vector<uint8_t>> converted = nullptr);

// The run of words that name no picture: they reach PLAX as typed, read in
// the working directory, after the one stderr line (if any) that says no
// picture is where a path points.
RunPicture run_as_typed(const std::vector<std::string>& words, const std::string& program);

// The source the keyboard reads for a run, given the run's scripted keys
// (nullptr when --keys is not given).
using KeyRoute = std::function<z100::KeySource*(z100::KeySource* script)>;

// PLAX's file system with its spill file in a folder of its own, for runs
// side by side in one working directory.
class SpillFolder final : public FileSystemLayer {
  public:
    SpillFolder(plax::FileSystem& inner, std::string folder)
        : FileSystemLayer(inner), folder_(std::move(folder)) {}
    int create_scratch(const char* name) override {
        return inner_.create_scratch(in_folder(name).c_str());
    }
    int remove(const char* name) override { return inner_.remove(in_folder(name).c_str()); }

  private:
    std::string in_folder(const char* name) const { return join_path(folder_, name); }
    std::string folder_;
};

// While it lives, the machine is set up for one run: powered on, the
// typeahead queued, the keys routed, the pace set, PLAX's file system the
// picture's folder (its spill file tracked for the signal handlers).
class RunSetup {
  public:
    // `store_rate`: set the rate of plane stores even when the run is not
    // paced (a recording, a window that may start one). `spill_folder`: where
    // the spill file goes (empty: the working directory).
    RunSetup(z100::Machine& machine, const LaunchOptions& options, const RunPicture& picture,
             const KeyRoute& route, bool store_rate, const std::string& spill_folder = "");
    ~RunSetup();
    RunSetup(const RunSetup&) = delete;
    RunSetup& operator=(const RunSetup&) = delete;

    // PLAX's run; its exit code. Standard output to `out`, or into *captured.
    int run(std::FILE* out);
    int run(std::string* captured);

  private:
    z100::Machine& machine_;
    const RunPicture& picture_;
    std::optional<z100::ScriptedKeys> script_;
    std::optional<PaceSetter> pace_;
    plax::FileSystem& host_files_;
    PictureFolder folder_;
    ScratchTracking tracking_;
    std::optional<SpillFolder> spill_;
};

}  // namespace host

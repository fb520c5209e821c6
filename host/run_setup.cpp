#include "host/run_setup.h"

#include "host/machine_hardware.h"

namespace host {

RunPicture run_picture(const Picture& picture, const std::vector<std::string>& switches,
                       std::shared_ptr<const std::vector<uint8_t>> converted) {
    const PictureLocation& location = picture.location;
    RunPicture run{{location.plax_name}, location.folder, std::nullopt};
    run.arguments.insert(run.arguments.end(), switches.begin(), switches.end());
    if (needs_stand_in(location)) {
        StandIn stand_in{location.plax_name + ".gif", "", nullptr, picture.path};
        // The converted GIF wins over the picture's own bytes, and those win over its file.
        if (converted) {
            stand_in.bytes = std::move(converted);
        } else if (picture.bytes) {
            stand_in.bytes = picture.bytes;
        } else {
            stand_in.path = location.file;
        }
        run.stand_in = std::move(stand_in);
    }
    return run;
}

RunPicture run_as_typed(const std::vector<std::string>& words, const std::string& program) {
    if (words.empty()) return RunPicture{words, "", std::nullopt};
    // A missing picture in a folder that exists is looked for there, so PLAX
    // names it as a bad file (the note comes as it is looked for).
    std::optional<PictureLocation> location = find_picture(words[0]);
    if (location && location->missing) {
        RunPicture run{words, location->folder, std::nullopt};
        run.arguments[0] = location->plax_name;
        return run;
    }
    // A folder has been said to hold no picture already.
    if (!is_folder(words[0])) std::fputs(no_picture_note(program, words[0]).c_str(), stderr);
    return RunPicture{words, "", std::nullopt};
}

RunSetup::RunSetup(z100::Machine& machine, const LaunchOptions& options, const RunPicture& picture,
                   const KeyRoute& route, bool store_rate, const std::string& spill_folder)
    : machine_(machine),
      picture_(picture),
      host_files_(plax::file_system()),
      folder_(host_files_, picture.folder, options.program, picture.stand_in),
      tracking_(folder_) {
    machine_.power_on();
    machine_.keyboard().queue(options.typeahead);
    if (options.keys) script_.emplace(*options.keys);
    machine_.keyboard().attach(route(script_ ? &*script_ : nullptr));
    // With a pace of 0 and store_rate set, the setter gets RECORDING_PACE while the machine itself
    // stays unpaced.
    if (options.pace > 0 || store_rate)
        pace_.emplace(machine_, options.pace > 0 ? options.pace : RECORDING_PACE);
    machine_.set_paced(options.pace > 0);
    // Whatever ends the process now, PLAX's spill file does not outlive it.
    if (!spill_folder.empty()) {
        // Layered above the tracking, so the path remembered for a signal already has the spill
        // folder in it.
        spill_.emplace(tracking_, spill_folder);
        plax::bind_file_system(&*spill_);
    } else {
        plax::bind_file_system(&tracking_);
    }
}

RunSetup::~RunSetup() {
    // Runs before the members are destroyed, so neither PLAX nor the keyboard keeps a pointer to
    // one of them.
    plax::bind_file_system(&host_files_);
    machine_.keyboard().attach(nullptr);
}

int RunSetup::run(std::FILE* out) {
    return run_on_machine(machine_, picture_.arguments, out);
}

int RunSetup::run(std::string* captured) {
    return run_on_machine(machine_, picture_.arguments, captured);
}

}  // namespace host

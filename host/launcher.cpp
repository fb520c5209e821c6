/*
 * Turns each program's command line into a LaunchOptions and hands it to launch, whose result
 * becomes the exit code. Requests for help or the version are answered here without a launch: z100
 * takes them as options, plax looks for them in the first word left over for PLAX.
 */
#include "host/launcher.h"

#include <cstdio>
#include <string>
#include <vector>

#include "host/picture_folder.h"

namespace host {

int z100_main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    LaunchOptions options;
    std::string error;
    if (!parse_options(arguments, options, error)) {
        std::fprintf(stderr, "%s: %s\n", options.program.c_str(), error.c_str());
        return EXIT_BAD_OPTION;
    }
    // Tested before the version, so help wins when both options are given.
    if (options.help) {
        std::fputs(z100_help_text().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::fputs(version_text("z100").c_str(), stdout);
        return 0;
    }
    return launch(options);
}

int plax_main(int argc, char** argv) {
    LaunchOptions options;
    // Set before parsing, because the error message below already uses options.program.
    options.plax = true;
    options.program = "plax";
    std::string error;
    if (!parse_plax_options(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::fprintf(stderr, "%s: %s\n", options.program.c_str(), error.c_str());
        return EXIT_BAD_OPTION;
    }
    // --help and --version, unless a picture has that name.
    if (!options.plax_arguments.empty() && !find_picture(options.plax_arguments[0])) {
        if (options.plax_arguments[0] == "--help") {
            std::fputs(plax_help_text().c_str(), stdout);
            return 0;
        }
        if (options.plax_arguments[0] == "--version") {
            std::fputs(version_text("plax").c_str(), stdout);
            return 0;
        }
    }
    // The z100 program lies beside this one.
    std::string self = argc > 0 ? argv[0] : "plax";
    size_t slash = self.rfind('/');
    // A path such as /opt/bin/plax gives /opt/bin/z100; a bare plax has no slash and keeps the
    // default command, z100.
    if (slash != std::string::npos) options.z100_command = self.substr(0, slash + 1) + "z100";
    return launch(options);
}

}  // namespace host

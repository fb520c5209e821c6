// Stand-in: the command line and run sequence land with the foundation.
#include "app/run.h"

#include "app/settings.h"
#include "platform/platform.h"

namespace plax {

Settings settings;
char file_name[FILE_NAME_SIZE];
int32_t decode_seconds = 0;

void print_usage() {}

int run_plax(int, char**) { return EXIT_USAGE; }

void reset_program_state() {
    settings = Settings{};
    reset_heap();
}

}  // namespace plax

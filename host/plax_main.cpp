#include "host/launcher.h"

// PLAX on the emulated machine with the default options.
int main(int argc, char** argv) {
    return host::plax_main(argc, argv);
}

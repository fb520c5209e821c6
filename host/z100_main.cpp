/*
 * Hands the command line to host::z100_main and returns its result.
 */
#include "host/launcher.h"

int main(int argc, char** argv) {
    return host::z100_main(argc, argv);
}

/*
 * Prints a failed check to stderr, then aborts.
 */
#include "gif/checks.h"

#include <cstdio>
#include <cstdlib>

namespace plax {

void check_failed(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    // Returning would break the [[noreturn]] declaration.
    std::abort();
}

}  // namespace plax

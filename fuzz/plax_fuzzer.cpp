// libFuzzer target: every input is one whole PLAX run on an emulated Z-100 in
// memory (see fuzz_case.h for how the input is read). Crashes and undefined
// behaviour are the sanitizers' to find; a run that breaks one of PLAX's
// promises (exit codes and their messages, no spill file left, files closed,
// the heap within its budget) aborts with what went wrong.
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_case.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    plax_fuzz::FuzzCase fuzz_case = plax_fuzz::parse_input(data, size);
    plax_fuzz::Outcome outcome = plax_fuzz::run_case(fuzz_case);
    std::string problem = plax_fuzz::check_outcome(fuzz_case, outcome);
    if (!problem.empty()) {
        std::fprintf(stderr, "PLAX broke a promise: %s (exit code %d)\n", problem.c_str(),
                     outcome.exit_code);
        std::abort();
    }
    return 0;
}

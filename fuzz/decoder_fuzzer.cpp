// libFuzzer target at the decoder level (see decoder_case.h): every input is
// decoded on the fast path, on the plain path and by the model; a difference
// in rows, table or decoder state aborts with what differed. Crashes,
// undefined behaviour and broken invariants are the sanitizers' and checks'.
#include <cstdio>
#include <cstdlib>

#include "fuzz/decoder_case.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string problem =
        plax_fuzz::check_decoder_input(data, size, plax_fuzz::FUZZ_WORK_LIMIT);
    if (!problem.empty()) {
        std::fprintf(stderr, "PLAX's decoders disagree: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}

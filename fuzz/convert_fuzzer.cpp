// libFuzzer target of the conversion of other kinds of pictures: any bytes,
// recognised by their first bytes and decoded by the library of their kind.
// A conversion gives a GIF that fits the screen, a refusal one line; crashes,
// leaks and undefined behaviour are the sanitizers'. Pictures are bounded
// to 2^16 pixels and their decoding to 4 MiB, so that each input takes
// well under a millisecond; the checks of the bounds are the launcher's.
#include <cstdio>
#include <cstdlib>

#include "host/convert/convert.h"

// After an AVIF, libFuzzer's check at the end of the input reports one block
// of libdav1d's (40 bytes) unreferenced; the check at the exit finds none,
// after 50 AVIFs as after 5: the library still holds or frees it later (its
// worker threads), it is not lost per picture.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdav1d.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    host::ConvertOptions options;
    options.max_pixels = uint64_t(1) << 16;
    options.max_bytes = uint64_t(1) << 22;
    host::Conversion out;
    std::string error;
    const bool converted = host::convert_to_gif(bytes, options, out, error);
    const bool kept = converted ? !out.gif.empty() && out.width >= 1 && out.width <= 640 &&
                                      out.height >= 1 && out.height <= 480 && out.colours >= 1 &&
                                      out.colours <= 256
                                : !error.empty() && error.find('\n') == std::string::npos;
    if (!kept || out.kind != host::sniff_kind(data, size)) {
        std::fprintf(stderr, "the conversion broke a promise: %s %ux%u, %d colours, \"%s\"\n",
                     host::kind_name(out.kind), out.width, out.height, out.colours, error.c_str());
        std::abort();
    }
    return 0;
}

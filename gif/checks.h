// Checks of a fast path's invariants: on in Debug and sanitizer builds, where
// a broken one stops the program with what broke; compiled out otherwise.
#pragma once

#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
#define PLAX_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define PLAX_CHECKS 1
#endif
#endif
#ifndef PLAX_CHECKS
#define PLAX_CHECKS 0
#endif

namespace plax {

[[noreturn]] void check_failed(const char* condition, const char* file, int line);

}  // namespace plax

#if PLAX_CHECKS
#define PLAX_CHECK(condition) \
    ((condition) ? void(0) : ::plax::check_failed(#condition, __FILE__, __LINE__))
#else
#define PLAX_CHECK(condition) void(0)
#endif

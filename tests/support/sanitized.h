// Whether this build runs under a sanitizer (AddressSanitizer or
// ThreadSanitizer), which adds its own memory and its own interceptors of
// the system's calls.
#pragma once

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define CATPATH_SANITIZED
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CATPATH_SANITIZED
#endif

#ifdef CATPATH_SANITIZED
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

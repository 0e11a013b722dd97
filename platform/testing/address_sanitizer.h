// Whether this build runs under the AddressSanitizer, for the few tests whose
// setting the sanitizer's runtime cannot start in (under libfaketime, or
// without /proc). GCC says so with a macro, clang with a feature.
#pragma once

namespace tarnway {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

}  // namespace tarnway

// Whether this build runs under AddressSanitizer, for the tests it cannot run as they are.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool ADDRESS_SANITIZER = true;
#elif defined(__has_feature)
inline constexpr bool ADDRESS_SANITIZER = __has_feature(address_sanitizer);
#else
inline constexpr bool ADDRESS_SANITIZER = false;
#endif

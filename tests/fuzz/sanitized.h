#ifndef KDC_FUZZ_SANITIZED_H
#define KDC_FUZZ_SANITIZED_H

// KDC_FUZZ_SANITIZED is defined when AddressSanitizer is built in, with gcc
// or clang.
#if defined(__SANITIZE_ADDRESS__)
#define KDC_FUZZ_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KDC_FUZZ_SANITIZED 1
#endif
#endif

#endif

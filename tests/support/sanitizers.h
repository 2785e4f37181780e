// QV_TEST_SANITIZED: the build runs under AddressSanitizer or ThreadSanitizer, whose allocators and address
// space a test must leave alone. g++ names them with macros, clang with __has_feature.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QV_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QV_TEST_SANITIZED 1
#endif
#endif

// OpenAL Soft is not built with ThreadSanitizer: the lock-free queues between its API and its own threads look
// like races to it. Calls made from inside the library are not checked; the engine's own accesses still are.
extern "C" const char *__tsan_default_suppressions() { return "called_from_lib:libopenal.so.1\n"; }

// Run-time defaults of AddressSanitizer (and the leak checker in it) for every program of a
// sanitized or fuzz build. ASAN_OPTIONS still overrides each of them.
//
// intercept_tls_get_addr=0: the runtimes of g++ 12 and clang 14 guess the bounds of a library's
// thread-local block from a header that only glibc before 2.25 put in front of it, and take any
// block that starts 16 bytes into a page for one. A newer glibc allocates these blocks with
// malloc, so now and then one lands there (the software GL driver's compiler library does, in a
// given environment every time); the leak checker at exit then scans the allocator's own header
// as a range, and its tracer dies of a segmentation fault after every test has passed. Without the
// guess the blocks are still scanned, as heap memory reachable from the thread, so leaks are
// reported as before.

extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

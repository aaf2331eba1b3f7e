// Sanitizer builds only. The program frees little by design (tables, compiled
// patterns and records live until it exits), so the tests do not look for leaks.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

// Mesa's driver, opened with dlopen, keeps thread-local data; the leak
// checker of this compiler's sanitizer runtime records such dynamic TLS
// blocks with bogus bounds under this glibc and then crashes scanning them
// at exit ("Tracer caught signal 11"). Not tracking dynamic TLS avoids that;
// leak checking itself stays on, and nothing is suppressed. Processes this
// suite starts (the toytown binary) get the same setting through
// ASAN_OPTIONS (glestest::GLESTest).
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

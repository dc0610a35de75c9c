// Leak checking with a Java VM in the process, as in the Java bridge's own
// tests: the VM's life-long allocations are suppressed and the thread-local
// storage of its threads (whose scan crashes the checker) is not used as a
// root. Leaks from our own code are still reported.

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libjvm.so\n"
           "leak:libjava.so\n"
           "leak:libjli.so\n"
           "leak:libzip.so\n"
           "leak:libz.so\n"
           "leak:_dl_map_object_deps\n"
           "leak:add_to_global_resize\n";
}

extern "C" const char* __lsan_default_options() { return "use_tls=0"; }

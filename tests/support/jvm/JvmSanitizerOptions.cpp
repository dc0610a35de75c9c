// Leak checking with a Java VM in the process. The VM keeps its own
// allocations (code blobs, method data, ids, its jar readers, the libraries
// it opened) for the life of the process, which the leak checker would
// report; and scanning thread-local storage of the VM's threads crashes the
// checker, so that one kind of root is not scanned. Leaks from our own code
// are still reported.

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

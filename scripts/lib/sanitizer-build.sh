# The sanitizer build (ASan+UBSan in build/test), shared by scripts/test and
# scripts/soak so both configure it the same way. Source it after setting
# `root` to the repository; then `sanitizer_build JOBS [cmake --build args]`
# and `sanitizer_run_env` before running what it built.
sanitizer_build_dir="$root/build/test"

sanitizer_build() {
  local jobs=$1
  shift
  cmake -S "$root" -B "$sanitizer_build_dir" -DCMAKE_BUILD_TYPE=Debug -DTOYTOWN_SANITIZE=ON -DTOYTOWN_BENCH=OFF \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" >/dev/null
  cmake --build "$sanitizer_build_dir" -j "$jobs" "$@"
}

# How the sanitizer build's programs run (a caller's own settings win).
sanitizer_run_env() {
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
}

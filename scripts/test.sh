#!/usr/bin/env bash
# Builds the tests configuration (libstdc++ assertions and array bounds checks on) and runs
# every test with CTest in parallel.
#   scripts/test.sh              the tests configuration
#   scripts/test.sh --sanitize   the same under AddressSanitizer and UndefinedBehaviorSanitizer
#   further arguments are passed to ctest (for example -R text)
# Where clang is installed, the fuzz programs of the readers then run a short smoke run each
# (scripts/fuzz.sh --smoke), so that a reader a change breaks shows here.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sanitize=OFF
name=tests
ctest_args=()
for a in "$@"; do
  case "$a" in
    --sanitize) sanitize=ON; name=sanitize ;;
    *) ctest_args+=("$a") ;;
  esac
done
# Status 3, as scripts/build.sh: every test ran and passed, but numpy could not be installed for
# the python3 of PATH (the tests take the system's interpreter); the line that says what to run
# is repeated at the end.
deps_status=0
"$root/scripts/install-deps.sh" || deps_status=$?
if [ "$deps_status" -ne 0 ] && [ "$deps_status" -ne 3 ]; then exit "$deps_status"; fi
"$root/scripts/check-layers.sh"
build="$root/build/$name"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DNOLT_BUILD_TESTS=ON -DNOLT_CHECKED=ON -DNOLT_SANITIZE=$sanitize -DNOLT_BUILD_BENCH=ON
# New jobs wait while the machine is loaded: several builds may share it.
cmake --build "$build" --parallel "$(nproc)" -- -l "$(nproc)"
if [ "$sanitize" = ON ]; then
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi
(cd "$build" &&
  ctest --output-on-failure --parallel "$(nproc)" --timeout 900 ${ctest_args[@]+"${ctest_args[@]}"})
if command -v clang++ >/dev/null 2>&1; then
  "$root/scripts/fuzz.sh" --smoke
fi
if [ "$deps_status" -eq 3 ]; then
  echo "test.sh: numpy is missing for $(command -v python3): run \"$(command -v python3) -m pip" \
    "install numpy matplotlib\" (the tests used /usr/bin/python3)"
  exit 3
fi

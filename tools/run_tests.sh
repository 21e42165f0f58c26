#!/usr/bin/env bash
# Builds everything and runs every test: once as the program ships, then
# installed and packaged (tools/check_install.sh), short fuzzing runs
# (HALVORSQUINT_FUZZ_SECONDS, default 60), then the whole suite
# once more with AddressSanitizer and UndefinedBehaviorSanitizer, where any
# report fails the run. HALVORSQUINT_JOBS caps the parallel jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/ensure_packages.sh cmake g++ make googletest libgtest-dev libgmock-dev libvterm-dev \
  libbenchmark-dev strace libcli11-dev nlohmann-json3-dev scdoc mandoc groff-base bash-completion \
  lintian dpkg-dev file g++-mingw-w64-x86-64-posix wine wine64 git nodejs npm chromium \
  libcpp-httplib-dev pkg-config curl
jobs=${HALVORSQUINT_JOBS:-$(nproc)}

cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/test -j "$jobs"
ctest --test-dir build/test --output-on-failure -j "$jobs" --timeout 300
# The benchmarks are no tests; a short run shows that they still run, and
# that none of their benchmarks ends with an error (a scripted session or a
# command that fails).
for benchmark in edit_benchmark roster_benchmark serve_benchmark; do
  benchmarkReport=$(build/test/$benchmark --benchmark_min_time=0.01 --benchmark_format=json)
  if grep -q '"error_occurred": true' <<<"$benchmarkReport"; then
    grep '"error_message"' <<<"$benchmarkReport" >&2
    echo "$benchmark ended a benchmark with an error." >&2
    exit 1
  fi
done
# The programs installed into a prefix and as a Debian package.
bash tools/check_install.sh build/test

# The Windows build, cross-compiled: its unit tests under Wine, then whole
# sessions compared byte for byte with the build above, then the .zip. Wine
# gets a folder of its own for this run, and no display.
wineFolder=$(mktemp -d)
stopWine() {
  WINEPREFIX="$wineFolder" wineserver -k 2>/dev/null || true
  rm -rf "$wineFolder"
}
trap stopWine EXIT
(
  export WINEPREFIX="$wineFolder" WINEDEBUG=-all
  unset DISPLAY WAYLAND_DISPLAY
  # No Mono or Gecko: console programs need neither, and nobody is there to say no.
  WINEDLLOVERRIDES="mscoree=;mshtml=" timeout 300 wine wineboot -i >/dev/null 2>&1
  cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build/windows -j "$jobs"
  ctest --test-dir build/windows --output-on-failure -j "$jobs" --timeout 300
  bash tools/run_windows_tests.sh build/test build/windows
  cmake --build build/windows --target package >/dev/null
  # Only the system's own DLLs: nothing has to be shipped beside the programs.
  for program in build/windows/*.exe; do
    if x86_64-w64-mingw32-objdump -p "$program" | grep 'DLL Name' |
      grep -viE 'DLL Name: (kernel32|msvcrt|user32|advapi32|shell32|ws2_32|ucrtbase|api-ms-win-.*)\.dll'; then
      echo "$program needs a DLL that Windows does not have." >&2
      exit 1
    fi
  done
)
stopWine
trap - EXIT

# Short fuzzing runs of the whole program: arbitrary keyboard input, then
# made-up roster files as well, for half as long; then the readers of an
# import (CSV and JSON) and the merge, for half as long too.
fuzzSeconds=${HALVORSQUINT_FUZZ_SECONDS:-60}
bash tools/run_fuzzer.sh "$fuzzSeconds" program_fuzzer
bash tools/run_fuzzer.sh "$(( (fuzzSeconds + 1) / 2 ))" roster_fuzzer
bash tools/run_fuzzer.sh "$(( (fuzzSeconds + 1) / 2 ))" import_fuzzer
bash tools/run_fuzzer.sh "$(( (fuzzSeconds + 1) / 2 ))" merge_fuzzer

# A report aborts the process that made it, so the test that ran it fails.
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1
# -O1 without NDEBUG: the asserts on what cannot happen are checked too.
cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DHALVORSQUINT_SANITIZE=ON >/dev/null
cmake --build build/sanitize -j "$jobs"
ctest --test-dir build/sanitize --output-on-failure -j "$jobs" --timeout 600

#!/usr/bin/env bash
# Builds the libFuzzer target with clang in build/fuzz and runs it for
# SECONDS (default 60) on the corpus in build/fuzz/corpus, seeded from
# tests/fuzz/seeds. A crash, a sanitizer report, a hang of more than 10 s or
# a broken file invariant stops it with the input saved as
# build/fuzz/crash-* (or timeout-*) and the log in build/fuzz/fuzz.log;
# replay one with
#   build/fuzz/program_fuzzer build/fuzz/crash-...
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
bash tools/ensure_packages.sh cmake clang libclang-rt-14-dev make
jobs=${HALVORSQUINT_JOBS:-$(nproc)}

# -O1 without NDEBUG: the asserts on what cannot happen stay in.
CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DHALVORSQUINT_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build build/fuzz -j "$jobs" --target program_fuzzer

mkdir -p build/fuzz/corpus
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1
cd build/fuzz
echo "Fuzzing the program for $seconds s (log: build/fuzz/fuzz.log)"
if ./program_fuzzer -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
  -dict=../../tests/fuzz/program_fuzzer.dict -print_final_stats=1 \
  corpus ../../tests/fuzz/seeds >fuzz.log 2>&1; then
  grep -E '^(Done|stat::)' fuzz.log
else
  tail -n 60 fuzz.log
  echo "The fuzzer found a fault; the input is saved in build/fuzz (crash-*, timeout-*, leak-*)." >&2
  exit 1
fi

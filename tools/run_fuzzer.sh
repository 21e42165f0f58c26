#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build/fuzz and runs one of them
# for SECONDS (default 60): program_fuzzer (the default) types arbitrary
# bytes into the whole program; roster_fuzzer also makes up the roster file;
# import_fuzzer reads arbitrary bytes as the CSV and JSON of an import;
# merge_fuzzer merges three rosters it makes up from them.
# The corpus grows in build/fuzz/TARGET-corpus, seeded from tests/fuzz/seeds
# (tests/fuzz/import_seeds for import_fuzzer, tests/fuzz/merge_seeds for
# merge_fuzzer).
# A crash, a sanitizer report, a hang of more than 10 s or a broken invariant
# stops it with the input saved as build/fuzz/crash-* (or timeout-*, leak-*)
# and the log in build/fuzz/TARGET.log; replay one with
#   build/fuzz/TARGET build/fuzz/crash-...
#
# Usage: tools/run_fuzzer.sh [SECONDS [TARGET]]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
target=${2:-program_fuzzer}
bash tools/ensure_packages.sh cmake clang libclang-rt-dev make
jobs=${HALVORSQUINT_JOBS:-$(nproc)}
# The two program fuzzers share what a user types; the import has its own.
case "$target" in
  import_fuzzer) seeds=import_seeds dictionary=import_fuzzer.dict ;;
  merge_fuzzer) seeds=merge_seeds dictionary= ;;
  *) seeds=seeds dictionary=program_fuzzer.dict ;;
esac

# -O1 without NDEBUG: the asserts on what cannot happen stay in.
CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DHALVORSQUINT_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build build/fuzz -j "$jobs" --target "$target"

export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1
cd build/fuzz
mkdir -p "$target-corpus"
echo "Fuzzing with $target for $seconds s (log: build/fuzz/$target.log)"
if "./$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
  ${dictionary:+-dict="../../tests/fuzz/$dictionary"} -print_final_stats=1 \
  "$target-corpus" "../../tests/fuzz/$seeds" >"$target.log" 2>&1; then
  grep -E '^(Done|stat::)' "$target.log"
else
  tail -n 60 "$target.log"
  echo "$target found a fault; the input is saved in build/fuzz (crash-*, timeout-*, leak-*)." >&2
  exit 1
fi

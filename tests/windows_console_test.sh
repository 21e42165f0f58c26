#!/usr/bin/env bash
# Runs the Windows console test program under Wine on a pseudo-terminal:
# Wine gives a program a console whose buffer can be read back only when it
# starts on a terminal. The program's report goes to a file and is printed
# afterwards, as the terminal would draw it with the console's sequences.
#   tests/windows_console_test.sh WINE TEST_PROGRAM
set -euo pipefail
wine=$1
program=$2
report=$(mktemp)
trap 'rm -f "$report"' EXIT
status=0
WINEDEBUG=-all script -qec "$(printf '%q %q >%q 2>&1' "$wine" "$program" "$report")" /dev/null \
  </dev/null >/dev/null || status=$?
cat "$report"
exit "$status"

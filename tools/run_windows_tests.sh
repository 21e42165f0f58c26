#!/usr/bin/env bash
# Runs the Windows programs under Wine on scripted sessions, on pipes, and
# compares everything they leave with what the host's programs leave on the
# same input in the same files: standard output and standard error byte for
# byte, the exit status, and every file in the folder (the roster, a backup).
# Any difference fails. The editor's sessions cover the title, every family
# of editors, the end of input and a missing or short file; the tool's cover
# export, import, diff and check.
#   tools/run_windows_tests.sh [HOST_BUILD [WINDOWS_BUILD]]   (build/test, build/windows)
# WINEPREFIX may name a prepared Wine folder; otherwise a temporary one is made.
set -euo pipefail
cd "$(dirname "$0")/.."

hostBuild=$(realpath "${1:-build/test}")
windowsBuild=$(realpath "${2:-build/windows}")
for program in "$hostBuild/halvorsquint" "$hostBuild/make_demo_roster" \
  "$windowsBuild/halvorsquint.exe"; do
  if [ ! -x "$program" ]; then
    echo "run_windows_tests: $program is not built" >&2
    exit 2
  fi
done

work=$(mktemp -d)
ownPrefix=false
if [ -z "${WINEPREFIX:-}" ]; then
  export WINEPREFIX="$work/wine"
  ownPrefix=true
fi
cleanUp() {
  if $ownPrefix; then
    wineserver -k 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanUp EXIT
export WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY
# The Windows programs pass the game's bytes through on pipes; so do the
# host's in the C locale (in a UTF-8 locale the editor would speak UTF-8).
export LC_ALL=C
# Started from a terminal, Wine gives each program a console of its own, as
# a double click would, and the program would wait for Enter at its end;
# these sessions are a shell's.
export HALVORSQUINT_NO_WAIT=1
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Preparing a Wine folder (once; it can take a minute)"
  # No Mono or Gecko: console programs need neither, and nobody is there to say no.
  WINEDLLOVERRIDES="mscoree=;mshtml=" timeout 300 wine wineboot -i >/dev/null 2>&1
fi

passed=0
failed=0
caseFolder=""

# Counts a case and says how it went; fails when anything differs.
Tally() {  # Tally NAME [PROBLEM ...]
  local name=$1
  shift
  if [ $# -eq 0 ]; then
    passed=$((passed + 1))
    echo "same:    $name"
    return 0
  fi
  failed=$((failed + 1))
  echo "DIFFERS: $name: $*"
  return 1
}

# A fresh fixture folder for the next case; the case's files go into it.
NewCase() {
  caseFolder="$work/case-$((passed + failed + 1))"
  mkdir -p "$caseFolder/fixture"
}

DemoRoster() {  # DemoRoster NAME [RECORDS [SEED]]
  "$hostBuild/make_demo_roster" "$caseFolder/fixture/$1" "${2:-20}" "${3:-1996}" >/dev/null
}

# RunBoth NAME INPUT PROGRAM [ARGUMENT...]: runs the host's PROGRAM and the
# Windows PROGRAM.exe, each in its own copy of the fixture folder, with INPUT
# (a printf format) on standard input, then compares what they left.
RunBoth() {
  local name=$1 input=$2 program=$3
  shift 3
  local side
  for side in host windows; do
    rm -rf "${caseFolder:?}/$side"
    cp -r "$caseFolder/fixture" "$caseFolder/$side"
    local command=("$hostBuild/$program")
    if [ "$side" = windows ]; then
      # Wine reads Unix file names and arguments in its locale's character
      # set; in the C locale it would mangle every letter beyond ASCII.
      command=(env LC_ALL=C.UTF-8 wine "$windowsBuild/$program.exe")
    fi
    local status=0
    # shellcheck disable=SC2059
    (cd "$caseFolder/$side" &&
      printf "$input" | timeout 120 "${command[@]}" "$@" >../$side.out 2>../$side.err) ||
      status=$?
    echo "$status" >"$caseFolder/$side.status"
  done
  local problems=()
  cmp -s "$caseFolder/host.out" "$caseFolder/windows.out" || problems+=("standard output")
  cmp -s "$caseFolder/host.err" "$caseFolder/windows.err" || problems+=("standard error")
  cmp -s "$caseFolder/host.status" "$caseFolder/windows.status" ||
    problems+=("exit status $(cat "$caseFolder/host.status") / $(cat "$caseFolder/windows.status")")
  diff -r "$caseFolder/host" "$caseFolder/windows" >/dev/null || problems+=("files")
  if [ "$(cat "$caseFolder/host.status")" = 124 ]; then
    problems+=("the host's program did not end")
  fi
  Tally "$name" "${problems[@]}" || {
    diff -r "$caseFolder/host" "$caseFolder/windows" | head -5 || true
    cmp "$caseFolder/host.out" "$caseFolder/windows.out" | head -2 || true
    head -c 400 "$caseFolder/windows.err"
  }
}

# Asks a running serve (its printed line in the file $1) what the page asks,
# and some things it must refuse; prints each answer's status and body.
AskServe() {
  local line url port token base
  line=$(tr -d '\r' <"$1")
  url=${line##* at }
  port=${url#http://127.0.0.1:}
  port=${port%%/*}
  token=${url##*token=}
  base="http://127.0.0.1:$port"
  local cookie="X-Halvorsquint-Token: $token" origin="Origin: $base" json="Content-Type: application/json"
  local ask=(curl -s --max-time 20 -w ' %{http_code}\n')
  "${ask[@]}" -o /dev/null "$base/api/roster"
  "${ask[@]}" -o /dev/null -H "$cookie" -H "Host: attacker.example:$port" "$base/api/roster"
  "${ask[@]}" -H "$cookie" "$base/api/roster"
  "${ask[@]}" -H "$cookie" -H "$origin" -H "$json" \
    -d '{"changes":[{"record":3,"item":"weightPounds","value":"400","expected":280}]}' \
    "$base/api/edit"
  "${ask[@]}" -H "$cookie" -H "$origin" -H "$json" \
    -d '{"changes":[{"record":3,"item":"weightPounds","value":"221","expected":280},{"record":4,"item":"firstName","value":"Jos\u00e9","expected":"Cedric"}]}' \
    "$base/api/edit"
  "${ask[@]}" -H "$cookie" "$base/api/changes"
  "${ask[@]}" -H "$cookie" "$base/api/export?format=csv"
}

# ServeBoth NAME: runs serve --no-browser of each build in its own copy of
# the fixture folder, asks each the same (AskServe), ends it, and compares
# the answers and the files left.
ServeBoth() {
  local name=$1 side
  for side in host windows; do
    rm -rf "${caseFolder:?}/$side"
    cp -r "$caseFolder/fixture" "$caseFolder/$side"
    local command=("$hostBuild/halvorsquint-roster")
    if [ "$side" = windows ]; then
      command=(wine "$windowsBuild/halvorsquint-roster.exe")
    fi
    (cd "$caseFolder/$side" &&
      exec timeout 120 "${command[@]}" serve --no-browser >../$side.line 2>../$side.err) &
    local server=$! waited=0
    until grep -q token= "$caseFolder/$side.line" 2>/dev/null || [ $waited -ge 600 ]; do
      sleep 0.1
      waited=$((waited + 1))
    done
    AskServe "$caseFolder/$side.line" >"$caseFolder/$side.out" 2>&1 || true
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  done
  local problems=()
  cmp -s "$caseFolder/host.out" "$caseFolder/windows.out" || problems+=("answers")
  diff -r "$caseFolder/host" "$caseFolder/windows" >/dev/null || problems+=("files")
  # The host's answers must hold the refusals, the edit and the export.
  grep -q ' 403$' "$caseFolder/host.out" && grep -q '"version":2' "$caseFolder/host.out" &&
    grep -q '^record,firstName' "$caseFolder/host.out" || problems+=("the host's answers")
  Tally "$name" "${problems[@]}" ||
    diff "$caseFolder/host.out" "$caseFolder/windows.out" | head -c 600 || true
}

# The case must have changed the roster on the host, or it tests nothing.
ExpectChanged() {
  if cmp -s "$caseFolder/fixture/rosters.dat" "$caseFolder/host/rosters.dat"; then
    failed=$((failed + 1))
    echo "DIFFERS: $1: the session changed nothing, so it shows nothing"
  fi
}

# ---- the editor -------------------------------------------------------------

editorCases=(
  'title, list and credits|\n0\n|same'
  'end of input on the title screen||same'
  'text editors: a code page 437 name, a name too long, a birth date|\n3\n1\nJos\202 M\201ller\n2\nAVeryLongLastNameIndeedThatIsCut\n4\n12/25/70\n0\n0\n|changed'
  'statistics editors with refused entries and dependent limits|\n2\n9\n70000\n1234\n10\n99999\n1000\n18\n9999\n6\n0\n0\n|changed'
  'physical editors with legends: position, skin colour, hand|\n4\n24\n9\n2\n29\n3\n30\n1\n0\n0\n|changed'
  'the height in feet and inches, then the weight|\n5\n25\n6\n11\n26\n215\n0\n0\n|changed'
  'rating editors|\n6\n31\n99\n40\n300\n47\n12\n0\n0\n|changed'
  'CR LF line ends, letters, huge and negative numbers|\r\n7\r\n1\r\nAna\r\n9\r\nabc\r\n99999999999999\r\n-5\r\n0\r\n0\r\n|changed'
  'a Ctrl-Z byte on a pipe is no end of input|\n1\n1\nA\032B\n0\n0\n|changed'
  'the end of input in the middle of an edit|\n3\n26\n|same'
)
for entry in "${editorCases[@]}"; do
  IFS='|' read -r name input expectation <<<"$entry"
  NewCase
  DemoRoster rosters.dat
  RunBoth "editor: $name" "$input" halvorsquint
  if [ "$expectation" = changed ]; then
    ExpectChanged "editor: $name"
  fi
done

NewCase
RunBoth "editor: a missing roster file" '\n0\n' halvorsquint

NewCase
DemoRoster whole.dat
head -c 300 "$caseFolder/fixture/whole.dat" >"$caseFolder/fixture/rosters.dat"
rm "$caseFolder/fixture/whole.dat"
RunBoth "editor: a roster file that ends inside record 2" '\n2\n26\n200\n0\n1\n26\n200\n0\n0\n' \
  halvorsquint

# ---- the command-line tool --------------------------------------------------

hostTool=false
windowsTool=false
if [ -x "$hostBuild/halvorsquint-roster" ] &&
  "$hostBuild/halvorsquint-roster" --version >/dev/null 2>&1; then
  hostTool=true
fi
if [ -f "$windowsBuild/halvorsquint-roster.exe" ] &&
  timeout 120 wine "$windowsBuild/halvorsquint-roster.exe" --version >/dev/null 2>&1; then
  windowsTool=true
fi

if ! $hostTool && ! $windowsTool; then
  echo "****************************************************************************"
  echo "SKIPPED: halvorsquint-roster --version fails in both builds, so the tool's"
  echo "SKIPPED: export, import, diff and check are not compared."
  echo "****************************************************************************"
elif ! $hostTool || ! $windowsTool; then
  failed=$((failed + 1))
  echo "DIFFERS: halvorsquint-roster --version works only in the $($hostTool && echo host ||
    echo Windows) build"
else
  NewCase
  RunBoth "tool: --version" '' halvorsquint-roster --version

  for arguments in "export" "export --format json" "export --format csv --records 2-5" \
    "export --format json --records 19-20 -o out.json" "check"; do
    NewCase
    DemoRoster rosters.dat
    # shellcheck disable=SC2086
    RunBoth "tool: $arguments" '' halvorsquint-roster $arguments
  done

  NewCase
  DemoRoster rosters.dat
  printf 'record,weightPounds,firstName,position\r\n3,215,Jos\xc3\xa9,PG\r\n5,"180","M\xc3\xbcller",c\r\n' \
    >"$caseFolder/fixture/players.csv"
  RunBoth "tool: import of a CSV with CR LF, quotes and words" '' halvorsquint-roster import \
    players.csv
  ExpectChanged "tool: import of a CSV"

  NewCase
  DemoRoster rosters.dat
  printf '[{"record": 2, "heightInches": 80, "lastName": "\\u00c5berg"}]' \
    >"$caseFolder/fixture/players.json"
  RunBoth "tool: import of JSON without a backup" '' halvorsquint-roster import --format json \
    --no-backup players.json
  ExpectChanged "tool: import of JSON"

  NewCase
  DemoRoster rosters.dat
  RunBoth "tool: import from standard input, dry run" \
    'record;weightPounds\r\n4;230\r\n' halvorsquint-roster import --dry-run -

  NewCase
  DemoRoster rosters.dat
  printf 'record,weightPounds,fgMade\n1,400,3\n2,99,0\n3,x,0\n' >"$caseFolder/fixture/bad.csv"
  RunBoth "tool: an import that is refused" '' halvorsquint-roster import bad.csv

  NewCase
  DemoRoster rosters.dat
  DemoRoster other.dat 21 7
  head -c 1000 "$caseFolder/fixture/rosters.dat" >"$caseFolder/fixture/short.dat"
  RunBoth "tool: diff of two rosters" '' halvorsquint-roster diff rosters.dat other.dat
  RunBoth "tool: diff of two rosters as JSON" '' halvorsquint-roster diff rosters.dat other.dat \
    --format json
  RunBoth "tool: diff of a roster with itself" '' halvorsquint-roster diff rosters.dat rosters.dat
  RunBoth "tool: diff with a cut roster" '' halvorsquint-roster diff rosters.dat short.dat
  RunBoth "tool: check of a cut roster" '' halvorsquint-roster check -f short.dat

  # serve: the same requests from this host to the host's server and to the
  # Windows one (Wine's loopback is the host's), answers and files compared.
  if command -v curl >/dev/null; then
    NewCase
    DemoRoster rosters.dat
    ServeBoth "tool: serve answers the host's requests"
  else
    failed=$((failed + 1))
    echo "DIFFERS: serve: curl is not installed, so the server is not asked"
  fi

  # A folder whose name no ANSI code page holds (Latin and Cyrillic letters),
  # and a value with an accented letter: the Windows programs take their
  # command line as UTF-16, so they open and store what the host's do.
  folder='Mäx Игры'
  NewCase
  mkdir "$caseFolder/fixture/$folder"
  DemoRoster "$folder/rosters.dat"
  DemoRoster "$folder/other.dat" 21 7
  printf 'record,firstName,birthPlace\r\n2,Andr\xc3\xa9,"Montr\xc3\xa9al, QC"\r\n' \
    >"$caseFolder/fixture/$folder/players.csv"
  RunBoth "tool: list -f in a folder named $folder" '' halvorsquint-roster list \
    -f "$folder/rosters.dat"
  RunBoth "tool: diff of two rosters in it" '' halvorsquint-roster diff "$folder/rosters.dat" \
    "$folder/other.dat"
  RunBoth "tool: export -o into it" '' halvorsquint-roster export -f "$folder/rosters.dat" \
    -o "$folder/players.json"
  RunBoth "tool: import of a CSV in it" '' halvorsquint-roster import -f "$folder/rosters.dat" \
    "$folder/players.csv"
  RunBoth "tool: merge into a new file in it" '' halvorsquint-roster merge "$folder/rosters.dat" \
    "$folder/rosters.dat" "$folder/other.dat" -o "$folder/merged.dat"
  RunBoth "tool: set with an accented letter in the value" '' halvorsquint-roster set \
    -f "$folder/rosters.dat" 3 "birthPlace=Montr$(printf '\xc3\xa9')al, QC" firstName=Iv$(printf '\xc3\xa9')
  if cmp -s "$caseFolder/fixture/$folder/rosters.dat" "$caseFolder/host/$folder/rosters.dat"; then
    failed=$((failed + 1))
    echo "DIFFERS: tool: set with an accented letter: the host's set changed nothing"
  fi
  RunBoth "editor: a roster named on the command line in it" '\n0\n' halvorsquint \
    "$folder/rosters.dat"
fi

echo "windows: $passed passed, $failed failed"
[ "$failed" -eq 0 ]

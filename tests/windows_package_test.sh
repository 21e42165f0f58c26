#!/usr/bin/env bash
# Builds the Windows .zip with cpack into a temporary folder and checks what
# a Windows user unpacks: the two programs, README.txt and LICENSE.txt and
# nothing else; both texts with CR LF line ends, the licence the same text as
# LICENSE; each program's version resource (file version, product name, its
# own description) and its manifest of supported Windows versions.
#   tests/windows_package_test.sh CPACK BUILD_DIR SOURCE_DIR VERSION WINDRES
set -euo pipefail
cpack=$1
build=$2
source=$(realpath "$3")
version=$4
windres=$5

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
Fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

"$cpack" --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log"
  exit 1
}
zips=("$work"/package/*.zip)
[ "${#zips[@]}" -eq 1 ] && [ -f "${zips[0]}" ] || {
  echo "FAILED: cpack wrote no one .zip"
  exit 1
}
mkdir "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "${zips[0]}")
cd "$work/unpacked"

files=$(find . -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')
[ "$files" = "LICENSE.txt README.txt halvorsquint-roster.exe halvorsquint.exe " ] ||
  Fail "the .zip holds $files"

for text in README.txt LICENSE.txt; do
  [ -s "$text" ] || { Fail "$text is missing or empty"; continue; }
  if grep -qv $'\r$' "$text"; then
    Fail "$text has a line that does not end in CR LF: $(grep -nv $'\r$' "$text" | head -1)"
  fi
  [ "$(tail -c 2 "$text" | od -An -c | tr -d ' ')" = '\r\n' ] ||
    Fail "$text does not end with CR LF"
done
cmp -s LICENSE.txt <(sed 's/$/\r/' "$source/LICENSE") ||
  Fail "LICENSE.txt is not LICENSE with CR LF line ends"
for words in "halvorsquint.exe" "halvorsquint-roster.exe" "game's folder" "double click" \
  "Press Enter to close this window." "Windows Terminal" "classic console" "Excel" \
  "CSV UTF-8" "export --bom" "Halvorsquint $version"; do
  grep -qF "$words" README.txt || Fail "README.txt does not say \"$words\""
done

descriptions=""
for program in halvorsquint halvorsquint-roster; do
  resource=$("$windres" -i "$program.exe" -O rc 2>&1) || {
    Fail "$program.exe: its resources cannot be read: $resource"
    continue
  }
  for value in "FileVersion\", \"$version\"" "ProductVersion\", \"$version\"" \
    "ProductName\", \"Halvorsquint\"" "OriginalFilename\", \"$program.exe\""; do
    grep -qF "VALUE \"$value" <<<"$resource" || Fail "$program.exe: no VALUE \"$value"
  done
  numbers=$(sed -n 's/^ *FILEVERSION //p' <<<"$resource" | tr -d ' ')
  [[ "$numbers" == "${version//./,}"* ]] || Fail "$program.exe: FILEVERSION $numbers"
  description=$(sed -n 's/.*VALUE "FileDescription", "\(.*\)"/\1/p' <<<"$resource")
  [ -n "$description" ] || Fail "$program.exe: no FileDescription"
  descriptions+="$description|"
  # Windows 10 and 11, and Windows 7, in the manifest Windows reads at start.
  for os in 8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a 35138b9a-5d96-4fbd-8e2d-a2440225f93a; do
    grep -q "supportedOS Id=\"\"{$os}\"\"" <<<"$resource" ||
      Fail "$program.exe: its manifest does not name the Windows of $os"
  done
done
[ "$(tr '|' '\n' <<<"$descriptions" | sort -u | grep -c .)" -eq 2 ] ||
  Fail "the two programs do not describe themselves apart: $descriptions"

[ "$failures" -eq 0 ] && echo "the package holds what it should"
[ "$failures" -eq 0 ]

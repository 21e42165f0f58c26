#!/usr/bin/env bash
# Checks the programs as people get them: installs a build (default
# build/test) into a temporary prefix and runs the installed programs from
# there on a demo roster, renders the installed manual pages, then builds the
# .deb, runs lintian on it, installs it with dpkg into a scratch root, runs
# the programs from there and removes the package again. Nothing outside its
# temporary folder is installed, removed or changed, so it works for any user
# and beside an installed halvorsquint. Any failure stops it with a line on
# standard error and status 1.
#
# Usage: tools/check_install.sh [BUILD_FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(realpath "${1:-build/test}")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
work=$(mktemp -d)
prefix=$work/prefix

cleanUp() {
  rm -rf "$work"
}
trap cleanUp EXIT

fail() {
  echo "check_install: $*" >&2
  exit 1
}

# Runs a command and fails, naming it, when it does not end with status 0.
run() {
  "$@" || fail "'$*' ended with status $?"
}

echo "== cmake --install into a temporary prefix"
run cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/halvorsquint bin/halvorsquint-roster \
  share/man/man1/halvorsquint.1.gz share/man/man1/halvorsquint-roster.1.gz \
  share/doc/halvorsquint/README.md share/doc/halvorsquint/copyright \
  share/doc/halvorsquint/changelog.gz share/bash-completion/completions/halvorsquint-roster; do
  [ -f "$prefix/$file" ] || fail "the install has no $file"
done
[ ! -e "$prefix/bin/make_demo_roster" ] || fail "the install holds make_demo_roster"
[ ! -e "$prefix/share/lintian" ] || fail "the install holds share/lintian, which only the .deb carries"

echo "== the installed editor on a demo roster, through pipes"
mkdir "$work/demo"
run "$build/make_demo_roster" "$work/demo/rosters.dat" >/dev/null
cp "$work/demo/rosters.dat" "$work/rosters.before"
# Record 3's weight byte is at 2 * 191 + 35; type a weight it does not hold.
stored=$(od -An -tu1 -j417 -N1 "$work/demo/rosters.dat" | tr -d ' ')
weight=$((stored == 115 ? 216 : 215))
(cd "$work/demo" && printf '\n3\n26\n%d\n0\n0\n' "$weight" |
  timeout 10 "$prefix/bin/halvorsquint" >/dev/null) ||
  fail "the installed editor did not end a scripted session with status 0"
# cmp -l: one line per differing byte, its offset from 1, old and new in octal.
changes=$(cmp -l "$work/rosters.before" "$work/demo/rosters.dat" || true)
read -r offset old new <<<"$changes" || true
[ "$(grep -c . <<<"$changes")" -eq 1 ] && [ "$offset" = 418 ] && [ $((8#$new)) -eq $((weight - 100)) ] ||
  fail "the scripted session was to change byte 417 from $stored to $((weight - 100)), but" \
    "changed (offset from 1, old and new byte in octal): ${changes:-nothing}"

echo "== the installed halvorsquint-roster"
versionLine=$("$prefix/bin/halvorsquint-roster" --version) ||
  fail "halvorsquint-roster --version ended with status $?"
grep -qwF -- "$version" <<<"$versionLine" ||
  fail "halvorsquint-roster --version printed '$versionLine', not the version $version"
cp "$work/demo/rosters.dat" "$work/rosters.edited"
exported=$("$prefix/bin/halvorsquint-roster" export -f "$work/demo/rosters.dat") ||
  fail "halvorsquint-roster export ended with status $?"
cmp -s "$work/rosters.edited" "$work/demo/rosters.dat" || fail "export changed the roster"
header=$(head -n 1 <<<"$exported" | tr -d '\r')
[[ $header == record,firstName,lastName,nickname,birthDate,birthPlace,yearsPro,* ]] ||
  fail "export's header row is '$header'"
[ "$(wc -l <<<"$exported")" -eq 21 ] ||
  fail "export wrote $(wc -l <<<"$exported") lines for 20 records and a header"
# The editor's new weight, as the tool reads it: the demo's texts hold no
# quote, so taking out the quoted fields leaves one comma between columns.
column=$(tr ',' '\n' <<<"$header" | grep -nx weightPounds | cut -d: -f1)
exportedWeight=$(sed -n 4p <<<"$exported" | tr -d '\r' | sed 's/"[^"]*"//g' | cut -d, -f"$column")
[ "$exportedWeight" = "$weight" ] ||
  fail "export shows record 3 weighing '$exportedWeight', not the $weight the editor wrote"

echo "== the installed manual pages and completion"
# page:a word of its item table
for entry in halvorsquint:WEIGHT halvorsquint-roster:weightPounds; do
  page=${entry%%:*}
  file=$prefix/share/man/man1/$page.1.gz
  report=$(mandoc -Tlint "$file" 2>&1) || true
  [ -z "$report" ] || fail "mandoc -Tlint on the installed $page(1): $report"
  report=$(gzip -dc "$file" | groff -t -man -ww -z 2>&1) || true
  [ -z "$report" ] || fail "groff on the installed $page(1): $report"
  # Without the overstrikes of bold and underline.
  rendered=$(mandoc -Tascii "$file" | sed 's/.\x08//g') ||
    fail "mandoc cannot render the installed $page(1)"
  grep -qw "${entry#*:}" <<<"$rendered" ||
    fail "the installed $page(1) does not show the item ${entry#*:}"
done
completion=$(bash -c 'source /usr/share/bash-completion/bash_completion && source "$1" &&
  complete -p halvorsquint-roster' _ "$prefix/share/bash-completion/completions/halvorsquint-roster") ||
  fail "the installed completion does not load"
[ "$completion" = "complete -F _halvorsquint_roster halvorsquint-roster" ] ||
  fail "the installed completion registers '$completion'"

echo "== the Debian package"
(cd "$build" && cpack -G DEB -B "$work/package" >/dev/null) || fail "cpack -G DEB failed"
deb=$work/package/halvorsquint_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "cpack wrote no $(basename "$deb")"
lintian --fail-on error "$deb" || fail "lintian found errors in $(basename "$deb")"

# The package goes into a scratch root with a dpkg database of its own, so
# that a halvorsquint installed on this machine is neither in the way nor
# touched. That database holds none of the system's packages: the
# dependencies are not looked at there, and the programs run against the
# system's libraries.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
scratchDpkg() {
  dpkg --root="$root" --log="$work/dpkg.log" --force-not-root --force-depends "$@"
}
scratchDpkg -i "$deb" >/dev/null 2>"$work/dpkg.errors" ||
  fail "dpkg -i into a scratch root failed: $(cat "$work/dpkg.errors")"
for program in halvorsquint halvorsquint-roster; do
  [ -x "$root/usr/bin/$program" ] || fail "the package does not install /usr/bin/$program"
done
run "$root/usr/bin/halvorsquint-roster" --help >/dev/null
run "$root/usr/bin/halvorsquint" --version >/dev/null
[ -f "$root/usr/share/man/man1/halvorsquint.1.gz" ] || fail "the package holds no halvorsquint(1)"
run scratchDpkg -r halvorsquint >/dev/null
left=$(find "$root" -path "$root/var/lib/dpkg" -prune -o ! -type d -print)
[ -z "$left" ] || fail "dpkg -r left files behind: $left"
echo "The install, the pages and the package are fine."

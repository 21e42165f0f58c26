#!/usr/bin/env bash
# A roster kept in git, with the text view and the merge driver set up as
# the README says: a diff and the log show the changed fields by name, two
# branches that change different fields of one record merge with both, and
# the same field changed differently is a conflict that git reports, with
# the tool's conflict line; settled by the README's steps (the conflict
# file's take, resolve, git add, git commit), the merge ends with every
# change of both sides.
#   git_roster_test.sh TOOL MAKE_DEMO_ROSTER
set -euo pipefail
tool=$(realpath "$1")
makeDemo=$(realpath "$2")
failed=0

fail() {
  echo "$*" >&2
  failed=1
}

repository=$(mktemp -d)
trap 'rm -rf "$repository"' EXIT
cd "$repository"
export GIT_CONFIG_NOSYSTEM=1 HOME="$repository" GIT_AUTHOR_DATE=2026-01-01T00:00:00Z \
  GIT_COMMITTER_DATE=2026-01-01T00:00:00Z
git init -q -b main
git config user.name Tester
git config user.email tester@example.org
git config diff.halvorsquint.textconv "'$tool' export --format lines -f"
git config merge.halvorsquint.name "field by field merge of rosters.dat"
git config merge.halvorsquint.driver \
  "'$tool' merge --no-backup --conflicts %P.conflicts.csv %O %A %B"
echo '[Rr][Oo][Ss][Tt][Ee][Rr][Ss].[Dd][Aa][Tt] diff=halvorsquint merge=halvorsquint' \
  >.gitattributes
for name in rosters.dat ROSTERS.DAT Rosters.Dat; do
  [ "$(git check-attr merge -- "$name")" = "$name: merge: halvorsquint" ] ||
    fail "the .gitattributes line does not match $name"
done
"$makeDemo" rosters.dat 20 >/dev/null
git add .gitattributes rosters.dat
git commit -qm "the original roster"

# The value of item NAME of record 3 as the tool reads it.
item() {
  "$tool" get -f rosters.dat 3 "$1"
}
weight=$(item weightPounds)
stamina=$(item stamina)

# One branch changes the weight, another the stamina, of the same record.
git checkout -qb heavier
"$tool" set -f rosters.dat --no-backup 3 weightPounds=$((weight + 5))
git commit -qam "record 3 heavier"
git checkout -q main
git checkout -qb fitter
"$tool" set -f rosters.dat --no-backup 3 stamina=$((stamina - 7))
git commit -qam "record 3 less stamina"

shown=$(git diff main fitter)
grep -qx -- "-3 stamina $stamina" <<<"$shown" || fail "git diff does not show the old stamina:"$'\n'"$shown"
grep -qx -- "+3 stamina $((stamina - 7))" <<<"$shown" ||
  fail "git diff does not show the new stamina:"$'\n'"$shown"
[ "$(grep -c '^[-+][0-9]' <<<"$shown")" = 2 ] || fail "git diff shows more than the one field:"$'\n'"$shown"
logged=$(git log -p -1 heavier)
grep -qx -- "+3 weightPounds $((weight + 5))" <<<"$logged" ||
  fail "git log -p does not show the new weight:"$'\n'"$logged"

git checkout -q heavier
if ! merged=$(git merge --no-edit fitter 2>&1); then
  fail "git merge of different fields failed:"$'\n'"$merged"
fi
[ "$(item weightPounds)" = $((weight + 5)) ] || fail "the merge lost the weight"
[ "$(item stamina)" = $((stamina - 7)) ] || fail "the merge lost the stamina"
status=$(git status --porcelain)
[ -z "$status" ] || fail "the merge left the tree unclean:"$'\n'"$status"

# Two branches give record 3 different weights; the second also changes the
# speed of record 5 and appends nothing.
speed=$("$tool" get -f rosters.dat 5 speed)
git checkout -q main
git checkout -qb lighter
"$tool" set -f rosters.dat --no-backup 3 weightPounds=$((weight - 3))
"$tool" set -f rosters.dat --no-backup 5 speed=$((speed - 9))
git commit -qam "record 3 lighter, record 5 slower"
git checkout -q heavier
if conflict=$(git merge --no-edit lighter 2>&1); then
  fail "git merge of one field changed differently succeeded:"$'\n'"$conflict"
fi
grep -q "CONFLICT.*rosters.dat" <<<"$conflict" || fail "git reports no conflict:"$'\n'"$conflict"
grep -qx "record 3 weightPounds: base $weight, ours $((weight + 5)), theirs $((weight - 3))" \
  <<<"$conflict" || fail "the conflict line is not shown:"$'\n'"$conflict"
grep -q "1 conflict kept as ours, see rosters.dat.conflicts.csv" <<<"$conflict" ||
  fail "the merge does not say where the conflicts are:"$'\n'"$conflict"
[ "$(git diff --name-only --diff-filter=U)" = rosters.dat ] || fail "git does not list rosters.dat as unmerged"

# The conflicted file holds ours at the conflict and theirs' other change.
[ "$(item weightPounds)" = $((weight + 5)) ] || fail "the conflict does not keep ours' weight"
[ "$("$tool" get -f rosters.dat 5 speed)" = $((speed - 9)) ] || fail "theirs' speed is lost"
[ "$(cat rosters.dat.conflicts.csv)" = "record,item,base,ours,theirs,take
3,weightPounds,$weight,$((weight + 5)),$((weight - 3))," ] ||
  fail "the conflict file is not as expected:"$'\n'"$(cat rosters.dat.conflicts.csv)"

# The README's steps: take theirs, resolve, add, commit.
sed -i '2s/$/theirs/' rosters.dat.conflicts.csv
"$tool" resolve --no-backup rosters.dat.conflicts.csv 2>/dev/null || fail "resolve failed"
[ ! -e rosters.dat.conflicts.csv ] || fail "resolve left the conflict file"
git add rosters.dat
git commit -q --no-edit || fail "the merge commit failed"
[ "$(item weightPounds)" = $((weight - 3)) ] || fail "the resolved weight is not theirs'"
[ "$(item stamina)" = $((stamina - 7)) ] || fail "the merge commit lost the stamina"
[ "$("$tool" get -f rosters.dat 5 speed)" = $((speed - 9)) ] || fail "the merge commit lost the speed"
status=$(git status --porcelain)
[ -z "$status" ] || fail "the resolved merge left the tree unclean:"$'\n'"$status"
again=$(git merge --no-edit lighter 2>&1)
grep -q "Already up to date" <<<"$again" || fail "lighter is not merged:"$'\n'"$again"

exit $failed

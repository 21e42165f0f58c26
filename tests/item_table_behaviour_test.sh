#!/usr/bin/env bash
# Checks the item tables of halvorsquint-roster(1) and of its items command
# against what the tool does: for a few items, set takes the lowest and the
# highest value that the table's row names and refuses one past either
# end, on a record written here. A limit that names another item is read
# from the record with get.
#   item_table_behaviour_test.sh TOOL_PAGE TOOL
set -euo pipefail
page=$1
tool=$2
failed=0
directory=$(mktemp -d)
trap 'rm -rf "$directory"' EXIT
roster=$directory/rosters.dat

fail() {
  echo "$*" >&2
  failed=1
}

# One record: item 9 (FGA, bytes 0-1) 100, item 10 (FGM, bytes 2-3) 40,
# item 18 (PF, bytes 18-19) 13, item 7 (games, byte 30) 10, item 19 (DQ,
# byte 31) 1; every other byte 0.
fresh_roster() {
  head -c 191 /dev/zero >"$roster"
  put 0 '\x64\x00\x28\x00'
  put 18 '\x0d\x00'
  put 30 '\x0a\x01'
}

put() {
  printf "$2" | dd of="$roster" bs=1 seek="$1" conv=notrunc status=none
}

value_of() {
  "$tool" get -f "$roster" 1 "$1"
}

# A bound as the page spells it: a number, an item, or "K times" an item,
# with the values of the record fresh_roster writes.
bound() {
  case $1 in
    *' times '*) echo $((${1%% times *} * $(value_of "${1##* times }"))) ;;
    [a-z]*) value_of "$1" ;;
    *) echo "$1" ;;
  esac
}

# Whether set stores value for name (exit 0 and get shows it back).
takes() {
  fresh_roster
  "$tool" set -f "$roster" --no-backup 1 "$1=$2" 2>/dev/null && [ "$(value_of "$1")" = "$2" ]
}

refuses() {
  fresh_roster
  local status=0
  "$tool" set -f "$roster" --no-backup 1 "$1=$2" 2>/dev/null || status=$?
  [ "$status" = 1 ]
}

# What each table says an item accepts: "name|values", values as
# "-32768 to 32767" or "fgMade to 32767", without the unit or the words.
page_values() {
  mandoc -Tascii -O width=200 "$page" | sed 's/.\x08//g' | tr -s ' ' |
    sed -nE 's/^ [0-9]+ ([a-zA-Z]+) [0-9-]+ (.*)$/\1|\2/p' |
    sed -E 's/ (inches|pounds)$//; s/: .*//'
}
items_values() {
  local listing header column
  listing=$("$tool" items)
  header=$(head -1 <<<"$listing")
  column=${header%%accepts*}
  tail -n +2 <<<"$listing" | while IFS= read -r line; do
    local name=${line#* }
    name=${name#"${name%%[! ]*}"}
    echo "${name%% *}|${line:${#column}}"
  done | sed -E 's/: .*//'
}

for source in page items; do
  table=$("${source}_values")
  for name in fgAttempted fgMade minutes assists collegeId personalFouls disqualifications \
    gamesPlayed heightInches weightPounds position stamina; do
    values=$(grep -E "^$name\|" <<<"$table" | cut -d'|' -f2) || true
    if [ -z "$values" ]; then
      fail "the $source table has no row for $name"
      continue
    fi
    fresh_roster
    lowest=$(bound "${values%% to *}")
    rest=${values#* to }
    highest=$(bound "${rest%%,*}")
    if [[ $rest == *', at least '* ]]; then
      needs=${rest#*, at least }
      while [ -n "$needs" ]; do
        need=${needs%% and *}
        [[ $needs == *' and '* ]] && needs=${needs#* and } || needs=''
        if [[ $need == *' / '* ]]; then
          least=$(value_of "${need%% / *}")
          divisor=${need##* / }
          least=$(((least + divisor - 1) / divisor))
        else
          least=$(value_of "$need")
        fi
        ((least > lowest)) && lowest=$least
      done
    fi
    where="$source, $name"
    takes "$name" "$lowest" || fail "$where: set refuses $lowest, the lowest of \"$values\""
    takes "$name" "$highest" || fail "$where: set refuses $highest, the highest of \"$values\""
    refuses "$name" $((lowest - 1)) || fail "$where: set takes $((lowest - 1)), below \"$values\""
    refuses "$name" $((highest + 1)) || fail "$where: set takes $((highest + 1)), above \"$values\""
  done
done

exit "$failed"

#!/usr/bin/env bash
# Checks the built manual pages: both render without a single warning from
# mandoc or groff, and their item tables say what the item table holds,
# spelled out here so that a wrong offset or limit fails instead of agreeing
# with itself.
#   manual_pages_test.sh VERSION EDITOR_PAGE TOOL_PAGE
set -euo pipefail
version=$1
editorPage=$2
toolPage=$3
failed=0

fail() {
  echo "$*" >&2
  failed=1
}

for page in "$editorPage" "$toolPage"; do
  report=$(mandoc -Tlint "$page" 2>&1) || true
  [ -z "$report" ] || fail "mandoc -Tlint on $page:"$'\n'"$report"
  report=$(groff -t -man -ww -z "$page" 2>&1) || fail "groff failed on $page"
  [ -z "$report" ] || fail "groff -ww on $page:"$'\n'"$report"
  if grep -q '@[A-Z_]*@' "$page"; then
    fail "$page still holds a placeholder of its template"
  fi
done

# The text of a page, without the overstrikes of bold and underline, its
# runs of blanks made one blank.
rendered() {
  mandoc -Tascii -O width=100 "$1" | sed 's/.\x08//g' | tr -s ' '
}

# page|a whole line of the rendered page
expected=(
  "$toolPage| 1 firstName 92-111 text, at most 19 characters"
  "$toolPage| 3 nickname 112-132 text, at most 20 characters"
  "$toolPage| 4 birthDate 139-147 text, at most 8 characters"
  "$toolPage| 8 minutes 26-27 -32768 to 9999"
  "$toolPage| 7 gamesPlayed 30 0 to 255, at least personalFouls"
  "$toolPage| 9 fgAttempted 0-1 fgMade to 32767"
  "$toolPage| 17 assists 16-17 -32768 to 32767"
  "$toolPage| 10 fgMade 2-3 -32768 to fgAttempted"
  "$toolPage| 18 personalFouls 18-19 -32768 to 6 times gamesPlayed"
  "$toolPage| 19 disqualifications 31 0 to gamesPlayed"
  "$toolPage| 24 position 33 0 to 4: C, PF, SF, SG, PG"
  "$toolPage| 25 heightInches 34 0 to 255 inches"
  "$toolPage| 26 weightPounds 35 100 to 355 pounds"
  "$toolPage| 27 collegeId 37-38 -32768 to 32767"
  "$toolPage| 29 skinColor 39 0 to 3: Brown, Black, Bright, White"
  "$toolPage| 47 strength 61 0 to 255"
  "$editorPage| 3 NICKNAME a line, cut to 20 characters"
  "$editorPage| 9 FGA at most 60000"
  "$editorPage| 10 FGM at most FGA"
  "$editorPage| 18 PF at most 6 times GAMES"
  "$editorPage| 25 HEIGHT feet, then inches; at most 255 inches in all"
  "$editorPage| 26 WEIGHT at most 355"
  "$editorPage| 27 COLLEGE any number"
  "$editorPage| 30 HAND at most 1: Right, Left"
  "$editorPage|halvorsquint $version "
  "$toolPage|halvorsquint $version "
  "$toolPage| Refused or found, with nothing written: a value or row that the rules refuse"
  "$toolPage| Not done: a wrong command line (an unknown command, option or item, a missing"
  "$toolPage|halvorsquint-roster set [-f file] [--dry-run] [-q] [--backup[=control] | --no-backup]"
  "$toolPage| [--records A-B] [--where condition]... item=value..."
  "$toolPage|an item's number is no column name"
)
declare -A text
text[$editorPage]=$(rendered "$editorPage")
text[$toolPage]=$(rendered "$toolPage")
for row in "${expected[@]}"; do
  page=${row%%|*}
  line=${row#*|}
  grep -qF -- "$line" <<<"${text[$page]}" || fail "$page does not show: $line"
done

# Every item has its row, numbered 1 to 47 in order.
for page in "$editorPage" "$toolPage"; do
  numbers=$(sed -n '/^ITEMS/,/^CODE PAGE/p' <<<"${text[$page]}" | grep -oE '^ [0-9]+ ' |
    tr -d ' ' | tr '\n' ' ')
  [ "$numbers" = "$(seq -s ' ' 1 47) " ] || fail "$page lists the items $numbers"
done

# At 80 columns, as man shows a page on a terminal (groff) and as mandoc
# does, the item tables run from their heading row to item 47 without an
# empty row, and without a name broken over two lines.
for page in "$editorPage" "$toolPage"; do
  for renderer in "groff -t -man -Tascii -rLL=80n" "mandoc -Tascii -O width=80"; do
    table=$($renderer "$page" 2>/dev/null | sed 's/.\x08//g' |
      sed -n '/^ITEMS/,/^CODE PAGE/p' | sed -n '/^ *item  /,/^ *47  /p')
    [ "$(grep -c '^ *47  ' <<<"$table")" -eq 1 ] || fail "$renderer: no item table in $page"
    if grep -q '^ *$' <<<"$table"; then
      fail "$renderer at 80 columns leaves an empty row in the item table of $page"
    fi
    # The longest names stay whole, so that they can be copied.
    if [ "$page" = "$toolPage" ]; then
      for row in " 19 disqualifications 31 " " 38 offensiveRebounding 52 "; do
        tr -s ' ' <<<"$table" | grep -qF -- "$row" ||
          fail "$renderer at 80 columns does not show the row$row"
      done
    fi
  done
done

exit "$failed"

#!/usr/bin/env bash
# Runs the bash completion of halvorsquint-roster on typed command lines, as
# bash-completion would, and checks what it offers: the lines below, and
# every option that the program's --help names, for the program and for
# each of its commands.
#   completion_test.sh BASH_COMPLETION_SCRIPT COMPLETION PROGRAM
set -uo pipefail
# shellcheck disable=SC1090
source "$1"
# shellcheck disable=SC1090
source "$2"
program=$(realpath "$3")

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder" || exit 1
touch rosters.dat players.csv
mkdir saves

# What the completion offers for a line typed up to its end, sorted, one
# line. Readline splits words at blanks and at the breaks of
# COMP_WORDBREAKS, such as "=", which then stands as a word of its own.
Offers() {
  local line=$1 word
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMP_WORDS=()
  read -ra words <<<"$line"
  for word in "${words[@]}"; do
    while [[ $word == *=* ]]; do
      [[ -n ${word%%=*} ]] && COMP_WORDS+=("${word%%=*}")
      COMP_WORDS+=("=")
      word=${word#*=}
    done
    [[ -n $word ]] && COMP_WORDS+=("$word")
  done
  [[ $line == *' ' ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _halvorsquint_roster
  if ((${#COMPREPLY[@]} > 0)); then
    printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
  fi
}

# Outside a real completion compopt refuses to run; what it sets is readline's.
compopt() { :; }

# typed line|what it offers
cases=(
  "halvorsquint-roster |add check copy diff export get import items list merge move remove resolve serve set show swap undo "
  "halvorsquint-roster copy --items stam|stamina "
  "halvorsquint-roster list --where lastN|lastName= "
  "halvorsquint-roster get --records 1-3 stam|stamina "
  "halvorsquint-roster remove --f|--file --force "
  "halvorsquint-roster add --from |players.csv rosters.dat saves "
  "halvorsquint-roster items --format |json text "
  "halvorsquint-roster items -|--format --help -h "
  "halvorsquint-roster ex|export "
  "halvorsquint-roster --v|--version "
  "halvorsquint-roster get |"
  "halvorsquint-roster get 3 weig|weightPounds "
  "halvorsquint-roster get 3 weightPounds fgA|fgAttempted "
  "halvorsquint-roster -f rosters.dat get 3 heig|heightInches "
  "halvorsquint-roster get -f rosters.dat 3 heig|heightInches "
  "halvorsquint-roster set 3 wei|weightPounds= "
  "halvorsquint-roster set 3 position=P|PF PG "
  "halvorsquint-roster set 3 skinColor=|Black Bright Brown White "
  "halvorsquint-roster set 3 hand=L|Left "
  "halvorsquint-roster set 3 weightPounds=|"
  "halvorsquint-roster set |"
  "halvorsquint-roster set --where posi|position= "
  "halvorsquint-roster set --where position=S|SF SG "
  "halvorsquint-roster set --where position=C sta|stamina= "
  "halvorsquint-roster set --records 1-5 sta|stamina= "
  "halvorsquint-roster set --w|--where "
  "halvorsquint-roster export --format |csv json lines "
  "halvorsquint-roster merge --format |json text "
  "halvorsquint-roster merge --t|--theirs "
  "halvorsquint-roster merge --append |both "
  "halvorsquint-roster merge --l|--later-wins "
  "halvorsquint-roster resolve -|--backup --help --no-backup --roster -f -h "
  "halvorsquint-roster merge rosters.dat r|rosters.dat "
  "halvorsquint-roster diff --format |json text "
  "halvorsquint-roster export --format=j|json "
  "halvorsquint-roster list --file=ro|rosters.dat "
  "halvorsquint-roster import --d|--dry-run "
  "halvorsquint-roster import --b|--backup "
  "halvorsquint-roster set --backup=nu|numbered "
  "halvorsquint-roster import --backup=n|never nil none numbered "
  "halvorsquint-roster set 3 --no|--no-backup "
  "halvorsquint-roster serve --n|--no-backup --no-browser "
  "halvorsquint-roster serve --port |"
  "halvorsquint-roster export --r|--records "
  "halvorsquint-roster diff -|--format --help -h "
  "halvorsquint-roster -f |players.csv rosters.dat saves "
  "halvorsquint-roster export -o pl|players.csv "
  "halvorsquint-roster import |players.csv rosters.dat saves "
  "halvorsquint-roster diff rosters.dat r|rosters.dat "
  "halvorsquint-roster export --b|--bom "
  "halvorsquint-roster export --w|--where --words "
  "halvorsquint-roster export --output |players.csv rosters.dat saves "
  "halvorsquint-roster import --encoding |cp1252 cp437 utf-8 "
  "halvorsquint-roster import --encoding cp1252 p|players.csv "
  "halvorsquint-roster set -q 3 sta|stamina= "
  "halvorsquint-roster serve --port 8080 --r|--read-only "
)
failed=0
for row in "${cases[@]}"; do
  line=${row%%|*}
  want=${row#*|}
  got=$(Offers "$line")
  if [[ $got != "$want" ]]; then
    echo "'$line': offers '$got', wanted '$want'" >&2
    failed=1
  fi
done

# The options of a --help: the words before the first blank of its lines
# that begin with an option, apart at their commas.
HelpOptions() {
  "$program" "$@" --help | sed -nE 's/^  (-[^ ]*).*/\1/p' | tr ',' '\n'
}
for command in '' list show get set export import serve diff merge check items; do
  offered=" $(Offers "halvorsquint-roster ${command:+$command }-")"
  helped=$(HelpOptions $command)
  if [[ -z $helped ]]; then
    echo "halvorsquint-roster $command --help names no option" >&2
    failed=1
  fi
  for option in $helped; do
    if [[ $offered != *" $option "* ]]; then
      echo "'halvorsquint-roster $command -': offers no $option, which --help names" >&2
      failed=1
    fi
  done
done
exit "$failed"

#!/usr/bin/env bash
# Checks that the licence is said the same way everywhere: LICENSE, the
# Debian copyright file and both manual pages name the MIT licence and the
# same holder, and the copyright file carries LICENSE's text word for word.
#   licence_test.sh SOURCE_DIR EDITOR_PAGE TOOL_PAGE
set -euo pipefail
source=$1
failed=0

fail() {
  echo "$*" >&2
  failed=1
}

holder="Copyright (c) 2026 The Halvorsquint developers"
grep -qxF "$holder" "$source/LICENSE" || fail "LICENSE does not say: $holder"
head -1 "$source/LICENSE" | grep -qxF "MIT License" || fail "LICENSE is not headed MIT License"
copyright=$source/packaging/copyright
grep -qxF "Copyright: 2026 The Halvorsquint developers" "$copyright" ||
  fail "packaging/copyright names another holder"
[ "$(grep -c '^License: Expat$' "$copyright")" -eq 2 ] ||
  fail "packaging/copyright does not give the files the Expat (MIT) licence and its text"

# The text after the copyright line, as words, against the copyright file's
# licence paragraph without its leading blanks and its " ." lines.
words() { tr -s ' \n' '\n\n' | grep -v '^$'; }
licence=$(sed '1,/^Copyright/d' "$source/LICENSE" | words)
packaged=$(sed -n '/^License: Expat$/,$p' "$copyright" | tail -n +2 | sed -n '/^License: Expat$/,$p' |
  tail -n +2 | grep -v '^ \.$' | words)
[ -n "$licence" ] && [ "$licence" = "$packaged" ] ||
  fail "packaging/copyright's licence text differs from LICENSE"

for page in "$2" "$3"; do
  text=$(mandoc -Tascii -O width=80 "$page" | sed 's/.\x08//g' | tr -s ' \n' '  ')
  grep -qF "Copyright 2026 The Halvorsquint developers" <<<"$text" ||
    fail "$page does not name the copyright holder"
  grep -qF "MIT licence" <<<"$text" || fail "$page does not name the MIT licence"
done

exit "$failed"

// The page's comparison of the roster with another one: its backup, or the
// roster given to serve --compare FILE, read and never written. Each value
// that differs is told with the player's name and codes as words, so that
// the page can mark it and revert it with an edit.
#pragma once

#include <string>
#include <string_view>

#include "serve/served_roster.h"

namespace serve {

// POST /api/compare {"with":"backup"|"file","limit":L}: {"name", "total",
// "records":{"before","now"}, "changes":[{"record", "item", "player",
// "before", "now"}]}, at most L changes (2000 unless told) in record then
// item order. "backup", also without "with", is the backup serve made,
// else the file's newest backup on disk, else the file as serve started;
// "file" is 404 without --compare.
ServeAnswer Compare(ServedRoster& roster, std::string_view body);

}  // namespace serve

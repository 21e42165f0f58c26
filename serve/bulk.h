// One change of the page over many players at once: a bulk change (set,
// add or subtract a value, clamped to the limits when asked) or a find and
// replace over the text items, each over a selection (rows of a view, some
// items), planned and written all or nothing by the one batch pipeline, as
// one step of the undo history. A preview counts what would change.
#pragma once

#include <string_view>

#include "serve/served_roster.h"

namespace serve {

// POST /api/bulk {SELECTION, "op":"set"|"add"|"subtract", "value", "clamp",
// "preview"}: {"values", "records", "summary", "version"}.
ServeAnswer Bulk(ServedRoster& roster, std::string_view body);

// POST /api/replace {SELECTION, "find", "replace", "whole", "matchCase",
// "preview"}: the same over the selection's text items.
ServeAnswer Replace(ServedRoster& roster, std::string_view body);

}  // namespace serve

// The ratings editors, items 31-47: one routine run over a table of
// their differences.
#pragma once

#include <optional>

#include "editor/session.h"

namespace editor {

// Runs the editor of item if it is one of items 31-47.
std::optional<EditOutcome> RunRatingEditorForItem(int item, Session& session);

}  // namespace editor

// The physical and appearance editors, items 23-30: one routine run over a table of
// their differences.
#pragma once

#include <optional>

#include "editor/session.h"

namespace editor {

// Runs the editor of item if it is one of items 23-30.
std::optional<EditOutcome> RunPhysicalEditorForItem(int item, Session& session);

}  // namespace editor

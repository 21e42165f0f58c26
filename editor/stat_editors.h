// The statistics editors, items 6-22: one routine run over a table of
// their differences.
#pragma once

#include <optional>

#include "editor/session.h"

namespace editor {

// Runs the editor of item if it is one of items 6-22.
std::optional<EditOutcome> RunStatEditorForItem(int item, Session& session);

}  // namespace editor

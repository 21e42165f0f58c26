// The physical and appearance editors, items 23-30: one routine run over a table of
// their differences.
#pragma once

#include <cstdint>
#include <optional>

#include "editor/session.h"

namespace editor {

// Runs the editor of item if it is one of items 23-30.
std::optional<EditOutcome> RunPhysicalEditorForItem(int item, Session& session);

// The 16-bit value the editors of items 23 to 47 take from an entry: one
// outside -32768..32767 counts as the nearest end of that range, so that
// 65791 is refused as too large instead of passing as its low bits, 255.
std::int16_t ClampToInt16(std::int32_t entry);

}  // namespace editor

#include "editor/physical_editors.h"

namespace editor {

std::optional<EditOutcome> RunPhysicalEditorForItem(int, Session&) {
  return std::nullopt;
}

}  // namespace editor

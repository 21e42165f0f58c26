#include "editor/stat_editors.h"

namespace editor {

std::optional<EditOutcome> RunStatEditorForItem(int, Session&) {
  return std::nullopt;
}

}  // namespace editor

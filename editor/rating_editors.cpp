#include "editor/rating_editors.h"

namespace editor {

std::optional<EditOutcome> RunRatingEditorForItem(int, Session&) {
  return std::nullopt;
}

}  // namespace editor

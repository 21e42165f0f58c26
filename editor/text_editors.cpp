#include "editor/text_editors.h"

namespace editor {

EditOutcome EditTextField(int, Session&) {
  return EditOutcome::kWritten;
}
EditOutcome EditBirthDate(Session&) {
  return EditOutcome::kWritten;
}

std::optional<EditOutcome> RunTextEditorForItem(int, Session&) {
  return std::nullopt;
}

}  // namespace editor

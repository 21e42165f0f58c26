// The editors of the five text items: first name (1), last name (2),
// nickname (3), birth date (4) and birthplace (5).
#pragma once

#include <optional>

#include "editor/session.h"

namespace editor {

// Items 1, 2, 3 and 5: the whole field is rewritten, the text padded with NULs.
EditOutcome EditTextField(int item, Session& session);
// Item 4: the text and one NUL; the rest of the field keeps its bytes.
EditOutcome EditBirthDate(Session& session);

// Runs the editor of item if it is a text item.
std::optional<EditOutcome> RunTextEditorForItem(int item, Session& session);

}  // namespace editor

// The editors of the five text items: first name (1), last name (2),
// nickname (3), birth date (4) and birthplace (5). Each clears the screen,
// shows the text as the file now holds it, reads one line and writes it at
// once; a line longer than the field takes is cut to fit, so nothing is ever
// written past the field. When input ends first, nothing is written.
#pragma once

#include <optional>

#include "editor/session.h"

namespace editor {

// Items 1, 2, 3 and 5 (item must be one of them): the whole field is
// rewritten, the text padded with NULs.
EditOutcome EditTextField(int item, Session& session);
// Item 4: the text and one NUL; the rest of the field keeps its bytes.
EditOutcome EditBirthDate(Session& session);

// Runs the editor of item if it is a text item.
std::optional<EditOutcome> RunTextEditorForItem(int item, Session& session);

}  // namespace editor

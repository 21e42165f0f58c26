// The editors of the five text items: first name (1), last name (2),
// nickname (3), birth date (4) and birthplace (5). Each clears the screen,
// shows the text as the file now holds it, reads one line and writes it at
// once; a line longer than the field takes is cut to fit, so nothing is ever
// written past the field. When input ends first, nothing is written.
#pragma once

#include <optional>

#include "editor/session.h"

namespace editor {

// Runs the editor of item if it is a text item. Items 1, 2, 3 and 5 rewrite
// the whole field, the text padded with NULs; item 4 writes the text and one
// NUL, and the rest of its field keeps its bytes.
std::optional<EditOutcome> RunTextEditorForItem(int item, Session& session);

}  // namespace editor

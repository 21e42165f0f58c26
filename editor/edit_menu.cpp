#include "editor/edit_menu.h"

namespace editor {

ItemOutcome SelectItem(int, Session&) { return ItemOutcome::kBackToList; }

}  // namespace editor

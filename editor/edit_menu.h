// The edit menu: an item number typed at the sheet's prompt starts that item's
// editor; 0, negative numbers and 48 and above go back to the player list.
#pragma once

#include "editor/session.h"

namespace editor {

enum class ItemOutcome { kBackToList, kWritten, kInputEnded };

ItemOutcome SelectItem(int item, Session& session);

}  // namespace editor

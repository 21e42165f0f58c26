/*
 * Passes an item number to the editor families in turn until one runs it, then reports how that
 * editor ended.
 */
#include "editor/edit_menu.h"

#include <optional>

#include "editor/physical_editors.h"
#include "editor/rating_editors.h"
#include "editor/stat_editors.h"
#include "editor/text_editors.h"
#include "roster/items.h"

namespace editor {

ItemOutcome SelectItem(int item, Session& session) {
  if (roster::FindItem(item) == nullptr) {
    return ItemOutcome::kBackToList;  // 0, negative, 48 and above
  }
  // Every item has an editor in exactly one family.
  std::optional<EditOutcome> outcome = RunTextEditorForItem(item, session);
  // Empty means the item is not this family's, not that an edit failed: item 23 comes back empty
  // twice, then the physical editors run it.
  if (!outcome) {
    outcome = RunStatEditorForItem(item, session);
  }
  if (!outcome) {
    outcome = RunPhysicalEditorForItem(item, session);
  }
  if (!outcome) {
    outcome = RunRatingEditorForItem(item, session);
  }
  if (!outcome) {
    return ItemOutcome::kBackToList;
  }
  return *outcome == EditOutcome::kWritten ? ItemOutcome::kWritten : ItemOutcome::kInputEnded;
}

}  // namespace editor

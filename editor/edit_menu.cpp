#include "editor/edit_menu.h"

#include <optional>

#include "editor/physical_editors.h"
#include "editor/rating_editors.h"
#include "editor/stat_editors.h"
#include "editor/text_editors.h"

namespace editor {

ItemOutcome SelectItem(int item, Session& session) {
  std::optional<EditOutcome> outcome = RunTextEditorForItem(item, session);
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
    return ItemOutcome::kBackToList;  // 0, negative, 48 and above, or an item not built yet
  }
  return *outcome == EditOutcome::kWritten ? ItemOutcome::kWritten : ItemOutcome::kInputEnded;
}

}  // namespace editor

#include "editor/text_editors.h"

#include <cstddef>
#include <optional>
#include <string>

#include "console/console.h"
#include "roster/items.h"
#include "store/roster_file.h"

namespace editor {
namespace {

// One row per text editor; the behaviour they share is RunTextEditor. The
// field, the longest text and how it is stored are the item's own
// (roster/items.h).
struct TextEditor {
  int item;                 // number on the sheet
  const char* currentLine;  // printf format; %s is the text as the file holds it
  const char* prompt;       // every prompt says "1)", whatever the item
};

constexpr TextEditor kTextEditors[] = {
    {1, " FIRST NAME : %s\n", "1) Enter new FIRST NAME : "},
    {2, " LAST NAME : %s\n", "1) Enter new LAST NAME : "},
    {3, " NICKNAME : %s\n", "1) Enter new NICKNAME : "},
    {4, " DATE OF BIRTH : %s\n", "1) Enter new DATE OF BIRTH (xx/xx/xx) : "},
    {5, " PLACE OF BIRTH : %s\n", "1) Enter new PLACE OF BIRTH : "},
};

// Shows the field's current text and reads the new one, cut to the item's
// longest text, then writes it at once; the end of input writes nothing. The
// screen is cleared first, which also throws away whatever was typed after
// the item number. A padded text rewrites its whole field, so a shorter text
// leaves nothing of the old one; the birth date writes its text and one NUL,
// and the bytes of its field after them keep their values.
EditOutcome RunTextEditor(const TextEditor& editor, Session& session) {
  const roster::Item& item = *roster::FindItem(editor.item);
  console::ClearScreen(session.console);
  const std::string current =
      store::ReadTextField(session.file, session.player, item.text.offset, item.text.readWidth);
  session.console.Print(editor.currentLine, current.c_str());
  session.console.Write(editor.prompt);
  const std::optional<std::string> text =
      console::ReadTextLine(session.console, static_cast<std::size_t>(item.longest));
  if (!text) {
    return EditOutcome::kInputEnded;
  }
  WriteEntry(session, roster::TextEntryWrite(item, *text));
  return EditOutcome::kWritten;
}

}  // namespace

std::optional<EditOutcome> RunTextEditorForItem(int item, Session& session) {
  for (const TextEditor& editor : kTextEditors) {
    if (editor.item == item) {
      return RunTextEditor(editor, session);
    }
  }
  return std::nullopt;  // not a text item
}

}  // namespace editor

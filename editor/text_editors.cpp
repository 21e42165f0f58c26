#include "editor/text_editors.h"

#include <cassert>
#include <cstddef>
#include <optional>
#include <string>

#include "console/console.h"
#include "roster/player_layout.h"
#include "roster/roster_file.h"

namespace editor {
namespace {

namespace layout = roster::layout;

// One row per padded-text editor; the behaviour they share is RunTextEditor.
struct TextEditor {
  int item;                 // number on the sheet
  roster::TextField field;  // where the text lives, how much is shown and written
  const char* currentLine;  // printf format; %s is the text as the file holds it
  const char* prompt;       // every prompt says "1)", whatever the item
};

constexpr TextEditor kTextEditors[] = {
    {1, layout::firstName, " FIRST NAME : %s\n", "1) Enter new FIRST NAME : "},
    {2, layout::lastName, " LAST NAME : %s\n", "1) Enter new LAST NAME : "},
    {3, layout::nickname, " NICKNAME : %s\n", "1) Enter new NICKNAME : "},
    {5, layout::birthPlace, " PLACE OF BIRTH : %s\n", "1) Enter new PLACE OF BIRTH : "},
};

// The longest text a field takes: one byte is kept for the NUL that ends it.
std::size_t LongestText(const roster::TextField& field) {
  return static_cast<std::size_t>(field.capacity - 1);
}

// Shows the field's current text and reads the new one, cut to what the
// field takes; nothing when input ends first. The screen is cleared first,
// which also throws away whatever was typed after the item number.
std::optional<std::string> AskForText(Session& session, const roster::TextField& field,
                                      const char* currentLine, const char* prompt) {
  console::ClearScreen(session.console);
  const std::string current =
      roster::ReadTextField(session.file, session.player, field.offset, field.readWidth);
  session.console.Print(currentLine, current.c_str());
  session.console.Write(prompt);
  return console::ReadTextLine(session.console, LongestText(field));
}

EditOutcome RunTextEditor(const TextEditor& editor, Session& session) {
  const std::optional<std::string> text =
      AskForText(session, editor.field, editor.currentLine, editor.prompt);
  if (!text) {
    return EditOutcome::kInputEnded;
  }
  // The whole field is written, so a shorter text leaves nothing of the old one.
  roster::WritePaddedText(session.file, session.player, editor.field.offset, editor.field.capacity,
                          *text);
  return EditOutcome::kWritten;
}

const TextEditor* FindTextEditor(int item) {
  for (const TextEditor& editor : kTextEditors) {
    if (editor.item == item) {
      return &editor;
    }
  }
  return nullptr;
}

}  // namespace

EditOutcome EditTextField(int item, Session& session) {
  const TextEditor* editor = FindTextEditor(item);
  assert(editor != nullptr);
  if (editor == nullptr) {
    return EditOutcome::kWritten;  // nothing to edit: the sheet simply comes again
  }
  return RunTextEditor(*editor, session);
}

EditOutcome EditBirthDate(Session& session) {
  const std::optional<std::string> text =
      AskForText(session, layout::birthDate, " DATE OF BIRTH : %s\n",
                 "1) Enter new DATE OF BIRTH (xx/xx/xx) : ");
  if (!text) {
    return EditOutcome::kInputEnded;
  }
  // Only the text and one NUL: the bytes of the field after it keep their values.
  roster::WriteTerminatedText(session.file, session.player, layout::birthDate.offset, *text);
  return EditOutcome::kWritten;
}

std::optional<EditOutcome> RunTextEditorForItem(int item, Session& session) {
  if (item == 4) {
    return EditBirthDate(session);
  }
  if (const TextEditor* editor = FindTextEditor(item)) {
    return RunTextEditor(*editor, session);
  }
  return std::nullopt;  // not a text item
}

}  // namespace editor

/*
 * Renders a program's output with libvterm so that tests can ask what a terminal would show. Feed
 * pushes bytes into the emulator; the queries then read cells, cursor and pen straight from it,
 * while cursor visibility arrives through a callback and is kept in cursorVisible_. Rows and
 * columns count from 1 here and from 0 in libvterm, so positions shift by one on the way: column
 * 80, row 25 is read as 79, 24.
 */
#include "tests/support/terminal_screen.h"

#include <vterm.h>

#include "text/utf8.h"

namespace support {

struct ScreenCallbacks {
  static int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE) {
      static_cast<TerminalScreen*>(user)->cursorVisible_ = value->boolean != 0;
    }
    return 1;
  }
};

namespace {

// The default is tested first because a default colour still carries an indexed or RGB value,
// which would be reported as if the program had chosen it.
int ColourOf(const VTermColor& colour, bool isDefault) {
  if (isDefault) {
    return kDefaultColour;
  }
  if (VTERM_COLOR_IS_INDEXED(&colour)) {
    return colour.indexed.idx;
  }
  return kRgbColour;
}

}  // namespace

void PrintTo(const ScreenCell& cell, std::ostream* out) {
  std::string character;
  text::AppendUtf8(character, cell.character);
  *out << "'" << character << "' foreground " << cell.foreground << " background "
       << cell.background << (cell.blink ? " blink" : "") << (cell.bold ? " bold" : "");
}

void PrintTo(const ScreenPosition& position, std::ostream* out) {
  *out << "(" << position.column << ", " << position.row << ")";
}

void TerminalScreen::VTermDeleter::operator()(VTerm* vt) const {
  vterm_free(vt);
}

TerminalScreen::TerminalScreen() : vterm_(vterm_new(kRows, kColumns)) {
  vterm_set_utf8(vterm_.get(), 1);
  screen_ = vterm_obtain_screen(vterm_.get());
  // libvterm keeps the pointer, not a copy, so the table must outlive the constructor.
  static const VTermScreenCallbacks kCallbacks = {
      .damage = nullptr,
      .moverect = nullptr,
      .movecursor = nullptr,
      .settermprop = ScreenCallbacks::SetTermProp,
      .bell = nullptr,
      .resize = nullptr,
      .sb_pushline = nullptr,
      .sb_popline = nullptr,
  };
  // Set before the reset, which reports the cursor as visible through SetTermProp.
  vterm_screen_set_callbacks(screen_, &kCallbacks, this);
  vterm_screen_reset(screen_, 1);
}

TerminalScreen::~TerminalScreen() = default;

void TerminalScreen::Feed(std::string_view bytes) {
  // The parser keeps its state between calls, so a sequence or character cut between two reads is
  // still understood.
  vterm_input_write(vterm_.get(), bytes.data(), bytes.size());
}

std::string TerminalScreen::RowText(int row) const {
  std::string text;
  for (int column = 1; column <= kColumns; ++column) {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    if (cell.chars[0] == 0) {
      text.push_back(' ');
    }
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
      text::AppendUtf8(text, cell.chars[i]);
    }
  }
  // For a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is
  // erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string TerminalScreen::ScreenText() const {
  std::string text;
  for (int row = 1; row <= kRows; ++row) {
    text += RowText(row) + "\n";
  }
  return text;
}

// Text that wraps over two rows is not found, nor are spaces at the end of a row, which RowText
// drops.
bool TerminalScreen::Shows(std::string_view text) const {
  for (int row = 1; row <= kRows; ++row) {
    if (RowText(row).find(text) != std::string::npos) {
      return true;
    }
  }
  return false;
}

ScreenCell TerminalScreen::Cell(int column, int row) const {
  VTermScreenCell cell;
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  ScreenCell result;
  if (cell.chars[0] != 0) {
    result.character = cell.chars[0];
  }
  result.foreground = ColourOf(cell.fg, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
  result.background = ColourOf(cell.bg, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
  result.blink = cell.attrs.blink != 0;
  result.bold = cell.attrs.bold != 0;
  return result;
}

ScreenPosition TerminalScreen::CursorPosition() const {
  VTermPos position;
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_.get()), &position);
  return {position.col + 1, position.row + 1};
}

// Gives the attributes the next character would be written with; character keeps its ScreenCell
// default.
ScreenCell TerminalScreen::Pen() const {
  const VTermState* state = vterm_obtain_state(vterm_.get());
  VTermValue value;
  ScreenCell pen;
  vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &value);
  pen.foreground = ColourOf(value.color, VTERM_COLOR_IS_DEFAULT_FG(&value.color));
  vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &value);
  pen.background = ColourOf(value.color, VTERM_COLOR_IS_DEFAULT_BG(&value.color));
  vterm_state_get_penattr(state, VTERM_ATTR_BLINK, &value);
  pen.blink = value.boolean != 0;
  vterm_state_get_penattr(state, VTERM_ATTR_BOLD, &value);
  pen.bold = value.boolean != 0;
  return pen;
}

}  // namespace support

/*
 * Collects screen output in pending_ and sends it when PeekByte needs fresh input, with line and
 * number prompts and a text window built on top. What is sent also goes into keptScreen_, from
 * which Redraw repaints. The window functions keep the cursor position in console.screen, since it
 * is never read back from the terminal. Print and Write leave that position alone, so after them
 * the cursor must be placed again before WriteText is used.
 */
#include "console/console.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <vector>

#include "console/sequences.h"

namespace console {
namespace {

bool IsBlank(int byte) {
  return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r' || byte == '\v' ||
         byte == '\f';
}

bool IsDigit(int byte) {
  return byte >= '0' && byte <= '9';
}

// Takes bytes up to and including the next line end.
void TakeThroughLineEnd(Console& console) {
  // The test for -1 ends the loop: the end of input stays peeked, so TakeByte would return it
  // forever.
  for (int byte = console.TakeByte(); byte != '\n' && byte != -1; byte = console.TakeByte()) {
  }
}

}  // namespace

void Console::Print(const char* format, ...) {
  char small[512];
  va_list args;
  va_start(args, format);
  va_list again;
  // The first vsnprintf uses up args, so formatting a second time needs its own copy.
  va_copy(again, args);
  const int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (length < 0) {
    va_end(again);
    return;
  }
  // length leaves out the terminating zero: 511 characters still fit in small, while 512 go to a
  // vector of 513 bytes.
  if (static_cast<std::size_t>(length) < sizeof small) {
    pending_.append(small, length);
  } else {
    std::vector<char> large(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(large.data(), large.size(), format, again);
    pending_.append(large.data(), length);
  }
  va_end(again);
}

void Console::Send(std::string_view text) {
  if (codePage_ != nullptr) {
    terminal_.Write(CodePageTextToUtf8(*codePage_, text));
  } else {
    terminal_.Write(text);
  }
}

void Console::Flush() {
  if (pending_.empty()) {
    return;
  }
  Send(pending_);
  // Bytes queued before BeginScreen belong to the previous screen and are sent but not kept. With
  // 10 bytes pending at BeginScreen and 30 written after it, 40 are sent and the last 30 kept. The
  // kept bytes stay in the code page; Send translates them again on a redraw.
  keptScreen_.append(pending_, keptFrom_);
  keptFrom_ = 0;
  pending_.clear();
  if (keptScreen_.size() > kKeptScreenLimit) {
    // Half the limit of the latest lines is still far more than the screen's
    // 25 rows; the cut falls on a line end, never inside a sequence.
    const std::size_t cut = keptScreen_.find('\n', keptScreen_.size() - kKeptScreenLimit / 2);
    // The cut drops the clear that began the screen, so a new one goes in front. At 70000 bytes
    // the search starts at 37232; if no line end follows, only the clear is kept.
    keptScreen_ = sequences::HomeCursor() + sequences::EraseScreen() +
                  (cut == std::string::npos ? std::string() : keptScreen_.substr(cut + 1));
  }
}

void Console::BeginScreen() {
  keptScreen_.clear();
  keptFrom_ = pending_.size();
}

void Console::Redraw() {
  // Pending output must join keptScreen_ first, or the repaint would lack it. The hide sequence is
  // sent separately because it may have been written before the kept screen began.
  Flush();
  Send((screen.cursorHidden ? sequences::HideCursorShape() : std::string()) + keptScreen_);
}

int Console::PeekByte() {
  if (peeked_ == kNothingPeeked) {
    // Sending first puts the prompt on the terminal before the read can block.
    Flush();
    peeked_ = input_.Next();
  }
  return peeked_;
}

int Console::TakeByte() {
  const int byte = PeekByte();
  if (byte != -1) {  // the end of input stays peeked: every later read sees it too
    peeked_ = kNothingPeeked;
    insideLine_ = byte != '\n';
  }
  return byte;
}

// Without the check, a line already taken to its end would make this wait for another Enter.
void DiscardRestOfLine(Console& console) {
  if (console.lineLeftUnread()) {
    TakeThroughLineEnd(console);
  }
}

void ClearScreen(Console& console) {
  DiscardRestOfLine(console);
  // Must come before the write below, so that the clearing sequences are themselves kept and a
  // redraw starts from an empty screen.
  console.BeginScreen();
  console.Write(sequences::HomeCursor() + sequences::EraseScreen());
  console.screen.column = 1;
  console.screen.row = 1;
}

NumberEntry ReadNumber(Console& console) {
  NumberEntry entry;
  while (IsBlank(console.PeekByte())) {
    console.TakeByte();
  }
  int byte = console.PeekByte();
  if (byte == -1) {
    entry.inputEnded = true;
    return entry;
  }
  bool negative = false;
  if (byte == '+' || byte == '-') {
    negative = byte == '-';
    console.TakeByte();
    byte = console.PeekByte();
  }
  // The sign is already taken here: after "-x" only "x" and what follows it stay unread.
  if (!IsDigit(byte)) {
    entry.inputEnded = byte == -1;
    return entry;
  }
  // Past 2^31 every further digit keeps the clamped magnitude, however long the line.
  constexpr std::int64_t kMagnitudeCap = std::int64_t{1} << 31;
  std::int64_t magnitude = 0;
  while (IsDigit(console.PeekByte())) {
    // The cap is applied at each digit, so the product stays far inside 64 bits. It is 2^31, not
    // one less, so that -2147483648 can still be reached.
    magnitude = std::min(magnitude * 10 + (console.TakeByte() - '0'), kMagnitudeCap);
  }
  const std::int64_t value = std::clamp<std::int64_t>(negative ? -magnitude : magnitude,
                                                      std::numeric_limits<std::int32_t>::min(),
                                                      std::numeric_limits<std::int32_t>::max());
  entry.hasNumber = true;
  entry.value = static_cast<std::int32_t>(value);
  // Taken from the clamped value: 70000 gives 4464, 40000 gives -25536, and 99999999999, clamped
  // to 2147483647, gives -1.
  entry.low16 = static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
  return entry;
}

void WaitForLine(Console& console) {
  TakeThroughLineEnd(console);
}

std::optional<std::string> ReadTextLine(Console& console, std::size_t maxLength) {
  std::string text;
  bool typedAnything = false;
  bool heldCr = false;  // a CR is part of the text only if no LF follows it
  // Bytes past maxLength are dropped but still taken, so the next prompt does not find them.
  auto keep = [&](char c) {
    if (text.size() < maxLength) {
      text.push_back(c);
    }
  };
  for (;;) {
    const int byte = console.TakeByte();
    if (byte == -1) {
      if (!typedAnything) {
        return std::nullopt;
      }
      break;
    }
    typedAnything = true;
    if (byte == '\n') {
      break;
    }
    if (heldCr) {
      // Another byte followed the held CR, so it was text: "a", CR, CR, LF returns "a" and one CR.
      keep('\r');
      heldCr = false;
    }
    if (byte == '\r') {
      heldCr = true;
    } else {
      keep(static_cast<char>(byte));
    }
  }
  return text;
}

void HideCursor(Console& console) {
  console.Write(sequences::HideCursorShape());
  console.screen.cursorHidden = true;
}
void ShowCursor(Console& console) {
  console.Write(sequences::ShowCursorShape());
  console.screen.cursorHidden = false;
}
void ResetAttributes(Console& console) {
  console.Write(sequences::ResetRendition());
}

void SetForeground(Console& console, int colour) {
  console.Write(sequences::ForegroundRendition(colour));
}

void SetBackground(Console& console, int colour) {
  console.Write(sequences::BackgroundRendition(colour));
}

namespace {

// Takes whole-screen coordinates, and changes the tracked position together with the terminal's so
// that the two agree.
void PlaceCursor(Console& console, int column, int row) {
  console.screen.column = column;
  console.screen.row = row;
  console.Write(sequences::CursorTo(column, row));
}

}  // namespace

void OpenWindow(Console& console, const Window& window) {
  console.screen.window = window;
  PlaceCursor(console, window.left, window.top);
}

void ClearWindow(Console& console) {
  const Window& window = console.screen.window;
  const std::string blanks(static_cast<std::size_t>(window.right - window.left + 1), ' ');
  std::string area;
  for (int row = window.top; row <= window.bottom; ++row) {
    // Each row is addressed absolutely, so filling the last column cannot shift the next row.
    area += sequences::CursorTo(window.left, row) + blanks;
  }
  console.Write(area);
  PlaceCursor(console, window.left, window.top);
}

void MoveCursor(Console& console, int column, int row) {
  const Window& window = console.screen.window;
  // Both counts start at 1, hence the -1: column 1 of a window whose left is 10 is screen column
  // 10.
  const int screenColumn = window.left + column - 1;
  const int screenRow = window.top + row - 1;
  if (column < 1 || row < 1 || screenColumn > window.right || screenRow > window.bottom) {
    return;
  }
  PlaceCursor(console, screenColumn, screenRow);
}

void WriteText(Console& console, std::string_view text) {
  const Window& window = console.screen.window;
  // Text that would pass the bottom row stays on it: the window never scrolls.
  auto nextRow = [&] { return std::min(console.screen.row + 1, window.bottom); };
  std::string out;
  for (const char c : text) {
    if (c == '\n') {
      console.screen.row = nextRow();
      out += sequences::CursorTo(console.screen.column, console.screen.row);
      continue;
    }
    // The wrap waits for a character past the right edge, so a text that ends
    // on the edge leaves the cursor right after it.
    if (console.screen.column > window.right) {
      // In a window from 1 to 80, the 80th character leaves column at 81, and the 81st wraps to
      // column 1. On the bottom row it wraps onto that same row and overwrites its start.
      console.screen.column = window.left;
      console.screen.row = nextRow();
      out += sequences::CursorTo(console.screen.column, console.screen.row);
    }
    out.push_back(c);
    // Each byte counts as one cell, as in a single-byte code page; an escape sequence in text
    // would throw the count off.
    ++console.screen.column;
  }
  console.Write(out);
}

}  // namespace console

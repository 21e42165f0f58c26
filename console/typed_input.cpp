#include "console/typed_input.h"

#include <optional>
#include <string_view>

#include "text/utf8.h"

namespace console {
namespace {

constexpr int kEscape = 0x1B;

bool IsContinuationByte(int byte) {
  return byte >= 0x80 && byte <= 0xBF;
}

// The bytes that may stand between CSI and its final byte.
bool IsCsiInnerByte(int byte) {
  return byte >= 0x20 && byte <= 0x3F;
}

bool IsCsiFinalByte(int byte) {
  return byte >= 0x40 && byte <= 0x7E;
}

}  // namespace

int TypedInput::TakeRaw() {
  if (readAheadCount_ > 0) {
    return readAhead_[--readAheadCount_];
  }
  for (;;) {
    const int byte = terminal_.ReadByte();
    if (byte != Terminal::kResumed) {
      return byte;
    }
    onResume_();
  }
}

void TypedInput::PutBackRaw(int byte) {
  readAhead_[readAheadCount_++] = byte;
}

int TypedInput::TakeCharacter() {
  if (heldCharacter_ != kNothingHeld) {
    const int held = heldCharacter_;
    heldCharacter_ = kNothingHeld;
    return held;
  }
  const int lead = TakeRaw();
  if (codePage_ == nullptr || lead < 0x80) {
    return lead;  // also the end of input
  }
  // The bytes of the character that lead begins, as far as they continue it:
  // the first byte that cannot is read again on its own.
  char bytes[4] = {static_cast<char>(lead)};
  const int length = text::Utf8Length(static_cast<unsigned char>(lead));
  int count = 1;
  while (count < length) {
    const int next = TakeRaw();
    if (!IsContinuationByte(next)) {
      PutBackRaw(next);
      break;
    }
    bytes[count++] = static_cast<char>(next);
  }
  std::size_t position = 0;
  const std::optional<char32_t> character =
      text::ReadUtf8(std::string_view(bytes, static_cast<std::size_t>(count)), &position);
  if (!character) {
    // Each byte of a broken character, an overlong form or a surrogate counts
    // as one typed '?': the bytes after the lead are read again one by one.
    while (count > 1) {
      PutBackRaw(static_cast<unsigned char>(bytes[--count]));
    }
    return '?';
  }
  return TypedCharacterByte(*codePage_, *character);
}

int TypedInput::Next() {
  for (;;) {
    const int character = TakeCharacter();
    if (character != kEscape) {
      return character;
    }
    const int next = TakeCharacter();
    if (next == kEscape) {
      heldCharacter_ = next;  // a lone ESC: the second one may begin a sequence
      continue;
    }
    if (next == -1 || next == '\n' || next == '\r') {
      return next;  // the ESC goes; the line end, or the end, stays
    }
    if (next == '[') {
      int byte = TakeCharacter();
      while (IsCsiInnerByte(byte)) {
        byte = TakeCharacter();
      }
      if (!IsCsiFinalByte(byte)) {
        heldCharacter_ = byte;  // the sequence is cut short: what cut it is typed input
      }
    } else if (next == 'O') {
      const int byte = TakeCharacter();
      if (byte < 0x20 || byte > 0x7E) {
        heldCharacter_ = byte;
      }
    }
    // Anything else after the ESC is the one character of an Alt key: both go.
  }
}

}  // namespace console

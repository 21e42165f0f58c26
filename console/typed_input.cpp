#include "console/typed_input.h"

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
  int length;
  char32_t character;
  char32_t smallest;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, character = static_cast<char32_t>(lead & 0x1F), smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, character = static_cast<char32_t>(lead & 0x0F), smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, character = static_cast<char32_t>(lead & 0x07), smallest = 0x10000;
  } else {
    return '?';  // a byte that begins no character
  }
  int continuation[3];
  for (int i = 1; i < length; ++i) {
    continuation[i - 1] = TakeRaw();
    if (!IsContinuationByte(continuation[i - 1])) {
      // Each byte of a broken character counts as one typed '?', and the byte
      // that broke it is read again on its own.
      for (int j = i - 1; j >= 0; --j) {
        PutBackRaw(continuation[j]);
      }
      return '?';
    }
    character = (character << 6) | static_cast<char32_t>(continuation[i - 1] & 0x3F);
  }
  if (character < smallest || character > 0x10FFFF ||
      (character >= 0xD800 && character <= 0xDFFF)) {
    for (int j = length - 2; j >= 0; --j) {
      PutBackRaw(continuation[j]);
    }
    return '?';  // an overlong form or a surrogate: each byte is a '?'
  }
  return TypedCharacterByte(*codePage_, character);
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

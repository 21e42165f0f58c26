#include "console/typed_input.h"

#include <gtest/gtest.h>

#include <string>

#include "console/memory_terminal.h"
#include "roster/code_page.h"

namespace {

using console::CodePage;
using console::MemoryTerminal;
using console::TypedInput;

constexpr CodePage kCodePage{roster::CodePageCharacter, roster::CodePageByte};

// Everything the input gives until its end.
std::string AllTyped(const std::string& typed, const CodePage* codePage) {
  MemoryTerminal terminal(typed);
  TypedInput input(terminal, codePage, [] {});
  std::string taken;
  for (int byte = input.Next(); byte != -1; byte = input.Next()) {
    taken.push_back(static_cast<char>(byte));
  }
  EXPECT_EQ(input.Next(), -1);  // the end stays
  return taken;
}

struct Row {
  const char* typed;
  const char* taken;
};

TEST(TypedInput, DropsTheSequencesThatKeysSendAndKeepsEveryOtherByte) {
  constexpr Row kRows[] = {
      {"ab\x1b[Dc\n", "abc\n"},              // left arrow
      {"\x1b[A\x1b[B\x1b[C\x1b[D\n", "\n"},  // all four arrows
      {"1\x1b[3~2\n", "12\n"},               // Delete
      {"\x1b[1;5C7\x1b[H\x1b[F\n", "7\n"},   // Ctrl-Right, Home, End
      {"\x1b[15~x\x1b[24;2~\n", "x\n"},      // F5, Shift-F12
      {"\x1bOPx\x1bOA\n", "x\n"},            // F1, an arrow in application mode
      {"a\x1b"
       "bc\n",
       "ac\n"},                      // Alt-B
      {"\x1b\x1b[Dz\n", "z\n"},      // Alt-Left
      {"\x1b\x7fq\x1b\t\n", "q\n"},  // Alt-Backspace, Alt-Tab
      // A line end is never part of a sequence: what came before it goes.
      {"a\x1b\nb\n", "a\nb\n"},
      {"a\x1b\r\n", "a\r\n"},
      {"a\x1b[12\nb\n", "a\nb\n"},
      {"a\x1bO\nb", "a\nb"},
      {"a\x1b[1\x07z\n", "a\x07z\n"},  // a control byte cuts a sequence and stays
      {"a\x1b", "a"},
      {"a\x1b[12", "a"},
      // Other control bytes, and brackets without an ESC, are typed input.
      {"a\tb\x07\x7f\x01\r[D\n", "a\tb\x07\x7f\x01\r[D\n"},
      {"O[\n", "O[\n"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::PrintToString(std::string(row.typed)));
    EXPECT_EQ(AllTyped(row.typed, nullptr), row.taken);
    EXPECT_EQ(AllTyped(row.typed, &kCodePage), row.taken);  // ASCII is the same in UTF-8
  }
}

TEST(TypedInput, TakesTypedUtf8AsCodePageBytesAndEachBadByteAsAQuestionMark) {
  constexpr Row kRows[] = {
      {"Jos\xC3\xA9 M\xC3\xBCller\n", "Jos\x82 M\x81ller\n"},
      {"\xC3\x87\xC3\x9F\xC2\xA0\xE2\x96\x88\n", "\x80\xE1\xFF\xDB\n"},  // Ç ß no-break space █
      {"\xE2\x82\xAC\xF0\x9F\x98\x80\xC3\xA3\n", "???\n"},  // € and an emoji and ã: not in it
      // The graphic characters of 0x01-0x1F and 0x7F would act as keys.
      {"\xE2\x98\xBA\xE2\x97\x99\xE2\x86\x90\xE2\x8C\x82\n", "????\n"},  // ☺ ◙ ← ⌂
      {"\xC3(\n", "?(\n"},
      {"\xE2\x82x\n", "??x\n"},
      {"\xE2\x82\n", "??\n"},
      {"\x80\xBF\xFF\xC0\xAF\n", "?????\n"},
      {"\xE0\x80\xAF\xED\xA0\x80\n", "??????\n"},  // overlong, surrogate
      {"\xF4\x90\x80\x80\n", "????\n"},            // past U+10FFFF
      {"\xC3", "?"},
      {"\xC3\x1b[Dx\n", "?x\n"},   // a cut character before an arrow key
      {"\x1b\xC3\xA9x\n", "x\n"},  // Alt-é: the whole character goes
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::PrintToString(std::string(row.typed)));
    EXPECT_EQ(AllTyped(row.typed, &kCodePage), row.taken);
  }
}

TEST(TypedInput, PassesEveryByteThroughWithoutACodePage) {
  std::string every;
  for (int byte = 0; byte < 256; ++byte) {
    if (byte != 0x1B) {
      every.push_back(static_cast<char>(byte));
    }
  }
  EXPECT_EQ(AllTyped(every, nullptr), every);
}

TEST(TypedInput, ShowsTheScreenAgainAfterAContinuationAndReadsOn) {
  MemoryTerminal terminal("\xC3\xA9\x1b[D\n");
  int resumes = 0;
  TypedInput input(terminal, &kCodePage, [&] { ++resumes; });
  // Inside a character and inside a sequence: neither is broken by it.
  for (const std::size_t at : {1, 4}) {
    terminal.ResumeBefore(at);
    const int expected = at == 1 ? 0x82 : '\n';
    EXPECT_EQ(input.Next(), expected);
  }
  EXPECT_EQ(resumes, 2);
  EXPECT_EQ(input.Next(), -1);
}

}  // namespace

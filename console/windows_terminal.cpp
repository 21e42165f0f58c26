// The terminal on Windows: standard input and output as the console or as
// pipes and files. The program's bytes are code page 437, as on the game's
// own console. A console gets them as the characters they stand for, through
// the wide-character calls, whatever code pages it is set to; pipes and
// files get the bytes unchanged, so a scripted session writes exactly what
// it writes on POSIX systems. The console's input stays in its line mode
// with echo; typed characters are stored as their code page 437 bytes.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/sequence_splitter.h"
#include "console/sequences.h"
#include "console/system_terminal.h"
#include "console/windows_console_text.h"

namespace console {
namespace {

constexpr UINT kCodePage = 437;
constexpr DWORD kVirtualTerminalProcessing = 0x0004;  // ENABLE_VIRTUAL_TERMINAL_PROCESSING

// The output console as the program found it, for the restore at the end,
// on Ctrl-C and when the window is closed (the handler runs on a thread of
// its own, so it reads only what was settled before ready was set).
struct SavedConsole {
  HANDLE output = INVALID_HANDLE_VALUE;
  bool isConsole = false;
  bool virtualTerminal = false;  // the console interprets the program's sequences itself
  DWORD mode = 0;
  WORD attributes = 0;
  CONSOLE_CURSOR_INFO cursor{};
};
SavedConsole saved;
std::atomic<bool> savedReady{false};

// A typed character as its code page 437 byte; one the code page lacks is '?'.
char CodePageByteOf(wchar_t character) {
  if (character < 0x80) {
    return static_cast<char>(character);
  }
  char byte = '?';
  BOOL usedDefault = FALSE;
  if (WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, &character, 1, &byte, 1, "?",
                          &usedDefault) != 1 ||
      usedDefault) {
    return '?';
  }
  return byte;
}

// False when the console is gone.
bool WriteToConsole(HANDLE output, std::wstring_view text) {
  while (!text.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 8192));
    DWORD put = 0;
    if (!WriteConsoleW(output, text.data(), chunk, &put, nullptr) || put == 0) {
      return false;
    }
    text.remove_prefix(put);
  }
  return true;
}

// The characters that bytes of codePage stand for. No code page has more
// characters than bytes; UTF-8 that is not well formed gives U+FFFD.
std::wstring WideOf(UINT codePage, std::string_view bytes) {
  std::wstring wide;
  if (bytes.empty()) {
    return wide;
  }
  wide.resize(bytes.size());
  const int length = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()),
                                         wide.data(), static_cast<int>(wide.size()));
  wide.resize(static_cast<std::size_t>(std::max(length, 0)));
  return wide;
}

void WriteToFile(HANDLE output, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD put = 0;
    if (!WriteFile(output, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) ||
        put == 0) {
      return;  // the output is lost, as on a closed pipe
    }
    bytes.remove_prefix(put);
  }
}

// A console without virtual-terminal processing (before Windows 10): the
// program's sequences are carried out through the console's own calls.
// Positions count from the top of the visible window.
class LegacyScreen {
 public:
  void Write(HANDLE output, std::string_view bytes);

 private:
  SequenceSplitter splitter_;
};

void LegacyScreen::Write(HANDLE output, std::string_view bytes) {
  for (const ConsoleStep& step : splitter_.Split(bytes)) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (step.kind != ConsoleStep::Kind::kText && !GetConsoleScreenBufferInfo(output, &info)) {
      continue;
    }
    CONSOLE_CURSOR_INFO cursor = saved.cursor;
    switch (step.kind) {
      case ConsoleStep::Kind::kText:
        WriteToConsole(output, ConsoleTextOfBytes(step.text));
        break;
      case ConsoleStep::Kind::kCursorTo:
        SetConsoleCursorPosition(
            output, COORD{static_cast<SHORT>(std::min<int>(step.column - 1, info.dwSize.X - 1)),
                          static_cast<SHORT>(
                              std::min<int>(info.srWindow.Top + step.row - 1, info.dwSize.Y - 1))});
        break;
      case ConsoleStep::Kind::kEraseScreen: {
        const COORD top{0, info.srWindow.Top};
        const DWORD cells = static_cast<DWORD>(info.dwSize.X) *
                            static_cast<DWORD>(info.srWindow.Bottom - info.srWindow.Top + 1);
        DWORD done = 0;
        FillConsoleOutputCharacterW(output, L' ', cells, top, &done);
        FillConsoleOutputAttribute(output, info.wAttributes, cells, top, &done);
        break;
      }
      case ConsoleStep::Kind::kShowCursor:
      case ConsoleStep::Kind::kHideCursor:
        cursor.bVisible = step.kind == ConsoleStep::Kind::kShowCursor;
        SetConsoleCursorInfo(output, &cursor);
        break;
      case ConsoleStep::Kind::kRendition:
        SetConsoleTextAttribute(
            output, AttributesAfterRendition(info.wAttributes, saved.attributes, step.parameters));
        break;
      case ConsoleStep::Kind::kIgnored:
        break;
    }
  }
}

// Shows the cursor, resets the colours and gives the console back its mode.
// For the handler; the end of a normal run gives back only the mode, as
// the program has already shown the cursor itself.
void RestoreConsole() {
  if (!savedReady.load()) {
    return;
  }
  if (!saved.isConsole) {
    WriteToFile(saved.output, sequences::kRestoreTerminal);
    return;
  }
  if (saved.virtualTerminal) {
    WriteToConsole(saved.output, ConsoleTextOfBytes(sequences::kRestoreTerminal));
  } else {
    CONSOLE_CURSOR_INFO cursor = saved.cursor;
    cursor.bVisible = TRUE;
    SetConsoleCursorInfo(saved.output, &cursor);
    SetConsoleTextAttribute(saved.output, saved.attributes);
  }
  SetConsoleMode(saved.output, saved.mode);
}

BOOL WINAPI RestoreOnControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      RestoreConsole();
      return FALSE;  // the default handler then ends the program with its usual status
    default:
      return FALSE;
  }
}

class WindowsTerminal : public Terminal {
 public:
  WindowsTerminal();
  ~WindowsTerminal() override;
  WindowsTerminal(const WindowsTerminal&) = delete;
  WindowsTerminal& operator=(const WindowsTerminal&) = delete;

  void Write(std::string_view bytes) override;
  int ReadByte() override;

 private:
  void ReadFromConsole();
  void ReadFromFile();

  HANDLE input_;
  bool inputIsConsole_ = false;
  std::string buffer_;
  std::size_t next_ = 0;
  bool ended_ = false;
  TypedText typedText_;
  LegacyScreen legacy_;
};

WindowsTerminal::WindowsTerminal() : input_(GetStdHandle(STD_INPUT_HANDLE)) {
  DWORD mode = 0;
  inputIsConsole_ = GetConsoleMode(input_, &mode) != 0;

  saved.output = GetStdHandle(STD_OUTPUT_HANDLE);
  saved.isConsole = GetConsoleMode(saved.output, &saved.mode) != 0;
  if (saved.isConsole) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(saved.output, &info)) {
      saved.attributes = info.wAttributes;
    } else {
      saved.attributes = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
    }
    if (!GetConsoleCursorInfo(saved.output, &saved.cursor)) {
      saved.cursor = CONSOLE_CURSOR_INFO{25, TRUE};
    }
    saved.virtualTerminal = SetConsoleMode(saved.output, saved.mode | ENABLE_PROCESSED_OUTPUT |
                                                             kVirtualTerminalProcessing) != 0;
  }
  savedReady.store(true);
}

WindowsTerminal::~WindowsTerminal() {
  if (saved.isConsole) {
    SetConsoleMode(saved.output, saved.mode);
  }
}

void WindowsTerminal::Write(std::string_view bytes) {
  if (!saved.isConsole) {
    WriteToFile(saved.output, bytes);
  } else if (saved.virtualTerminal) {
    WriteToConsole(saved.output, ConsoleTextOfBytes(bytes));
  } else {
    legacy_.Write(saved.output, bytes);
  }
}

// ReadConsoleW gives every typed character; ReadFile on a console in a
// UTF-8 code page gives zeros for the characters beyond ASCII.
void WindowsTerminal::ReadFromConsole() {
  wchar_t typed[4096];
  DWORD got = 0;
  do {
    if (!ReadConsoleW(input_, typed, static_cast<DWORD>(std::size(typed)), &got, nullptr)) {
      ended_ = true;
      return;
    }
  } while (got == 0);  // an interrupted read; the handler decides about Ctrl-C
  if (!typedText_.Append(std::wstring_view(typed, got), &buffer_)) {
    ended_ = true;
  }
}

void WindowsTerminal::ReadFromFile() {
  char bytes[4096];
  DWORD got = 0;
  if (!ReadFile(input_, bytes, sizeof bytes, &got, nullptr) || got == 0) {
    ended_ = true;  // end of file, or a closed pipe
    return;
  }
  buffer_.assign(bytes, got);
}

int WindowsTerminal::ReadByte() {
  while (next_ == buffer_.size() && !ended_) {
    buffer_.clear();
    next_ = 0;
    if (inputIsConsole_) {
      ReadFromConsole();
    } else {
      ReadFromFile();
    }
  }
  if (next_ == buffer_.size()) {
    return -1;
  }
  return static_cast<unsigned char>(buffer_[next_++]);
}

}  // namespace

std::wstring ConsoleTextOfBytes(std::string_view bytes) {
  return WideOf(kCodePage, bytes);
}

bool TypedText::Append(std::wstring_view typed, std::string* bytes) {
  constexpr wchar_t kEndOfInputKey = 0x1A;  // Ctrl-Z
  for (const wchar_t character : typed) {
    const bool high = character >= 0xD800 && character <= 0xDBFF;
    const bool low = character >= 0xDC00 && character <= 0xDFFF;
    if (heldHighSurrogate_) {
      heldHighSurrogate_ = false;
      if (low) {
        continue;  // the '?' of the pair is already stored
      }
    }
    if (character == kEndOfInputKey) {
      return false;
    }
    // Every character beyond the basic plane is beyond the code page too.
    heldHighSurrogate_ = high;
    bytes->push_back(high || low ? '?' : CodePageByteOf(character));
  }
  return true;
}

std::unique_ptr<Terminal> OpenSystemTerminal() {
  return std::make_unique<WindowsTerminal>();
}

// The console is given and gives code page 437 bytes already: output goes to
// it as their characters and typed characters come back as their bytes, so
// the console layer translates nothing, as with pipes and files.
bool SystemTerminalSpeaksUtf8() {
  return false;
}

void InstallTerminalRestore() {
  SetConsoleCtrlHandler(RestoreOnControl, TRUE);
}

void UseBinaryStandardStreams() {
  for (FILE* stream : {stdin, stdout, stderr}) {
    _setmode(_fileno(stream), _O_BINARY);
  }
}

bool WriteText(std::FILE* stream, std::string_view text) {
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) {
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  }
  // Whatever the stream still holds goes to the console first.
  return std::fflush(stream) == 0 && WriteToConsole(handle, WideOf(CP_UTF8, text));
}

// A console that other programs share (the shell's) stays open after this
// one; a console of this program's own closes with it.
void WaitBeforeWindowCloses() {
  const char* const noWait = std::getenv("HALVORSQUINT_NO_WAIT");
  DWORD processes[2];
  if ((noWait != nullptr && *noWait != '\0') || GetConsoleProcessList(processes, 2) != 1) {
    return;
  }
  std::fflush(stdout);
  WriteText(stderr, "Press Enter to close this window.\n");
  std::fflush(stderr);
  std::clearerr(stdin);
  for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
  }
}

}  // namespace console

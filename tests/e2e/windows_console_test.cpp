// The Windows programs on a real console, as a Windows user meets them: the
// tool's output and its messages show in the console's buffer as their
// characters, and a program alone on its console (started by a double
// click) waits for Enter before its window closes, while one started from a
// shell, or told not to, ends at once. Windows only; the programs are the
// ones built beside this test, run with command lines in UTF-16. The test
// runs on a console shared with the programs it starts, as a shell's is
// (Wine gives one to a program started on a terminal).

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <string_view>

#include "tools/demo_roster.h"

namespace {

// Letters of two ANSI code pages (1252 and 1251) at once, which no ANSI
// code page holds together: "Mäx Игры".
constexpr wchar_t kFolderName[] = L"M\u00e4x \u0418\u0433\u0440\u044b";
constexpr DWORD kDeadline = 60000;  // milliseconds for a program to do its part

std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

// A fresh folder named kFolderName under the temporary folder, holding a
// demo roster of 20 players; removed again with what the programs left.
class RosterFolder {
 public:
  RosterFolder() {
    wchar_t temporary[MAX_PATH];
    GetTempPathW(MAX_PATH, temporary);
    path_ = std::wstring(temporary) + L"hq-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            kFolderName;
    CreateDirectoryW(path_.c_str(), nullptr);
    const std::string bytes = tools::MakeDemoRoster(tools::kDefaultDemoSeed, 20);
    const HANDLE file = CreateFileW(roster().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD put = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
    CloseHandle(file);
  }
  ~RosterFolder() {
    for (const wchar_t* name : {L"\\rosters.dat", L"\\rosters.dat.bak"}) {
      DeleteFileW((path_ + name).c_str());
    }
    RemoveDirectoryW(path_.c_str());
  }
  std::wstring roster() const { return path_ + L"\\rosters.dat"; }

 private:
  std::wstring path_;
};

SECURITY_ATTRIBUTES Inheritable() {
  SECURITY_ATTRIBUTES attributes{};
  attributes.nLength = sizeof attributes;
  attributes.bInheritHandle = TRUE;
  return attributes;
}

// Starts the program of this folder named by the command line's first word,
// with the given standard handles; the process's handle, or null.
HANDLE Start(const std::wstring& commandLine, HANDLE in, HANDLE out, HANDLE err, DWORD flags) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  std::wstring line = commandLine;
  const std::wstring program = ProgramFolder() + line.substr(0, line.find(L' '));
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                      &startup, &process)) {
    ADD_FAILURE() << "cannot start the program: Windows error " << GetLastError();
    return nullptr;
  }
  CloseHandle(process.hThread);
  return process.hProcess;
}

// The exit status once the process ends within the deadline; -1 after
// ending it when it does not.
long EndOf(HANDLE process) {
  DWORD status = 0;
  if (WaitForSingleObject(process, kDeadline) != WAIT_OBJECT_0) {
    TerminateProcess(process, 99);
    WaitForSingleObject(process, kDeadline);
    CloseHandle(process);
    return -1;
  }
  GetExitCodeProcess(process, &status);
  CloseHandle(process);
  return static_cast<long>(status);
}

// ---- what the tool writes to a console ----------------------------------

class ToolOnConsole : public testing::Test {
 protected:
  // Runs the tool with arguments, its standard output and error a fresh
  // screen buffer of this console; the buffer's text, its rows up to the
  // cursor joined by line ends, trailing blanks cut.
  std::wstring RunOnConsole(const std::wstring& arguments, long* status) {
    SECURITY_ATTRIBUTES inheritable = Inheritable();
    const HANDLE screen =
        CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inheritable, CONSOLE_TEXTMODE_BUFFER, nullptr);
    const HANDLE nothing = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       &inheritable, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(screen, INVALID_HANDLE_VALUE) << "no console: run the test on a terminal";
    *status = EndOf(Start(L"halvorsquint-roster.exe " + arguments, nothing, screen, screen, 0));
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(screen, &info);
    std::wstring text;
    for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row) {
      std::wstring cells(static_cast<std::size_t>(info.dwSize.X), L' ');
      DWORD got = 0;
      ReadConsoleOutputCharacterW(screen, cells.data(), static_cast<DWORD>(cells.size()),
                                  COORD{0, row}, &got);
      cells.resize(got);
      cells.erase(cells.find_last_not_of(L' ') + 1);
      text += cells + L"\n";
    }
    CloseHandle(nothing);
    CloseHandle(screen);
    return text;
  }

  RosterFolder folder_;
};

TEST_F(ToolOnConsole, ShowsAnAccentedNameItWasGivenAsItsCharacter) {
  long status = 0;
  const std::wstring file = L"\"" + folder_.roster() + L"\"";
  // Given through the command line, é must reach the file as code page
  // 437's 0x82 and come back to the console as é, not as "Iv├⌐".
  RunOnConsole(L"set -f " + file + L" 1 firstName=Iv\u00e9 --no-backup", &status);
  ASSERT_EQ(status, 0);
  const std::wstring shown = RunOnConsole(L"get -f " + file + L" 1 firstName", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(shown, L"Iv\u00e9\n\n");
}

TEST_F(ToolOnConsole, ShowsAMessageNamingTheFolderAsItIsSpelled) {
  long status = 0;
  const std::wstring shown =
      RunOnConsole(L"get -f \"" + folder_.roster() + L"\" 99 firstName", &status);
  EXPECT_EQ(status, 2);  // no such record: the work cannot be done
  EXPECT_NE(shown.find(std::wstring(kFolderName) + L"\\rosters.dat: "), std::wstring::npos)
      << "the console shows a different text";
}

// ---- the wait before a window closes -------------------------------------

struct WaitCase {
  const char* name;
  const wchar_t* commandLine;
  bool ownConsole;  // started with a console of its own, as by a double click
  bool noWait;      // HALVORSQUINT_NO_WAIT set
  bool waits;
};

constexpr WaitCase kWaitCases[] = {
    {"the tool, double-clicked", L"halvorsquint-roster.exe --version", true, false, true},
    {"the editor, double-clicked", L"halvorsquint.exe --version", true, false, true},
    {"the tool, double-clicked, told not to wait", L"halvorsquint-roster.exe --version", true, true,
     false},
    {"the tool, from a shell", L"halvorsquint-roster.exe --version", false, false, false},
};

// What the pipe holds up to its first line end, or all it gets before the
// process ends or the deadline passes.
std::string ReadLine(HANDLE pipe, HANDLE process) {
  std::string text;
  const ULONGLONG end = GetTickCount64() + kDeadline;
  while (text.find('\n') == std::string::npos && GetTickCount64() < end) {
    DWORD waiting = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr)) {
      break;  // the process has ended and closed its end
    }
    if (waiting == 0) {
      WaitForSingleObject(process, 20);  // a pause that ends early when the process does
      continue;
    }
    std::string chunk(waiting, '\0');
    DWORD got = 0;
    ReadFile(pipe, chunk.data(), waiting, &got, nullptr);
    text.append(chunk, 0, got);
  }
  return text;
}

TEST(WaitBeforeWindowCloses, WaitsForEnterOnlyWhenAloneOnItsConsole) {
  for (const WaitCase& row : kWaitCases) {
    SCOPED_TRACE(row.name);
    SECURITY_ATTRIBUTES inheritable = Inheritable();
    HANDLE inRead, inWrite, outRead, outWrite, errRead, errWrite;
    ASSERT_TRUE(CreatePipe(&inRead, &inWrite, &inheritable, 0));
    ASSERT_TRUE(CreatePipe(&outRead, &outWrite, &inheritable, 0));
    ASSERT_TRUE(CreatePipe(&errRead, &errWrite, &inheritable, 0));
    for (const HANDLE own : {inWrite, outRead, errRead}) {
      SetHandleInformation(own, HANDLE_FLAG_INHERIT, 0);
    }
    SetEnvironmentVariableW(L"HALVORSQUINT_NO_WAIT", row.noWait ? L"1" : nullptr);
    const HANDLE process =
        Start(row.commandLine, inRead, outWrite, errWrite, row.ownConsole ? CREATE_NEW_CONSOLE : 0);
    SetEnvironmentVariableW(L"HALVORSQUINT_NO_WAIT", nullptr);
    for (const HANDLE given : {inRead, outWrite, errWrite}) {
      CloseHandle(given);
    }
    ASSERT_NE(process, nullptr);

    // Standard input stays open: a program that waits when it should not
    // would not end by itself.
    const std::string said = ReadLine(errRead, process);
    if (row.waits) {
      EXPECT_EQ(said, "Press Enter to close this window.\n");
      EXPECT_EQ(WaitForSingleObject(process, 0), static_cast<DWORD>(WAIT_TIMEOUT))
          << "it ended before Enter";
      DWORD put = 0;
      WriteFile(inWrite, "\r\n", 2, &put, nullptr);
    } else {
      EXPECT_EQ(said, "");
    }
    EXPECT_EQ(EndOf(process), 0);
    // Its own output came through all the same.
    char version[64] = {};
    DWORD got = 0;
    ReadFile(outRead, version, sizeof version - 1, &got, nullptr);
    EXPECT_NE(std::string_view(version).find("1."), std::string_view::npos) << version;
    for (const HANDLE own : {inWrite, outRead, errRead}) {
      CloseHandle(own);
    }
  }
}

}  // namespace

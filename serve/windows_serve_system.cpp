#include "serve/serve_system.h"

// clang-format off
#include <winsock2.h>
#include <windows.h>
#include <ntsecapi.h>
#include <shellapi.h>
#include <malloc.h>
// clang-format on

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

namespace serve {
namespace {

std::mutex stopLock;
std::condition_variable stopChanged;
bool stopRequested = false;
bool stopHandled = false;

// Runs on a thread of its own. Windows ends the process once the handler of
// a closed console returns, so that one waits until the program is done.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  std::unique_lock<std::mutex> hold(stopLock);
  stopRequested = true;
  stopChanged.notify_all();
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    stopChanged.wait_for(hold, std::chrono::seconds(4), [] { return stopHandled; });
  }
  return TRUE;
}

std::wstring Wide(const std::string& text) {
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

}  // namespace

bool FillRandomBytes(unsigned char* bytes, int count) {
  return RtlGenRandom(bytes, static_cast<ULONG>(count)) != FALSE;
}

void KeepPortToItself(std::uintptr_t socket) {
  const BOOL yes = TRUE;
  setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
             reinterpret_cast<const char*>(&yes), sizeof yes);
}

std::optional<std::uintptr_t> TakeServeLock(const std::string& path, std::string* holder,
                                            std::string* error) {
  // Shared for reading only, so that a second serve can read the address
  // but not open the file to write; the system removes it as the holder
  // ends, however it ends.
  const std::wstring name = Wide(path);
  const HANDLE file =
      CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    return reinterpret_cast<std::uintptr_t>(file);
  }
  const DWORD reason = GetLastError();
  if (reason != ERROR_SHARING_VIOLATION) {
    *error = "cannot be made (error " + std::to_string(reason) + ")";
    return std::nullopt;
  }
  const HANDLE held = CreateFileW(name.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held != INVALID_HANDLE_VALUE) {
    char text[256];
    DWORD got = 0;
    if (ReadFile(held, text, sizeof text, &got, nullptr) != FALSE) {
      holder->assign(text, got);
    }
    CloseHandle(held);
  }
  return std::nullopt;
}

bool WriteServeLock(std::uintptr_t lock, const std::string& text) {
  const HANDLE file = reinterpret_cast<HANDLE>(lock);
  DWORD wrote = 0;
  return SetFilePointer(file, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
         SetEndOfFile(file) != FALSE &&
         WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr) != FALSE &&
         wrote == text.size();
}

void ReleaseServeLock(std::uintptr_t lock, const std::string&) {
  CloseHandle(reinterpret_cast<HANDLE>(lock));  // removes the file
}

std::string WritePrivatePage(const std::string& text) {
  // The user's temporary folder is the user's own.
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  unsigned char random[8];
  if (length == 0 || length > MAX_PATH || !FillRandomBytes(random, sizeof random)) {
    return {};
  }
  std::string name = "halvorsquint-serve-";
  for (const unsigned char byte : random) {
    name += "0123456789abcdef"[byte >> 4];
    name += "0123456789abcdef"[byte & 15];
  }
  const std::wstring path = std::wstring(folder, length) + Wide(name + ".html");
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return {};
  }
  DWORD wrote = 0;
  const bool written =
      WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr) != FALSE &&
      wrote == text.size();
  CloseHandle(file);
  if (!written) {
    DeleteFileW(path.c_str());
    return {};
  }
  const int size = WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), utf8.data(), size,
                      nullptr, nullptr);
  return utf8;
}

void RemovePrivatePage(const std::string& path) {
  DeleteFileW(Wide(path).c_str());
}

void OpenInBrowser(const std::string& url, std::function<void()> failed) {
  // What "start URL" does, without cmd.exe reading the address.
  const HINSTANCE result =
      ShellExecuteW(nullptr, L"open", Wide(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  if (reinterpret_cast<INT_PTR>(result) <= 32) {
    failed();
  }
}

void HoldStopRequests() {
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void WaitForStopRequest() {
  std::unique_lock<std::mutex> hold(stopLock);
  stopChanged.wait(hold, [] { return stopRequested; });
}

void RequestStop() {
  const std::lock_guard<std::mutex> hold(stopLock);
  stopRequested = true;
  stopChanged.notify_all();
}

void StopRequestHandled() {
  const std::lock_guard<std::mutex> hold(stopLock);
  stopHandled = true;
  stopChanged.notify_all();
}

void ShareOneHeap() {}  // the C runtime has one heap

void ReturnFreedMemory() {
  _heapmin();
}

}  // namespace serve

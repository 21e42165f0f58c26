// What serve needs of the operating system beyond its socket: random bits,
// the default browser, and the user's request to stop (Ctrl-C, a signal to
// end, or the console window closed). posix_serve_system.cpp and
// windows_serve_system.cpp hold the system calls.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace serve {

// Fills bytes with count random bytes from the operating system's generator;
// false when it gives none.
bool FillRandomBytes(unsigned char* bytes, int count);

// Sets up a listening socket (a descriptor or handle) so that no other
// program can listen on its port while it is open; an old connection that
// lingers after the end of a run does not keep the next from the port.
void KeepPortToItself(std::uintptr_t socket);

// The lock that one serve at a time holds on a roster: the file at path
// (beside the roster), which the holder keeps open, locked, and filled with
// its address. Taken: its handle. Held by another: nothing, with what that
// one wrote in *holder (empty if it wrote nothing yet). The file cannot be
// made or locked: nothing, with the system's reason in *error.
std::optional<std::uintptr_t> TakeServeLock(const std::string& path, std::string* holder,
                                            std::string* error);
// Puts text in the lock's file in place of what it held; false on a failure.
bool WriteServeLock(std::uintptr_t lock, const std::string& text);
// Removes the lock's file, then lets go of it.
void ReleaseServeLock(std::uintptr_t lock, const std::string& path);

// Writes text into a new file that only this user can read (mode 0600), in
// the user's runtime folder (XDG_RUNTIME_DIR) or else the temporary one,
// under a name that ends in ".html" and that no other file had; its path,
// or empty when no such file could be made.
std::string WritePrivatePage(const std::string& text);
// Removes the file at path, if it is there.
void RemovePrivatePage(const std::string& path);

// Starts the default browser on url, an address or a file's path (xdg-open, or what Windows opens
// addresses with) without waiting for it: url is one argument, no shell
// reads it, and the opener's own output is thrown away (it would show the
// token). Calls failed, perhaps later and from another thread, once no
// browser could be started.
void OpenInBrowser(const std::string& url, std::function<void()> failed);

// Makes the requests to stop wait for WaitForStopRequest instead of ending
// the program at once. Call before any other thread starts, so that every
// thread leaves them to it.
void HoldStopRequests();
// Returns once the user asked the program to stop, or RequestStop was called.
void WaitForStopRequest();
// Asks for the stop from within the program, from any thread.
void RequestStop();
// Says that the program has finished what it does before it ends (Windows
// ends the process once a closed console's request returns).
void StopRequestHandled();

// Has every thread allocate from one heap, where a thread of its own per
// connection would otherwise keep what it freed in a heap of its own (the
// GNU C library's arenas). Call before any other thread starts.
void ShareOneHeap();
// Gives the memory that the program freed back to the system, so that what
// serve holds after a large answer is what it uses.
void ReturnFreedMemory();

}  // namespace serve

#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "serve/serve_system.h"

extern char** environ;

namespace serve {
namespace {

// The requests to stop; SIGPIPE is held too, so that a page that closes its
// connection early makes a failed write instead of ending the program.
sigset_t StopSignals(bool withPipe) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  if (withPipe) {
    sigaddset(&signals, SIGPIPE);
  }
  return signals;
}

}  // namespace

bool FillRandomBytes(unsigned char* bytes, int count) {
  while (count > 0) {
    const ssize_t got = getrandom(bytes, static_cast<std::size_t>(count), 0);
    if (got < 0 && errno != EINTR) {
      return false;
    }
    if (got > 0) {
      bytes += got;
      count -= static_cast<int>(got);
    }
  }
  return true;
}

void KeepPortToItself(std::uintptr_t socket) {
  // SO_REUSEADDR only: with SO_REUSEPORT a second program could listen on
  // the same port and take a share of the page's requests.
  const int yes = 1;
  setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

std::optional<std::uintptr_t> TakeServeLock(const std::string& path, std::string* holder,
                                            std::string* error) {
  for (;;) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      *error = std::strerror(errno);
      return std::nullopt;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int reason = errno;
      if (reason == EWOULDBLOCK) {
        char text[256];
        const ssize_t got = pread(fd, text, sizeof text, 0);
        holder->assign(text, got > 0 ? static_cast<std::size_t>(got) : 0);
      } else {
        *error = std::strerror(reason);
      }
      close(fd);
      return std::nullopt;
    }
    // A holder that ended removed the file before it let go: the lock then
    // taken is on a file that is no longer there, and a new one is made.
    struct stat opened;
    struct stat named;
    if (fstat(fd, &opened) == 0 && lstat(path.c_str(), &named) == 0 &&
        opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
      return static_cast<std::uintptr_t>(fd);
    }
    close(fd);
  }
}

bool WriteServeLock(std::uintptr_t lock, const std::string& text) {
  const int fd = static_cast<int>(lock);
  return ftruncate(fd, 0) == 0 &&
         pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
}

void ReleaseServeLock(std::uintptr_t lock, const std::string& path) {
  unlink(path.c_str());
  close(static_cast<int>(lock));
}

std::string WritePrivatePage(const std::string& text) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const char* temporary = std::getenv("TMPDIR");
  std::string folder = runtime != nullptr && runtime[0] == '/'       ? runtime
                       : temporary != nullptr && temporary[0] == '/' ? temporary
                                                                     : "/tmp";
  std::string path = folder + "/halvorsquint-serve-XXXXXX.html";
  // mkstemps makes the file new, with mode 0600, and never follows a link.
  const int fd = mkstemps(path.data(), 5);
  if (fd < 0) {
    return {};
  }
  fchmod(fd, S_IRUSR | S_IWUSR);
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) {
      continue;
    }
    if (wrote <= 0) {
      close(fd);
      unlink(path.c_str());
      return {};
    }
    done += static_cast<std::size_t>(wrote);
  }
  if (close(fd) != 0) {
    unlink(path.c_str());
    return {};
  }
  return path;
}

void RemovePrivatePage(const std::string& path) {
  unlink(path.c_str());
}

void OpenInBrowser(const std::string& url, std::function<void()> failed) {
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The browser gets the signals as a program started by the shell does.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  // xdg-open tells of every opener it tried and could not find, the address
  // among them; the user gets one line instead.
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  std::string program = "xdg-open";
  std::string argument = url;
  char* arguments[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  const int failure = posix_spawnp(&pid, "xdg-open", &files, &attributes, arguments, environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  if (failure != 0) {
    failed();
    return;
  }
  // xdg-open may run as long as the browser it starts, so it is waited for
  // on a thread of its own.
  std::thread([pid, failed = std::move(failed)] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      failed();
    }
  }).detach();
}

void HoldStopRequests() {
  const sigset_t signals = StopSignals(true);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

void WaitForStopRequest() {
  const sigset_t signals = StopSignals(false);
  int signalNumber = 0;
  while (sigwait(&signals, &signalNumber) != 0) {
  }
}

void RequestStop() {
  // Held by every thread, so sigwait takes it.
  kill(getpid(), SIGTERM);
}

void StopRequestHandled() {}

void ShareOneHeap() {
#if defined(__GLIBC__)
  mallopt(M_ARENA_MAX, 1);
#endif
}

void ReturnFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace serve

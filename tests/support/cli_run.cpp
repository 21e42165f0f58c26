#include "tests/support/cli_run.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "roster/items.h"
#include "roster/player_layout.h"
#include "tests/support/program_process.h"

namespace support {
namespace {

constexpr uid_t kUnprivileged = 65534;  // "nobody" on Debian

// Takes over a buffer allocated by open_memstream, which its user has to free. Copying by size
// keeps NUL bytes in the output.
std::string Drain(char* buffer, std::size_t size) {
  std::string text(buffer, size);
  free(buffer);
  return text;
}

}  // namespace

CliResult RunCommand(const std::function<int(const cli::Streams&)>& command,
                     std::string_view input) {
  char* outBuffer = nullptr;
  std::size_t outSize = 0;
  char* errBuffer = nullptr;
  std::size_t errSize = 0;
  std::string inputCopy(input);
  cli::Streams streams;
  // fmemopen refuses an empty buffer in older C libraries: an empty input is
  // one NUL read zero bytes long.
  streams.in = fmemopen(inputCopy.empty() ? nullptr : inputCopy.data(), inputCopy.size(), "r");
  // Where fmemopen refuses an empty input, /dev/null gives the command an immediate end of file.
  if (streams.in == nullptr) {
    streams.in = fopen("/dev/null", "r");
  }
  streams.out = open_memstream(&outBuffer, &outSize);
  streams.err = open_memstream(&errBuffer, &errSize);
  CliResult result;
  result.exitStatus = command(streams);
  result.finished = true;
  // The streams must be closed before Drain: only a flush or close brings the buffer pointers and
  // sizes up to date.
  fclose(streams.in);
  fclose(streams.out);
  fclose(streams.err);
  result.out = Drain(outBuffer, outSize);
  result.err = Drain(errBuffer, errSize);
  return result;
}

std::set<std::string> NamesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

FileState StateOf(const std::string& path) {
  FileState state;
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) {
    return state;
  }
  state.exists = true;
  // The inode and time can reveal a file replaced or rewritten with the same bytes.
  state.inode = status.st_ino;
  state.modifiedNs =
      static_cast<long long>(status.st_mtim.tv_sec) * 1'000'000'000LL + status.st_mtim.tv_nsec;
  std::ifstream in(path, std::ios::binary);
  state.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return state;
}

std::string RandomRoster(unsigned seed, int records) {
  std::mt19937 random(seed);
  std::string bytes(static_cast<std::size_t>(records) * roster::kRecordSize, '\0');
  for (char& byte : bytes) {
    byte = static_cast<char>(random() & 0xFF);
  }
  for (int record = 0; record < records; ++record) {
    for (const roster::Item& item : roster::Items()) {
      // The NUL lands between the field's first and last byte, for a text of at most capacity - 1
      // characters. About one text in four is left as drawn and may have no NUL at all.
      if (roster::IsText(item) && random() % 4 != 0) {
        const std::size_t end = static_cast<std::size_t>(record) * roster::kRecordSize +
                                static_cast<std::size_t>(item.text.offset) +
                                random() % static_cast<unsigned>(item.text.capacity);
        bytes[end] = '\0';
      }
    }
  }
  return bytes;
}

const char* RosterProgramPath() {
  return HALVORSQUINT_ROSTER_PROGRAM;
}

const char* FailureShimPath() {
  return HALVORSQUINT_FAILURE_SHIM;
}

std::vector<std::string> FailureShimEnvironment(const char* failure) {
  return {std::string("LD_PRELOAD=") + FailureShimPath(),
          std::string("HALVORSQUINT_FAIL=") + failure,
          // Under AddressSanitizer the preloaded library comes before its runtime.
          "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"};
}

CliResult RunCliProgram(const std::string& directory, const std::vector<std::string>& arguments,
                        std::string_view input, const std::vector<std::string>& environment) {
  return RunBuiltProgram(HALVORSQUINT_ROSTER_PROGRAM, directory, arguments, input,
                         {.environment = environment});
}

CliResult RunBuiltProgram(const std::string& program, const std::string& directory,
                          const std::vector<std::string>& arguments, std::string_view input,
                          const ChildSettings& settings) {
  // The build tree may lie where the unprivileged user cannot reach it.
  const bool dropPrivileges = settings.asUnprivileged && geteuid() == 0;
  std::string runnable = program;
  if (dropPrivileges) {
    runnable = directory + "/" + std::filesystem::path(program).filename().string();
    std::filesystem::copy_file(program, runnable,
                               std::filesystem::copy_options::overwrite_existing);
    chmod(runnable.c_str(), 0755);
    chmod(directory.c_str(), 0755);
  }
  int toChild[2];
  int fromChild[2];
  int errFromChild[2];
  CliResult result;
  // O_CLOEXEC closes the child's spare pipe ends at exec; the dup2 copies on 0 to 2 stay open.
  // Otherwise the child would hold the write end of its own input and never see it end.
  if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0 ||
      pipe2(errFromChild, O_CLOEXEC) != 0) {
    return result;
  }
  std::vector<std::string> argumentCopies{runnable};
  argumentCopies.insert(argumentCopies.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into these strings, so argumentCopies must not change until execv.
  for (std::string& argument : argumentCopies) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  std::vector<std::string> environmentCopies = settings.environment;

  const pid_t pid = fork();
  if (pid == 0) {
    dup2(toChild[0], 0);
    dup2(fromChild[1], 1);
    dup2(errFromChild[1], 2);
    for (std::string& setting : environmentCopies) {
      putenv(setting.data());
    }
    // The user ID goes last, because without root the groups could no longer be changed.
    if (dropPrivileges &&
        (setgroups(0, nullptr) != 0 || setgid(kUnprivileged) != 0 || setuid(kUnprivileged) != 0)) {
      _exit(126);
    }
    if (chdir(directory.c_str()) == 0) {
      execv(argv[0], argv.data());
    }
    // Reached when chdir or execv fails. _exit leaves alone the stdio buffers copied from the test
    // process.
    _exit(127);
  }
  // While the parent held these write ends, its reads would never reach the end of the output.
  close(toChild[0]);
  close(fromChild[1]);
  close(errFromChild[1]);
  ChildProcess child(pid);
  // If the child ends without reading its input, write then returns an error instead of killing
  // the test process.
  signal(SIGPIPE, SIG_IGN);

  const Clock::time_point deadline = Clock::now() + kWaitDeadline;
  std::size_t written = 0;
  int inFd = toChild[1];
  if (input.empty()) {
    close(inFd);
    inFd = -1;
  }
  int outFds[2] = {fromChild[0], errFromChild[0]};
  std::string* targets[2] = {&result.out, &result.err};
  while ((outFds[0] >= 0 || outFds[1] >= 0) && MillisecondsUntil(deadline) > 0) {
    // poll skips negative descriptors, so a closed pipe stays in its slot as -1.
    pollfd ready[3] = {{outFds[0], POLLIN, 0}, {outFds[1], POLLIN, 0}, {inFd, POLLOUT, 0}};
    if (poll(ready, 3, MillisecondsUntil(deadline)) <= 0) {
      continue;
    }
    for (int i = 0; i < 2; ++i) {
      // A hang-up counts too: read returns what is left, then 0, which closes the pipe.
      if (ready[i].revents != 0) {
        char chunk[65536];
        const ssize_t got = read(outFds[i], chunk, sizeof chunk);
        if (got > 0) {
          targets[i]->append(chunk, static_cast<std::size_t>(got));
        } else {
          close(outFds[i]);
          outFds[i] = -1;
        }
      }
    }
    if (inFd >= 0 && ready[2].revents != 0) {
      const ssize_t put = write(inFd, input.data() + written, input.size() - written);
      if (put > 0) {
        written += static_cast<std::size_t>(put);
      }
      // Closing tells the child that its input is complete. After a short write of 4 out of 10
      // bytes, the pipe stays open and the next write starts at byte 4.
      if (put <= 0 || written == input.size()) {
        close(inFd);
        inFd = -1;
      }
    }
  }
  for (const int fd : {outFds[0], outFds[1], inFd}) {
    if (fd >= 0) {
      close(fd);
    }
  }
  // The end of the output need not be the end of the process, so the wait uses what is left of the
  // same deadline.
  result.finished = child.WaitUntilEnded(deadline);
  result.exitStatus = child.exitStatus();
  return result;
}

}  // namespace support

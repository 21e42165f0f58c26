// Counts the system calls of a scripted session of the built editor, traced
// by strace under an 80 x 25 pseudo-terminal (where each read of the input
// returns one typed line): one 191-byte positional read per record load, one
// positional write per field edit, and one write of output per wait for
// input. The loads and edits are counted from what the screen shows: every
// main sheet follows one load, and a main sheet that follows another one
// without the list in between follows an edit.

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/program_process.h"
#include "tests/support/temp_roster.h"
#include "tests/support/text_helpers.h"
#include "tools/demo_roster.h"

namespace {

using support::Clock;

using support::kListPrompt;
using support::kSheetPrompt;

struct TracedRun {
  bool finished = false;
  int exitStatus = -1;
  std::string output;  // with the terminal's echo of what was typed
  std::string trace;   // strace's lines
};

// Runs the editor in directory under strace and a pseudo-terminal, types
// keys, and reads everything until the program has ended.
TracedRun RunTraced(const std::string& directory, const std::string& keys) {
  const std::string tracePath = directory + "/trace.txt";
  const support::TerminalProgram program = support::StartInTerminal([&] {
    // LeakSanitizer cannot run under a tracer; leaks are the other tests' business.
    const char* asan = getenv("ASAN_OPTIONS");
    const std::string options = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
    setenv("ASAN_OPTIONS", options.c_str(), 1);
    support::ExecProgramIn(directory,
                           {.prefix = {"strace", "-f", "-qq", "-y", "-s", "0", "-o", tracePath}});
  });
  const int master = program.master;
  support::ChildProcess child(program.pid);
  TracedRun run;
  std::size_t typed = 0;
  const Clock::time_point deadline = Clock::now() + support::kWaitDeadline;
  for (;;) {
    pollfd fds{master, static_cast<short>(POLLIN | (typed < keys.size() ? POLLOUT : 0)), 0};
    if (poll(&fds, 1, std::min(support::MillisecondsUntil(deadline), 50)) > 0) {
      if ((fds.revents & POLLOUT) != 0) {
        const ssize_t sent = write(master, keys.data() + typed, keys.size() - typed);
        typed += sent > 0 ? static_cast<std::size_t>(sent) : 0;
      }
      if ((fds.revents & (POLLIN | POLLHUP)) != 0) {
        char buffer[4096];
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) {
          break;  // the terminal has closed: strace and the program are gone
        }
        run.output.append(buffer, static_cast<std::size_t>(got));
      }
    }
    if (support::MillisecondsUntil(deadline) == 0) {
      break;
    }
  }
  close(master);
  run.finished = child.WaitUntilEnded(deadline);
  run.exitStatus = child.exitStatus();
  std::ifstream in(tracePath);
  run.trace.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return run;
}

// One traced call on the roster file or the terminal.
struct Call {
  std::string name;  // pread64, write, ...
  int fd = -1;
  std::string path;                // the file behind fd, as strace -y shows it
  std::vector<long long> numbers;  // the numeric arguments after the fd
};

// One line of strace -f -y, when its call works on a descriptor strace names:
// "1234 pread64(3</tmp/.../rosters.dat>, ""..., 191, 382) = 191".
std::optional<Call> ParseCall(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at])) != 0) {
    ++at;
  }
  const std::size_t nameStart = line.find_first_not_of(' ', at);
  if (at == 0 || nameStart == at || nameStart == std::string_view::npos) {
    return std::nullopt;  // no process number, then blanks
  }
  std::size_t nameEnd = nameStart;
  while (nameEnd < line.size() &&
         (std::isalnum(static_cast<unsigned char>(line[nameEnd])) != 0 || line[nameEnd] == '_')) {
    ++nameEnd;
  }
  if (nameEnd == nameStart || nameEnd == line.size() || line[nameEnd] != '(') {
    return std::nullopt;
  }
  Call call;
  call.name = line.substr(nameStart, nameEnd - nameStart);
  const char* const end = line.data() + line.size();
  const auto [fdEnd, fdError] = std::from_chars(line.data() + nameEnd + 1, end, call.fd);
  if (fdError != std::errc() || fdEnd == end || *fdEnd != '<') {
    return std::nullopt;  // the first argument is no descriptor with its file
  }
  const std::size_t pathStart = static_cast<std::size_t>(fdEnd - line.data()) + 1;
  const std::size_t pathEnd = line.find('>', pathStart);
  if (pathEnd == std::string_view::npos) {
    return std::nullopt;
  }
  call.path = line.substr(pathStart, pathEnd - pathStart);
  // The arguments end at the last ")" before " = " and the result; strace may
  // pad with blanks before the "=".
  const std::size_t equals = line.rfind(" = ");
  if (equals == std::string_view::npos || equals <= pathEnd) {
    return std::nullopt;
  }
  const std::size_t close = line.find_last_not_of(' ', equals);
  if (close <= pathEnd || line[close] != ')') {
    return std::nullopt;
  }
  // The numbers are the arguments after the descriptor that are whole integers.
  const std::string_view arguments = line.substr(pathEnd + 1, close - pathEnd - 1);
  for (std::size_t comma = arguments.find(", "); comma != std::string_view::npos;
       comma = arguments.find(", ", comma + 2)) {
    const std::size_t start = comma + 2;
    const std::size_t stop = std::min(arguments.find(',', start), arguments.size());
    const char* const last = arguments.data() + stop;
    long long number = 0;
    const auto [numberEnd, numberError] = std::from_chars(arguments.data() + start, last, number);
    if (numberError == std::errc() && numberEnd == last) {
      call.numbers.push_back(number);
    }
  }
  return call;
}

std::vector<Call> ParseCalls(std::string_view trace) {
  std::vector<Call> calls;
  while (!trace.empty()) {
    const std::size_t end = std::min(trace.find('\n'), trace.size());
    if (std::optional<Call> call = ParseCall(trace.substr(0, end))) {
      calls.push_back(*call);
    }
    trace.remove_prefix(std::min(end + 1, trace.size()));
  }
  return calls;
}

// How many main sheets the output shows, and how many of them come right
// after another main sheet (an edit's reload) rather than after the list.
struct SheetCounts {
  int sheets = 0;
  int reloads = 0;
};

SheetCounts CountSheets(const std::string& output) {
  std::vector<std::pair<std::size_t, bool>> prompts;  // position, is a sheet prompt
  for (std::size_t at = output.find(kSheetPrompt); at != std::string::npos;
       at = output.find(kSheetPrompt, at + 1)) {
    prompts.push_back({at, true});
  }
  for (std::size_t at = output.find(kListPrompt); at != std::string::npos;
       at = output.find(kListPrompt, at + 1)) {
    prompts.push_back({at, false});
  }
  std::sort(prompts.begin(), prompts.end());
  SheetCounts counts;
  for (std::size_t i = 0; i < prompts.size(); ++i) {
    if (prompts[i].second) {
      ++counts.sheets;
      counts.reloads += i > 0 && prompts[i - 1].second ? 1 : 0;
    }
  }
  return counts;
}

// True when a directory of PATH holds an strace that may be run, as execlp
// will look for it.
bool StraceOnPath() {
  const char* path = getenv("PATH");
  std::string_view directories = path != nullptr ? path : "/bin:/usr/bin";
  for (;;) {
    const std::size_t colon = directories.find(':');
    std::string directory(directories.substr(0, colon));
    if (directory.empty()) {
      directory = ".";
    }
    if (access((directory + "/strace").c_str(), X_OK) == 0) {
      return true;
    }
    if (colon == std::string_view::npos) {
      return false;
    }
    directories.remove_prefix(colon + 1);
  }
}

TEST(SystemCalls, OneReadPerLoadOneWritePerEditAndOneOutputWritePerScreen) {
  if (!StraceOnPath()) {
    GTEST_SKIP() << "strace is not on PATH, so no system call is counted "
                    "(apt-get install strace)";
  }
  // Twenty demo players with the bytes the four edits write set to other
  // values first, so that each edit shows in the file.
  std::string bytes = tools::MakeDemoRoster(tools::kDefaultDemoSeed, 20);
  bytes[382 + 35] = static_cast<char>(180);  // player 3 weighs 280 pounds
  bytes[382 + 45] = 50;                      // stamina 50
  bytes.replace(382 + 0, 2, "\x10\x00", 2);  // 16 field goals attempted
  bytes.replace(4 * 191 + 92, 20, "Maximilianovichskixx");
  support::TempRoster roster(bytes);
  // Four edits on players 3 and 5 (weight, stamina, field goals attempted, a
  // first name), back to the list between them, then the end.
  const TracedRun run =
      RunTraced(roster.directory(), "\n3\n26\n215\n31\n80\n9\n1200\n0\n5\n1\nAlvin\n0\n0\n\x04");
  ASSERT_TRUE(run.finished);
  ASSERT_EQ(run.exitStatus, 0) << "is strace installed? (apt-get install strace)\n" << run.output;
  const std::vector<Call> calls = ParseCalls(run.trace);
  ASSERT_FALSE(calls.empty()) << run.trace;

  std::map<std::string, int> rosterCalls;  // by name, for the summary
  int loads = 0;
  int fieldWrites = 0;
  int outputWrites = 0;
  int outputWritesSinceRead = 0;
  int mostOutputWritesPerWait = 0;
  for (const Call& call : calls) {
    if (call.path.ends_with("/rosters.dat")) {
      ++rosterCalls[call.name];
      if (call.name == "pread64" && call.numbers.size() == 2 && call.numbers[0] == 191) {
        ++loads;
        const long long offset = call.numbers[1];
        EXPECT_TRUE(offset % 191 == 0 && offset / 191 < 14) << "a load at offset " << offset;
      }
      fieldWrites += call.name == "pwrite64" ? 1 : 0;
      // Every access is positional: nothing moves or uses the file position.
      EXPECT_TRUE(call.name != "read" && call.name != "write" && call.name != "lseek")
          << call.name << " on the roster file";
    } else if (call.fd == 0 && call.name == "read") {
      outputWritesSinceRead = 0;
    } else if (call.fd == 1 && call.name == "write") {
      ++outputWrites;
      mostOutputWritesPerWait = std::max(mostOutputWritesPerWait, ++outputWritesSinceRead);
    }
  }
  const SheetCounts sheets = CountSheets(run.output);
  EXPECT_EQ(loads, sheets.sheets);
  EXPECT_EQ(fieldWrites, sheets.reloads);
  // The script shows six main sheets: player 3's, once after the list and
  // once after each of its three edits, and player 5's, after the list and
  // after its one edit.
  EXPECT_EQ(sheets.sheets, 6);
  EXPECT_EQ(sheets.reloads, 4);
  EXPECT_EQ(loads, 6);
  EXPECT_EQ(fieldWrites, 4);
  EXPECT_EQ(mostOutputWritesPerWait, 1);
  std::string expected = bytes;
  expected[382 + 35] = 115;
  expected[382 + 45] = 80;
  expected.replace(382 + 0, 2, "\xB0\x04");  // 1200
  expected.replace(4 * 191 + 92, 20, std::string("Alvin").append(15, '\0'));
  EXPECT_EQ(roster.Bytes(), expected);

  std::cout << "sheets " << sheets.sheets << ", edits " << sheets.reloads << ", output writes "
            << outputWrites << "; on the roster file:";
  for (const auto& [name, count] : rosterCalls) {
    std::cout << " " << name << " " << count;
  }
  std::cout << "\n";
}

}  // namespace

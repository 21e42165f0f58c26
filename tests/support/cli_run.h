// Runs halvorsquint-roster for the tests: a command in this process with its
// standard streams in memory, or the built program as a child with
// arguments, input, extra environment and a deadline.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"

namespace support {

struct CliResult {
  bool finished = false;  // the child ended before the deadline (always, in this process)
  int exitStatus = -1;    // 128 plus the signal's number for a child a signal ended
  std::string out;
  std::string err;
};

// Calls command with input on its standard input and collects what it writes.
CliResult RunCommand(const std::function<int(const cli::Streams&)>& command,
                     std::string_view input = "");

// Runs the built program in directory with arguments (after its name).
// Each "NAME=VALUE" of environment is added to the program's environment.
CliResult RunCliProgram(const std::string& directory, const std::vector<std::string>& arguments,
                        std::string_view input = "",
                        const std::vector<std::string>& environment = {});

// How RunBuiltProgram starts a child beyond its arguments.
struct ChildSettings {
  std::vector<std::string> environment = {};  // "NAME=VALUE", added to the program's
  // A test running as root runs the program as uid and gid 65534 (from a
  // copy of it in directory, which it makes searchable), so that
  // permission bits hold for it.
  bool asUnprivileged = false;
};

// The same for any built program (the editor, the demo writer).
CliResult RunBuiltProgram(const std::string& program, const std::string& directory,
                          const std::vector<std::string>& arguments, std::string_view input = "",
                          const ChildSettings& settings = {});

// What tells whether a file was touched: its bytes, which file it is, and
// when it was last written.
struct FileState {
  bool exists = false;
  std::string bytes;
  unsigned long long inode = 0;
  long long modifiedNs = 0;
  bool operator==(const FileState&) const = default;
};
FileState StateOf(const std::string& path);

// The names of the files in folder.
std::set<std::string> NamesIn(const std::string& folder);

// A roster of random bytes everywhere; most texts end in a NUL at a random
// place, so that names hold control bytes and code page bytes of every kind.
std::string RandomRoster(unsigned seed, int records);

// The built halvorsquint-roster.
const char* RosterProgramPath();

// The test-only library that makes system calls fail (failure_shim.cpp).
const char* FailureShimPath();
// The environment for RunCliProgram that preloads it with failure, one of
// its modes or several apart by commas.
std::vector<std::string> FailureShimEnvironment(const char* failure);

}  // namespace support

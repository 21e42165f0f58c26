#include "store/roster_path.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "store/named_files.h"

namespace store {
namespace {

namespace fs = std::filesystem;

// Compares a native file name (wide on Windows) with rosters.dat, ignoring
// the case of ASCII letters; the name to find holds nothing else.
template <typename Char>
bool MatchesIgnoringCase(const std::basic_string<Char>& name) {
  const std::string_view wanted = kRosterFileName;
  if (name.size() != wanted.size()) {
    return false;
  }
  for (std::size_t i = 0; i < name.size(); ++i) {
    Char c = name[i];
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<Char>(c - 'A' + 'a');
    }
    if (c != static_cast<Char>(wanted[i])) {
      return false;
    }
  }
  return true;
}

// A name that matched is ASCII, so each native character is one byte.
template <typename Char>
std::string Narrow(const std::basic_string<Char>& name) {
  std::string narrow;
  for (const Char c : name) {
    narrow += static_cast<char>(c);
  }
  return narrow;
}

}  // namespace

std::optional<std::string> FindRosterFile(std::string* error) {
  const std::string exact = kRosterFileName;
  std::error_code failure;
  if (fs::exists(fs::symlink_status(exact, failure))) {
    return exact;
  }
  std::vector<std::string> matches;
  fs::directory_iterator entry(fs::path("."), failure);
  for (; !failure && entry != fs::directory_iterator(); entry.increment(failure)) {
    const auto name = entry->path().filename().native();
    if (MatchesIgnoringCase(name)) {
      matches.push_back(Narrow(name));
    }
  }
  // A folder that cannot be listed leaves rosters.dat, whose opening says why.
  if (matches.size() <= 1) {
    return matches.empty() ? exact : matches.front();
  }
  std::sort(matches.begin(), matches.end());
  std::string names;
  for (std::size_t i = 0; i < matches.size(); ++i) {
    names += i == 0 ? "" : i + 1 == matches.size() ? " and " : ", ";
    names += matches[i];
  }
  *error = exact + ": none, but " + names + " match it ignoring case; name the one to use";
  return std::nullopt;
}

std::string DescribeOpeningFailure(const std::string& path) {
  std::error_code failure;
  const fs::file_status status = fs::status(FileSystemPath(path), failure);
  if (failure) {
    // Windows' messages are sentences; the line wants the words alone.
    std::string reason = failure.message();
    while (!reason.empty() && std::strchr(" .\r\n", reason.back()) != nullptr) {
      reason.pop_back();
    }
    return path + ": " + reason;
  }
  if (fs::is_directory(status)) {
    return path + ": is a directory";
  }
  std::FILE* file = OpenNamedFile(path, "rb");
  if (file == nullptr) {
    return path + ": " + std::strerror(errno);
  }
  std::fclose(file);
  return path + ": is read-only";
}

}  // namespace store

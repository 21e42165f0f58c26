// What the user names, as UTF-8 on every system: the words of the command
// line, and files other than rosters (an export's output, an import's
// input, a merge's new file) opened by such names. Windows gets every name
// as UTF-16, through the same conversion as the roster's own files, so a
// folder named in any script opens as it does on POSIX systems.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace store {

// The program's arguments (argv[0] first) as UTF-8. POSIX systems give argv
// as it is; Windows' argv is in the ANSI code page, which lacks most
// characters, so there they come from the command line in UTF-16.
std::vector<std::string> CommandLineWords(int argc, char** argv);

// CommandLineWords as main receives its arguments, for the code that reads
// them: a program's main makes one first and passes on argc() and argv().
class Utf8Arguments {
 public:
  Utf8Arguments(int argc, char** argv) : words_(CommandLineWords(argc, argv)) {
    for (std::string& word : words_) {
      pointers_.push_back(word.data());
    }
    pointers_.push_back(nullptr);
  }
  Utf8Arguments(const Utf8Arguments&) = delete;
  Utf8Arguments& operator=(const Utf8Arguments&) = delete;
  int argc() const { return static_cast<int>(words_.size()); }
  char** argv() { return pointers_.data(); }

 private:
  std::vector<std::string> words_;
  std::vector<char*> pointers_;  // into words_, then null, as argv ends
};

// std::fopen of the file at path (UTF-8); null, with errno set, on failure.
std::FILE* OpenNamedFile(const std::string& path, const char* mode);

// The path as std::filesystem takes it, for its queries (equivalent, exists,
// status) on a UTF-8 name.
std::filesystem::path FileSystemPath(const std::string& path);

}  // namespace store

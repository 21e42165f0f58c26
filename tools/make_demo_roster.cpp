// Writes a roster file of made-up players, for trying the editor out and for
// the tests: make_demo_roster [FILE [RECORDS [SEED]]], by default rosters.dat,
// 20 records, seed 1996. An existing file is replaced.

#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "tools/demo_roster.h"

namespace {

bool ParseNumber(const char* text, unsigned long& value) {
  const char* end = text + std::strlen(text);
  const auto result = std::from_chars(text, end, value);
  return result.ec == std::errc() && result.ptr == end;
}

constexpr unsigned long kMostRecords = 100000;

void PrintUsage(std::ostream& out) {
  out << "usage: make_demo_roster [FILE [RECORDS [SEED]]]\n"
      << "Writes RECORDS made-up players (" << tools::kDefaultDemoRecords << ", at most "
      << kMostRecords << ") drawn from SEED (" << tools::kDefaultDemoSeed
      << ")\nto FILE (rosters.dat), replacing it.\n";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : "rosters.dat";
  // Never a file named after an option.
  if (path == "-h" || path == "--help") {
    PrintUsage(std::cout);
    return 0;
  }
  if (path.size() > 1 && path[0] == '-') {
    std::cerr << "make_demo_roster: unknown option \"" << path << "\"\n";
    PrintUsage(std::cerr);
    return 2;
  }
  unsigned long records = tools::kDefaultDemoRecords;
  unsigned long seed = tools::kDefaultDemoSeed;
  if (argc > 4 || (argc > 2 && (!ParseNumber(argv[2], records) || records > kMostRecords)) ||
      (argc > 3 && !ParseNumber(argv[3], seed))) {
    PrintUsage(std::cerr);
    return 2;
  }
  const std::string bytes =
      tools::MakeDemoRoster(static_cast<std::uint32_t>(seed), static_cast<int>(records));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::cerr << "make_demo_roster: cannot write " << path << "\n";
    return 1;
  }
  std::cout << "wrote " << records << " players to " << path << "\n";
  return 0;
}

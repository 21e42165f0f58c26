#include "tests/support/temp_roster.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <stdexcept>
#include <utility>

#include "tools/demo_roster.h"

namespace support {

TempRoster::TempRoster(int records)
    : TempRoster(tools::MakeDemoRoster(tools::kDefaultDemoSeed, records)) {}

TempRoster::TempRoster(const std::string& bytes) {
  // create_directory fails on a name that exists, so a fresh name is ours
  // alone, as with mkdtemp (which Windows lacks).
  std::random_device seed;
  std::mt19937_64 names(seed());
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100 && directory_.empty(); ++attempt) {
    const std::filesystem::path candidate = base / ("halvorsquint-" + std::to_string(names()));
    std::error_code error;
    // Gives false alike for a taken name and a real error, so either leads to another name, up to
    // 100 in all.
    if (std::filesystem::create_directory(candidate, error)) {
      directory_ = candidate.generic_string();
    }
  }
  if (directory_.empty()) {
    throw std::runtime_error("cannot make a temporary directory");
  }
  Rewrite(bytes);
}

TempRoster::~TempRoster() {
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

void TempRoster::Rewrite(const std::string& bytes) {
  // original() therefore gives the bytes of the latest Rewrite.
  original_ = bytes;
  std::ofstream out(path(), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

store::RosterFile TempRoster::Open() const {
  std::string error;
  std::optional<store::RosterFile> file = store::OpenRosterFile(path(), &error);
  if (!file) {
    throw std::runtime_error("cannot open the test roster: " + error);
  }
  return std::move(*file);
}

std::string TempRoster::Bytes() const {
  std::ifstream in(path(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int TempRoster::ByteAt(std::int64_t offset) const {
  const std::string bytes = Bytes();
  if (offset < 0 || offset >= static_cast<std::int64_t>(bytes.size())) {
    return -1;
  }
  // Through unsigned char, byte 0xFF gives 255 and cannot be mistaken for the -1 of an offset
  // outside the file.
  return static_cast<unsigned char>(bytes[static_cast<std::size_t>(offset)]);
}

void Put(std::string& bytes, std::size_t offset, std::string_view part) {
  bytes.replace(offset, part.size(), part);
}

bool IsEditableOffset(int offsetInRecord) {
  const int o = offsetInRecord;
  // Both ends of each range belong to it: 28 and 29 are opaque, 27 and 30 are editable.
  const bool opaque = (o >= 28 && o <= 29) || (o >= 42 && o <= 44) || (o >= 62 && o <= 71) ||
                      (o >= 133 && o <= 138) || (o >= 172 && o <= 190);
  return o >= 0 && o < 191 && !opaque;
}

}  // namespace support

// A terminal held in memory: the typed input is a fixed string, and everything
// written is collected. Used by the unit tests, the fuzzer and the benchmark.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "console/terminal.h"

namespace console {

class MemoryTerminal : public Terminal {
 public:
  explicit MemoryTerminal(std::string input = {}) : input_(std::move(input)) {}

  void Write(std::string_view bytes) override {
    output_.append(bytes);
    ++writeCount_;
  }
  int ReadByte() override {
    if (next_ == resumeBefore_) {
      resumeBefore_ = kNever;
      return kResumed;
    }
    if (next_ >= input_.size()) {
      return -1;
    }
    return static_cast<unsigned char>(input_[next_++]);
  }

  // Reports one continuation of the program just before the input byte at
  // position is read (at the input's size: once it is used up).
  void ResumeBefore(std::size_t position) { resumeBefore_ = position; }

  const std::string& output() const { return output_; }
  void ClearOutput() { output_.clear(); }
  int writeCount() const { return writeCount_; }
  std::size_t bytesRead() const { return next_; }  // how much of the input was consumed

 private:
  std::string input_;
  std::size_t next_ = 0;
  std::string output_;
  int writeCount_ = 0;
  static constexpr std::size_t kNever = static_cast<std::size_t>(-1);
  std::size_t resumeBefore_ = kNever;
};

}  // namespace console

// Output built in memory and sent on in large writes, so that a command over
// a whole file makes few system calls and notices a failed write. A console
// gets the text as its characters (console::WriteText).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace formats {

class Output {
 public:
  // Without a file (nullptr) the whole text stays in text().
  Output(std::FILE* file, std::string name) : file_(file), name_(std::move(name)) {}

  std::string& text() { return text_; }
  // Sends the text on once enough of it has been collected.
  void SendWhenFull() {
    if (text_.size() >= kChunk) {
      Send();
    }
  }
  // Sends the text collected so far, then bytes, without copying them.
  void SendBytes(std::string_view bytes);
  // Sends the rest; false with *error when any write failed.
  bool Finish(std::string* error);

 private:
  void Send();
  static constexpr std::size_t kChunk = 1 << 16;
  std::FILE* file_;
  std::string name_;
  std::string text_;
  bool failed_ = false;
};

}  // namespace formats

// Output built in memory and sent on in large writes, so that a command over
// a whole file makes few system calls and notices a failed write. A console
// gets the text as its characters (console::WriteText).
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace formats {

class Output {
 public:
  // Without a file (nullptr) the whole text stays in text().
  Output(std::FILE* file, std::string name) : file_(file), name_(std::move(name)) {}
  // Text sent on to sink instead, which is false once it can take no more.
  using Sink = std::function<bool(std::string_view bytes)>;
  Output(Sink sink, std::string name)
      : file_(nullptr), sink_(std::move(sink)), name_(std::move(name)) {}

  std::string& text() { return text_; }
  // Whether a write failed: what follows is lost.
  bool failed() const { return failed_; }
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
  void SendOn(std::string_view bytes);
  static constexpr std::size_t kChunk = 1 << 16;
  std::FILE* file_;
  Sink sink_;
  std::string name_;
  std::string text_;
  bool failed_ = false;
};

}  // namespace formats

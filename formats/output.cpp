#include "formats/output.h"

#include <cerrno>
#include <cstring>

#include "console/system_terminal.h"

namespace formats {

void Output::Send() {
  if (file_ == nullptr && !sink_) {
    return;
  }
  SendOn(text_);
  text_.clear();
}

void Output::SendOn(std::string_view bytes) {
  if (failed_ || bytes.empty()) {
    return;
  }
  failed_ = sink_ ? !sink_(bytes) : !console::WriteText(file_, bytes);
}

void Output::SendBytes(std::string_view bytes) {
  if (file_ == nullptr && !sink_) {
    text_ += bytes;
    return;
  }
  Send();
  SendOn(bytes);
}

bool Output::Finish(std::string* error) {
  Send();
  if (sink_ && failed_) {
    *error = name_ + ": cannot be sent: the receiver went away";
    return false;
  }
  if (file_ == nullptr) {
    return true;
  }
  if (failed_ || std::fflush(file_) != 0 || std::ferror(file_)) {
    *error = name_ + ": cannot be written: " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace formats

#include "formats/output.h"

#include <cerrno>
#include <cstring>

#include "console/system_terminal.h"

namespace formats {

void Output::Send() {
  if (file_ == nullptr) {
    return;
  }
  if (!failed_ && !text_.empty() && !console::WriteText(file_, text_)) {
    failed_ = true;
  }
  text_.clear();
}

void Output::SendBytes(std::string_view bytes) {
  if (file_ == nullptr) {
    text_ += bytes;
    return;
  }
  Send();
  if (!failed_ && !bytes.empty() && !console::WriteText(file_, bytes)) {
    failed_ = true;
  }
}

bool Output::Finish(std::string* error) {
  Send();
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

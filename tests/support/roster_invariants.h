// What any session of the editor may change in a roster file: the bytes of the
// editable fields of records 1 to 14, and nothing else. The file keeps its
// length, the ranges the game owns keep their bytes, and so does every record
// from 15 on. Shared by the fuzzer and the tests that run whole sessions.
#pragma once

#include <string>

namespace support {

// Compares a roster file before and after a session. Returns an empty string
// when after keeps everything the editor does not own; otherwise a sentence
// naming the first byte (offset, record, offset in the record, old and new
// value) or the length that changed.
std::string DescribeForeignChange(const std::string& before, const std::string& after);

}  // namespace support

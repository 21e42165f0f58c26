// The roster as lines of text for git to compare (export --format lines):
// one line per item of every record, "3 weightPounds 215", and one per run
// of bytes that no item shows, so that a diff of two such texts names each
// changed field and nothing else.
#pragma once

#include <cstdint>
#include <string>

namespace formats {

// The lines of whole record number: its 47 items in item order, a text in
// quotes as diff shows it; then "3 bytes 62-71 1111..." in hexadecimal for
// each range outside every item, and for the bytes behind a text's end
// when any of them is not zero. Under 3000 bytes for any record, well
// within what export leaves room for (kLongestRecordText).
void AppendRecordLines(std::string& out, std::int64_t number, const unsigned char* record);

// The line of the partial record number at the file's end, count bytes
// (1 to 190): "3 partial bytes 0-108 4142..." in hexadecimal, so that a
// change there shows in a diff too.
void AppendPartialRecordLine(std::string& out, std::int64_t number, const unsigned char* bytes,
                             int count);

}  // namespace formats

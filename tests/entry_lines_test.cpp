#include "formats/entry_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "roster/items.h"

namespace {

using formats::DiffFormat;
using formats::Entry;
using formats::EntryLines;
using formats::EntryPart;

constexpr int kRecordSize = 191;

// A record whose item 1 (firstName, bytes 92-111) reads `Ivo "Iv"`.
const unsigned char* NamedRecord() {
  static const auto record = [] {
    std::string bytes(kRecordSize, '\0');
    bytes.replace(92, 8, "Ivo \"Iv\"");
    return bytes;
  }();
  return reinterpret_cast<const unsigned char*>(record.data());
}

std::string Written(DiffFormat format, const Entry& entry) {
  EntryLines lines(format);
  lines.Write(entry);
  return lines.TakeOutput();
}

struct EntryCase {
  const char* what;
  Entry (*make)();
  std::string_view text;
  std::string_view json;  // the object, without the array around it
};

const EntryCase kEntryCases[] = {
    {"a changed item",
     [] {
       return Entry::Item(3, "weightPounds")
           .AddNumber(EntryPart::kFrom, 215)
           .AddNumber(EntryPart::kTo, 220);
     },
     "record 3 weightPounds: 215 -> 220\n",
     R"({"record":3,"item":"weightPounds","from":215,"to":220})"},
    {"a text shown in quotes in both forms",
     [] {
       const roster::Item& first = *roster::FindItem(1);
       return Entry::Item(1, first.name)
           .AddShown(EntryPart::kFrom, first, NamedRecord())
           .AddWords(EntryPart::kTo, "");
     },
     "record 1 firstName: \"Ivo \\\"Iv\\\"\" -> \n",
     R"({"record":1,"item":"firstName","from":"Ivo \"Iv\"","to":""})"},
    {"a run of bytes that differ",
     [] { return Entry::Bytes(3, 62, 71).AddNote(EntryPart::kDiffer); },
     "record 3 bytes 62-71 differ\n", R"({"record":3,"bytes":[62,71]})"},
    {"one byte that differs", [] { return Entry::Bytes(3, 62, 62).AddNote(EntryPart::kDiffers); },
     "record 3 byte 62 differs\n", R"({"record":3,"bytes":[62,62]})"},
    {"records only one file holds",
     [] { return Entry::Records(4, 5).AddWords(EntryPart::kOnlyIn, "b.dat"); },
     "records 4-5 only in b.dat\n", R"({"records":[4,5],"onlyIn":"b.dat"})"},
    {"one record, a name with a quote",
     [] { return Entry::Records(4, 4).AddWords(EntryPart::kOnlyIn, "say \"b\".dat"); },
     "record 4 only in say \"b\".dat\n", R"({"records":[4,4],"onlyIn":"say \"b\".dat"})"},
    {"a partial record",
     [] {
       return Entry::Record(7)
           .AddWords(EntryPart::kPartialIn, "b.dat")
           .AddNumber(EntryPart::kLength, 10);
     },
     "record 7 partial in b.dat: 10 of 191 bytes\n",
     R"({"record":7,"partialIn":"b.dat","length":10})"},
    {"a conflict of a whole record",
     [] {
       return Entry::Record(3).AddWords(EntryPart::kConflict, "deleted in ours, changed in theirs");
     },
     "record 3: deleted in ours, changed in theirs\n",
     R"({"record":3,"conflict":"deleted in ours, changed in theirs"})"},
    {"an item's conflict with its limit",
     [] {
       return Entry::Item(1, "fgMade")
           .AddNumber(EntryPart::kBase, 50)
           .AddNumber(EntryPart::kOurs, 50)
           .AddNumber(EntryPart::kTheirs, 90)
           .AddWords(EntryPart::kLimit, "90 is above 60 (fgAttempted)");
     },
     "record 1 fgMade: base 50, ours 50, theirs 90; 90 is above 60 (fgAttempted) once merged\n",
     R"({"record":1,"item":"fgMade","base":50,"ours":50,"theirs":90,)"
     R"j("limit":"90 is above 60 (fgAttempted)"})j"},
    {"bytes in conflict, in hexadecimal",
     [] {
       const unsigned char sides[] = {0x11, 0x11, 0x22, 0x22, 0x3a, 0x3b};
       return Entry::Bytes(2, 62, 63)
           .AddHex(EntryPart::kBase, sides, 0, 1)
           .AddHex(EntryPart::kOurs, sides, 2, 3)
           .AddHex(EntryPart::kTheirs, sides, 4, 5);
     },
     "record 2 bytes 62-63: base 1111, ours 2222, theirs 3a3b\n",
     R"({"record":2,"bytes":[62,63],"base":"1111","ours":"2222","theirs":"3a3b"})"},
};

TEST(EntryLines, WriteEachEntryAsALineAndAsAJsonObject) {
  for (const EntryCase& c : kEntryCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Written(DiffFormat::kText, c.make()), c.text);
    EXPECT_EQ(Written(DiffFormat::kJson, c.make()), "[\n" + std::string(c.json));
  }
}

TEST(EntryLines, JsonIsOneArrayWithAnObjectALineAndTextHasNoFrame) {
  const Entry entry = Entry::Bytes(1, 5, 5).AddNote(EntryPart::kDiffers);
  EntryLines json(DiffFormat::kJson);
  json.Write(entry);
  std::string out = json.TakeOutput();  // taken between entries, as diff does
  json.Write(entry);
  out += json.Finish();
  EXPECT_EQ(out, "[\n{\"record\":1,\"bytes\":[5,5]},\n{\"record\":1,\"bytes\":[5,5]}\n]\n");
  EXPECT_EQ(EntryLines(DiffFormat::kJson).Finish(), "[]\n");

  EntryLines text(DiffFormat::kText);
  EXPECT_EQ(text.Finish(), "");
  text.Write(entry);
  EXPECT_EQ(text.Finish(), "record 1 byte 5 differs\n");
}

}  // namespace

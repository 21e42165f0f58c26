/*
 * Builds the prompt texts that tests compare with the editors' output, by putting an offered value
 * between the two fixed halves of a table row. One lookup turns the item number into a row, both
 * for the whole prompt and for its first half alone. The second height prompt is built apart from
 * the table, because item 25 asks twice but has one row.
 */
#include "tests/support/editor_prompts.h"

#include <cassert>
#include <iterator>

namespace support {
namespace {

struct Prompt {
  std::string_view head;  // up to the value offered
  std::string_view tail;  // after it
};

// A row's position is its item number less one, so a row inserted or moved shifts the prompts of
// the items after it.
constexpr Prompt kPrompts[] = {
    {" FIRST NAME : ", "\n1) Enter new FIRST NAME : "},
    {" LAST NAME : ", "\n1) Enter new LAST NAME : "},
    {" NICKNAME : ", "\n1) Enter new NICKNAME : "},
    {" DATE OF BIRTH : ", "\n1) Enter new DATE OF BIRTH (xx/xx/xx) : "},
    {" PLACE OF BIRTH : ", "\n1) Enter new PLACE OF BIRTH : "},
    {"6) Enter new value for Years Pro (", ") :"},
    {"7) Enter new value for Games Played (", ") :"},
    {"8) Enter new value for Minutes Played (", ") :"},
    {"9) Enter new value for FGA (", ") :"},
    {"10) Enter new value for FGM (", ") :"},
    {"11) Enter new value for 3PA (", ") :"},
    {"12) Enter new value for 3PM (", ") :"},
    {"13) Enter new value for FTA (", ") :"},
    {"14) Enter new value for FTM (", ") :"},
    {"15) Enter new value for ORB (", ") :"},
    {"16) Enter new value for DRB (", ") :"},
    {"17) Enter new value for ASSISTS (", ") :"},
    {"18) Enter new value for PERSONAL FOULS (", ") :"},
    {"19) Enter new value for DISQUALIFICATIONS (", ") :"},
    {"20) Enter new value for STEALS (", ") :"},
    {"21) Enter new value for BLOCKS (", ") :"},
    {"22) Enter new value for TURNOVERS (", ") :"},
    {"23) Enter new JERSEY # (", ") :"},
    {"24) Enter new POSITION (", ") :"},
    {"25) HEIGHT - ENTER FEET (", "') :"},
    {"26) Enter New WEIGHT (", "') :"},  // the editor's own mark: a foot sign after pounds
    {"27) Enter New COLLEGE ID (", ") :"},
    {"28) Enter new APPEARANCE (", ") :"},
    {"29) Enter new SKIN COLOR (", ") :"},
    {"30) HAND - Enter 0 for RIGHT, 1 for LEFT   (", ") :"},
    {"31) Enter new STAMINA (", ") :"},
    {"32) Enter new FIELD GOAL SHOOTING (", ") :"},
    {"33) Enter new THREE POINT SHOOTING (", ") :"},
    {"34) Enter new FREE THROW SHOOTING (", ") :"},
    {"35) Enter new DUNKING (", ") :"},
    {"36) Enter new STEALING (", ") :"},
    {"37) Enter new BLOCKING (", ") :"},
    {"38) Enter new OFFENSIVE REBOUNDING (", ") :"},
    {"39) Enter new DEFENSIVE REBOUNDING (", ") :"},
    {"40) Enter new BALLHANDLING (", ") :"},
    {"41) Enter new OFFENSIVE AWARENESS (", ") :"},
    {"42) Enter new DEFENSIVE AWARENESS (", ") :"},
    {"43) Enter new SPEED (", ") :"},
    {"44) Enter new QUICKNESS (", ") :"},
    {"45) Enter new JUMPING (", ") :"},
    {"46) Enter new DRIBBLING (", ") :"},
    {"47) Enter new STRENGTH (", ") :"},
};
// Stops the build when a row is lost or added, though not when two are swapped.
static_assert(std::size(kPrompts) == 47);

// Item 9 gives kPrompts[8], the FGA row; 0 or 48 would fall outside the table.
const Prompt& PromptOf(int item) {
  assert(item >= 1 && item <= 47);
  return kPrompts[item - 1];
}

}  // namespace

// The value goes in as given, unpadded: item 25 with "6" gives "25) HEIGHT - ENTER FEET (6') :".
std::string EditorPrompt(int item, std::string_view value) {
  const Prompt& prompt = PromptOf(item);
  return std::string(prompt.head).append(value).append(prompt.tail);
}

// The view points into a string literal, so it stays valid for the whole run.
std::string_view EditorPromptHead(int item) {
  return PromptOf(item).head;
}

// The inch mark belongs to the closing text, so inches is passed as bare digits, such as 11.
std::string InchesPrompt(std::string_view inches) {
  return std::string(kInchesPromptHead).append(inches).append("\") :");
}

}  // namespace support

#include "sheet/player_sheet.h"

#include <cstring>
#include <span>
#include <string>

#include "roster/items.h"

namespace sheet {
namespace {

enum class SheetForm { kMain, kEditor };

// The word of a code item (24, 29 or 30) for code, or nothing for a code the
// game does not know.
const char* CodeWord(int item, int code) {
  const std::span<const char* const> words = roster::FindItem(item)->words;
  return code >= 0 && code < static_cast<int>(words.size()) ? words[code] : nullptr;
}

// The tabs after a skin word: "Bright" is one tab wider than the others, so
// one tab follows it and two follow the rest.
const char* SkinSeparator(const char* skin) {
  return std::strlen(skin) > 5 ? "\t" : "\t\t";
}

// The tabs that bring the Stamina column of the main sheet into line after a
// birthplace of this length.
const char* BirthPlaceSeparator(const std::string& birthPlace) {
  if (birthPlace.empty()) {
    return "\t\t\t\t";
  }
  return birthPlace.size() <= 16 ? "\t\t" : "\t";
}

// Both forms of the sheet, down to the closing line of dashes. The two forms
// differ in lines 5 to 7 only. A position, skin or hand code the game does
// not know has no line: that whole line, with the two other items on it, is
// left out.
void PrintSheet(console::Console& console, const roster::PlayerRecord& r, const DerivedStats& s,
                SheetForm form) {
  const char* first = r.firstName.c_str();
  const char* last = r.lastName.c_str();
  console.Print("------------------- %s %s --------------------\n", first, last);
  console.Print(" 1)FIRST NAME: %s \t\t\t       \n", first);
  console.Print(" 2)LAST NAME:  %s \t\t\t\t\n", last);
  console.Print(" 3)NICKNAME:   %s \t\t\t       \n", r.nickname.c_str());
  if (form == SheetForm::kMain) {
    console.Print(" 4)BIRTHDATE:  %s                     RATINGS\n", r.birthDate.c_str());
    console.Print(" 5)BIRTHPLACE: %s%s31)Stamina   %d      TOT PTS: %4d\n", r.birthPlace.c_str(),
                  BirthPlaceSeparator(r.birthPlace), r.stamina, s.totalPoints);
    console.Print(" 6)YEARS PRO:  %d \t\t\t32)FGS       %d      AVG PTS: %2.2f\n", r.yearsPro,
                  r.fieldGoalShooting, static_cast<double>(s.avgPoints));
  } else {
    console.Print(" 4)BIRTHDATE:  %s\t\t\t  RATINGS\n", r.birthDate.c_str());
    console.Print(" 5)BIRTHPLACE: %s\t\t31)Stamina   %d      TOT PTS: %4d\n", r.birthPlace.c_str(),
                  r.stamina, s.totalPoints);
    console.Print(" 6)YEARS PRO:  %d\t\t\t32)FGS       %d      AVG PTS: %2.2f\n", r.yearsPro,
                  r.fieldGoalShooting, static_cast<double>(s.avgPoints));
  }
  console.Print(" 7)GAMES %d \t\t\t\t33)3pters    %d      AVG REB: %2.2f\n", r.gamesPlayed,
                r.threePointShooting, static_cast<double>(s.avgRebounds));
  console.Print(" 8)MIN %d\t 23)JERSEY# %d\t\t34)FTS       %d      AVG AST: %2.2f\n", r.minutes,
                r.jerseyNumber, r.freeThrowShooting, static_cast<double>(s.avgAssists));

  if (const char* position = CodeWord(24, r.position)) {
    console.Print(" 9)FGA %d\t 24)POS:    %s\t\t35)Dunking   %d      AVG BLK: %2.2f\n",
                  r.fgAttempted, position, r.dunking, static_cast<double>(s.avgBlocks));
  }

  console.Print("10)FGM %d\t 25)HEIGHT: %d'%d\"\t36)Stealing  %d      AVG STL: %2.2f\n", r.fgMade,
                r.heightFeet, r.heightRestInches, r.stealing, static_cast<double>(s.avgSteals));
  console.Print("11)3PA %d\t 26)WEIGHT: %d\t\t37)Blocking  %d      FG  %2.2f%%\n",
                r.threesAttempted, r.weightPounds, r.blocking, static_cast<double>(s.fgPercent));
  console.Print("12)3PM %d\t 27)COLLEGE:%d\t\t38)Off Reb   %d      FT  %2.2f%%\n", r.threesMade,
                r.collegeId, r.offensiveRebounding, static_cast<double>(s.ftPercent));
  console.Print("13)FTA %d \t 28)HEAD:   %d\t\t39)Def Reb   %d      3PT %2.2f%%\n", r.ftAttempted,
                r.head, r.defensiveRebounding, static_cast<double>(s.threePercent));

  if (const char* skin = CodeWord(29, r.skinColor)) {
    console.Print("14)FTM %d\t 29)SKIN: %s%s40)Ballhandl %d\n", r.ftMade, skin, SkinSeparator(skin),
                  r.ballhandling);
  }
  if (const char* hand = CodeWord(30, r.hand)) {
    console.Print("15)ORB %d \t 30)HAND: %s  \t41)Off Aware %d\n", r.offRebounds, hand,
                  r.offensiveAwareness);
  }

  console.Print("16)DRB %d\t \t\t\t42)Def Aware %d\n", r.defRebounds, r.defensiveAwareness);
  console.Print("17)AST %d \t \t\t\t43)Speed     %d\n", r.assists, r.speed);
  console.Print("18)PF  %d \t\t\t\t44)Quickness %d\n", r.personalFouls, r.quickness);
  console.Print("19)DQ  %d \t\t\t\t45)Jumping   %d\n", r.disqualifications, r.jumping);
  console.Print("20)STL %d \t\t\t\t46)Dribbling %d\n", r.steals, r.dribbling);
  console.Print("21)BLK %d \t\t\t\t47)Strength  %d\n", r.blocks, r.strength);
  console.Print("22)TO  %d \t\t\t\t\n", r.turnovers);
  console.Write("---------------------------------------------------------------------------\n");
}

}  // namespace

void PrintMainSheet(console::Console& console, const roster::PlayerRecord& record,
                    const DerivedStats& stats) {
  PrintSheet(console, record, stats, SheetForm::kMain);
}

console::NumberEntry ShowMainSheet(console::Console& console, const roster::PlayerRecord& record,
                                   const DerivedStats& stats) {
  PrintMainSheet(console, record, stats);
  console.Write("Enter # to edit or 0 to return: ");
  return console::ReadNumber(console);
}

void ShowEditorSheet(console::Console& console, const roster::PlayerRecord& record,
                     const DerivedStats& stats) {
  PrintSheet(console, record, stats, SheetForm::kEditor);
}

}  // namespace sheet

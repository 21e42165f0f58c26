// Where each field of a player record lives: offset from the start of the
// 191-byte record and width in bytes. Numbers are little-endian. The ranges
// not listed here (28-29, 42-44, 62-71, 133-138, 172-190) belong to the game
// and are never read, shown or written.
#pragma once

namespace roster {

inline constexpr int kRecordSize = 191;
// The game stores a weight as pounds minus this, so one byte covers 100 to 355.
inline constexpr int kWeightOffset = 100;

struct Field {
  int offset;
  int width;  // 1 or 2
};

// A text field: the bytes the editors write (capacity) and the bytes read to
// show it (readWidth, which may differ: the birth date is read 10 bytes wide
// and so shows the first byte of the birthplace when its own 9 hold no NUL).
struct TextField {
  int offset;
  int capacity;
  int readWidth;
};

namespace layout {

inline constexpr Field fgAttempted{0, 2};
inline constexpr Field fgMade{2, 2};
inline constexpr Field threesAttempted{4, 2};
inline constexpr Field threesMade{6, 2};
inline constexpr Field ftAttempted{8, 2};
inline constexpr Field ftMade{10, 2};
inline constexpr Field blocks{12, 2};
inline constexpr Field offRebounds{14, 2};
inline constexpr Field assists{16, 2};
inline constexpr Field personalFouls{18, 2};
inline constexpr Field steals{20, 2};
inline constexpr Field defRebounds{22, 2};
inline constexpr Field turnovers{24, 2};
inline constexpr Field minutes{26, 2};
inline constexpr Field gamesPlayed{30, 1};
inline constexpr Field disqualifications{31, 1};
inline constexpr Field jerseyNumber{32, 1};
inline constexpr Field position{33, 1};
inline constexpr Field heightInches{34, 1};
inline constexpr Field weightCode{35, 1};  // pounds minus 100
inline constexpr Field yearsPro{36, 1};
inline constexpr Field collegeId{37, 2};
inline constexpr Field skinColor{39, 1};
inline constexpr Field head{40, 1};
inline constexpr Field hand{41, 1};
// The seventeen ratings are one byte each, in item order from 45 to 61.
inline constexpr Field stamina{45, 1};
inline constexpr Field fieldGoalShooting{46, 1};
inline constexpr Field threePointShooting{47, 1};
inline constexpr Field freeThrowShooting{48, 1};
inline constexpr Field dunking{49, 1};
inline constexpr Field stealing{50, 1};
inline constexpr Field blocking{51, 1};
inline constexpr Field offensiveRebounding{52, 1};
inline constexpr Field defensiveRebounding{53, 1};
inline constexpr Field ballhandling{54, 1};
inline constexpr Field offensiveAwareness{55, 1};
inline constexpr Field defensiveAwareness{56, 1};
inline constexpr Field speed{57, 1};
inline constexpr Field quickness{58, 1};
inline constexpr Field jumping{59, 1};
inline constexpr Field dribbling{60, 1};
inline constexpr Field strength{61, 1};

inline constexpr TextField lastName{72, 20, 18};
inline constexpr TextField firstName{92, 20, 18};
inline constexpr TextField nickname{112, 21, 20};
inline constexpr TextField birthDate{139, 9, 10};
inline constexpr TextField birthPlace{148, 24, 23};

}  // namespace layout
}  // namespace roster

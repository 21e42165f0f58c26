#include "tools/demo_roster.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <random>
#include <utility>
#include <vector>

#include "roster/player_layout.h"

namespace tools {
namespace {

namespace layout = roster::layout;

constexpr const char* kFirstNames[] = {"Alvin",  "Bram",   "Cedric", "Dorian", "Emmett", "Farley",
                                       "Gideon", "Hollis", "Ivo",    "Jasper", "Kellan", "Lucius",
                                       "Marlon", "Niles",  "Osric",  "Percy",  "Quill",  "Rowan",
                                       "Silas",  "Tobin",  "Ulric",  "Vance",  "Wendel", "Yorick"};
constexpr const char* kLastNames[] = {
    "Ashgrove",  "Brindle",  "Coldwater", "Dunmore",    "Elderby",  "Fenwick",    "Garrow",
    "Hallowell", "Ironside", "Jessop",    "Kettering",  "Larkspur", "Mabry",      "Northcott",
    "Oakhurst",  "Pellham",  "Quarrie",   "Ravensdale", "Stroud",   "Thistlewood"};
constexpr const char* kNicknames[] = {"The Glide", "Big Ticket", "Sky Walker", "The Mailman",
                                      "Slim",      "Dr. Dunk",   "Boom",       "The Wall",
                                      "Flash",     "Ice",        "Hammer",     "Silk"};
constexpr const char* kPlaces[] = {"Harbor City, MN", "Eastbrook, OH",         "Pine Ridge, CO",
                                   "Millbrook, TX",   "Lakeshore Heights, IL", "Avondale, GA",
                                   "Cedar Falls, IA", "Port Calloway, WA",     "Westfield, NJ",
                                   "Riverton, WY"};

class Dice {
 public:
  explicit Dice(std::uint32_t seed) : engine_(seed) {}
  // A whole number from low to high inclusive; the same on every platform.
  int Between(int low, int high) {
    return low + static_cast<int>(engine_() % static_cast<std::uint32_t>(high - low + 1));
  }
  template <typename T, std::size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Between(0, static_cast<int>(N) - 1)];
  }

 private:
  std::mt19937 engine_;
};

void PutByte(std::string& record, roster::Field field, int value) {
  record[static_cast<std::size_t>(field.offset)] = static_cast<char>(value & 0xFF);
}

void PutWord(std::string& record, roster::Field field, int value) {
  PutByte(record, {field.offset, 1}, value);
  PutByte(record, {field.offset + 1, 1}, value >> 8);
}

void PutText(std::string& record, roster::TextField field, const std::string& text) {
  const std::size_t length = std::min(text.size(), static_cast<std::size_t>(field.capacity - 1));
  for (int i = 0; i < field.capacity; ++i) {
    record[static_cast<std::size_t>(field.offset + i)] =
        static_cast<std::size_t>(i) < length ? text[static_cast<std::size_t>(i)] : '\0';
  }
}

// Every player gets a name of his own: the name lists are shuffled once, and
// player i takes the i-th entry of each (their lengths have no common factor
// but 4, so the pairs repeat only after 120 players).
struct Names {
  std::vector<const char*> first;
  std::vector<const char*> last;
};

template <typename T>
void Shuffle(std::vector<T>& items, Dice& dice) {
  for (int i = static_cast<int>(items.size()) - 1; i > 0; --i) {
    std::swap(items[static_cast<std::size_t>(i)],
              items[static_cast<std::size_t>(dice.Between(0, i))]);
  }
}

std::string MakePlayer(Dice& dice, const Names& names, int index) {
  std::string record(roster::kRecordSize, '\0');
  // The game's own ranges get random bytes: the editor must leave them alone.
  for (char& byte : record) {
    byte = static_cast<char>(dice.Between(0, 255));
  }

  const int games = dice.Between(20, 82);
  const int minutes = games * dice.Between(12, 40);
  const int fga = games * dice.Between(4, 20);
  const int fgm = fga * dice.Between(38, 55) / 100;
  const int threesAttempted = games * dice.Between(0, 6);
  const int threesMade = threesAttempted * dice.Between(25, 42) / 100;
  const int fta = games * dice.Between(1, 9);
  const int ftm = fta * dice.Between(55, 90) / 100;
  PutWord(record, layout::fgAttempted, fga);
  PutWord(record, layout::fgMade, std::min(fgm, fga));
  PutWord(record, layout::threesAttempted, threesAttempted);
  PutWord(record, layout::threesMade, threesMade);
  PutWord(record, layout::ftAttempted, fta);
  PutWord(record, layout::ftMade, ftm);
  PutWord(record, layout::blocks, games * dice.Between(0, 25) / 10);
  PutWord(record, layout::offRebounds, games * dice.Between(3, 35) / 10);
  PutWord(record, layout::assists, games * dice.Between(5, 100) / 10);
  PutWord(record, layout::personalFouls, games * dice.Between(10, 40) / 10);
  PutWord(record, layout::steals, games * dice.Between(3, 25) / 10);
  PutWord(record, layout::defRebounds, games * dice.Between(10, 90) / 10);
  PutWord(record, layout::turnovers, games * dice.Between(5, 35) / 10);
  PutWord(record, layout::minutes, std::min(minutes, 9999));
  PutByte(record, layout::gamesPlayed, games);
  PutByte(record, layout::disqualifications, dice.Between(0, 4));
  PutByte(record, layout::jerseyNumber, dice.Between(0, 55));
  PutByte(record, layout::position, dice.Between(0, 4));
  PutByte(record, layout::heightInches, dice.Between(70, 88));
  PutByte(record, layout::weightCode, dice.Between(170, 290) - 100);
  PutByte(record, layout::yearsPro, dice.Between(1, 16));
  PutWord(record, layout::collegeId, dice.Between(1, 300));
  PutByte(record, layout::skinColor, dice.Between(0, 3));
  PutByte(record, layout::head, dice.Between(0, 60));
  PutByte(record, layout::hand, dice.Between(0, 9) == 0 ? 1 : 0);
  for (int offset = layout::stamina.offset; offset <= layout::strength.offset; ++offset) {
    PutByte(record, {offset, 1}, dice.Between(25, 99));
  }

  PutText(record, layout::lastName,
          names.last[static_cast<std::size_t>(index) % names.last.size()]);
  PutText(record, layout::firstName,
          names.first[static_cast<std::size_t>(index) % names.first.size()]);
  PutText(record, layout::nickname, dice.Pick(kNicknames));
  char date[16];
  std::snprintf(date, sizeof date, "%d/%d/%02d", dice.Between(1, 12), dice.Between(1, 28),
                dice.Between(60, 79));
  // The date is written as the editor writes it: its text and one NUL, the
  // rest of its nine bytes left as they were.
  const std::string dateText(date);
  for (std::size_t i = 0; i <= dateText.size(); ++i) {
    record[static_cast<std::size_t>(layout::birthDate.offset) + i] =
        i < dateText.size() ? dateText[i] : '\0';
  }
  PutText(record, layout::birthPlace, dice.Pick(kPlaces));
  return record;
}

}  // namespace

std::string MakeDemoRoster(std::uint32_t seed, int records) {
  Dice dice(seed);
  Names names{{std::begin(kFirstNames), std::end(kFirstNames)},
              {std::begin(kLastNames), std::end(kLastNames)}};
  Shuffle(names.first, dice);
  Shuffle(names.last, dice);
  std::string roster;
  for (int i = 0; i < records; ++i) {
    roster += MakePlayer(dice, names, i);
  }
  return roster;
}

}  // namespace tools

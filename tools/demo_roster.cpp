#include "tools/demo_roster.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

#include "roster/player_layout.h"
#include "roster/player_record.h"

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

// Puts the bytes of write into record, as the editor would write them to the file.
void Put(std::string& record, const roster::FieldWrite& write) {
  roster::ApplyWrite(reinterpret_cast<unsigned char*>(record.data()), write);
}

void PutNumber(std::string& record, roster::Field field, int value) {
  Put(record, roster::EncodeField(field, value));
}

// The text, cut to what the field takes, then NULs to the end of the field.
void PutText(std::string& record, roster::TextField field, std::string_view text) {
  Put(record,
      roster::EncodePaddedText(field.offset, field.capacity,
                               text.substr(0, static_cast<std::size_t>(field.capacity - 1))));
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
  PutNumber(record, layout::fgAttempted, fga);
  PutNumber(record, layout::fgMade, std::min(fgm, fga));
  PutNumber(record, layout::threesAttempted, threesAttempted);
  PutNumber(record, layout::threesMade, threesMade);
  PutNumber(record, layout::ftAttempted, fta);
  PutNumber(record, layout::ftMade, ftm);
  PutNumber(record, layout::blocks, games * dice.Between(0, 25) / 10);
  PutNumber(record, layout::offRebounds, games * dice.Between(3, 35) / 10);
  PutNumber(record, layout::assists, games * dice.Between(5, 100) / 10);
  PutNumber(record, layout::personalFouls, games * dice.Between(10, 40) / 10);
  PutNumber(record, layout::steals, games * dice.Between(3, 25) / 10);
  PutNumber(record, layout::defRebounds, games * dice.Between(10, 90) / 10);
  PutNumber(record, layout::turnovers, games * dice.Between(5, 35) / 10);
  PutNumber(record, layout::minutes, std::min(minutes, 9999));
  PutNumber(record, layout::gamesPlayed, games);
  PutNumber(record, layout::disqualifications, dice.Between(0, 4));
  PutNumber(record, layout::jerseyNumber, dice.Between(0, 55));
  PutNumber(record, layout::position, dice.Between(0, 4));
  PutNumber(record, layout::heightInches, dice.Between(70, 88));
  PutNumber(record, layout::weightCode, dice.Between(170, 290) - roster::kWeightOffset);
  PutNumber(record, layout::yearsPro, dice.Between(1, 16));
  PutNumber(record, layout::collegeId, dice.Between(1, 300));
  PutNumber(record, layout::skinColor, dice.Between(0, 3));
  PutNumber(record, layout::head, dice.Between(0, 60));
  PutNumber(record, layout::hand, dice.Between(0, 9) == 0 ? 1 : 0);
  for (int offset = layout::stamina.offset; offset <= layout::strength.offset; ++offset) {
    PutNumber(record, {offset, 1}, dice.Between(25, 99));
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
  Put(record, roster::EncodeTerminatedText(layout::birthDate.offset, date));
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

// Dependencies between the rooms of the project (its top folders) go one way.
// This test holds the table of which rooms each room may use and fails on an
// include of a header from any other, in every source file of the tree.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Room {
  std::string_view name;
  std::string_view mayUse;  // the other rooms whose headers it may include, blank-separated
};

// text is a leaf that every room may use. console and roster use nothing
// else; the sheet stands on both, the editor on the sheet, the program flow
// on the editor. The command-line tool uses the sheet but never the editor.
constexpr Room kRooms[] = {
    {"text", ""},
    {"console", "text"},
    {"roster", "text"},
    {"sheet", "roster console text"},
    {"editor", "sheet roster console text"},
    {"shell", "editor sheet roster console text"},
    {"web", "text"},
    {"cli", "web sheet roster console text"},
    {"tools", "roster text"},
    {"tests", "tools cli web shell editor sheet roster console text"},
};

const Room* FindRoom(std::string_view name) {
  for (const Room& room : kRooms) {
    if (room.name == name) {
      return &room;
    }
  }
  return nullptr;
}

bool MayUse(const Room& room, std::string_view other) {
  if (other == room.name) {
    return true;
  }
  std::string_view rest = room.mayUse;
  while (!rest.empty()) {
    const std::size_t blank = rest.find(' ');
    if (rest.substr(0, blank) == other) {
      return true;
    }
    rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
  }
  return false;
}

// The path of a quoted #include on line, or nothing for any other line.
std::string_view QuotedInclude(std::string_view line) {
  const auto skipBlanks = [&line] {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
      line.remove_prefix(1);
    }
  };
  skipBlanks();
  if (!line.starts_with('#')) {
    return {};
  }
  line.remove_prefix(1);
  skipBlanks();
  if (!line.starts_with("include")) {
    return {};
  }
  line.remove_prefix(7);
  skipBlanks();
  if (!line.starts_with('"')) {
    return {};
  }
  line.remove_prefix(1);
  return line.substr(0, line.find('"'));
}

// "file:line: what is wrong" for every include of file (a path from the top
// of the tree) that the table does not allow.
std::vector<std::string> IncludeBreaks(std::string_view file, std::string_view source) {
  std::vector<std::string> breaks;
  const std::string_view roomName = file.substr(0, file.find('/'));
  const Room* room = FindRoom(roomName);
  std::istringstream lines{std::string(source)};
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    const std::string_view header = QuotedInclude(line);
    if (header.empty()) {
      continue;
    }
    const std::string where = std::string(file) + ":" + std::to_string(number) + ": ";
    const std::size_t slash = header.find('/');
    if (slash == std::string_view::npos) {
      breaks.push_back(where + std::string(header) + " names no room; include it by its path");
    } else if (room == nullptr) {
      breaks.push_back(where + std::string(roomName) + " is no room of the table");
    } else if (!MayUse(*room, header.substr(0, slash))) {
      breaks.push_back(where + std::string(roomName) + " may not use " + std::string(header));
    }
  }
  return breaks;
}

TEST(IncludeRule, RefusesAHeaderOfARoomThatMayNotBeUsed) {
  struct Row {
    const char* file;
    const char* line;
    bool broken;
  };
  constexpr Row kRows[] = {
      {"cli/show.cpp", "#include \"editor/session.h\"", true},
      {"cli/show.cpp", "#include \"sheet/player_sheet.h\"", false},
      {"cli/show.cpp", "#include \"cli/output.h\"", false},
      {"roster/items.cpp", "#include \"console/console.h\"", true},
      {"console/console.cpp", "  #  include  \"roster/items.h\"", true},
      {"sheet/player_sheet.cpp", "#include \"editor/session.h\"", true},  // upwards
      {"editor/session.h", "#include \"shell/program.h\"", true},
      {"shell/program.cpp", "#include \"roster/roster_file.h\"", false},  // through the editor
      {"text/utf8.cpp", "#include \"roster/code_page.h\"", true},
      {"roster/code_page.cpp", "#include \"text/utf8.h\"", false},
      {"lounge/chair.cpp", "#include \"roster/items.h\"", true},  // a room not in the table
      {"cli/show.cpp", "#include \"items.h\"", true},
      {"cli/show.cpp", "#include <vector>", false},
      {"cli/show.cpp", "// #include \"editor/session.h\"", false},
      {"tests/sheet_test.cpp", "#include \"editor/session.h\"", false},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::string(row.file) + " " + row.line);
    const std::string source = std::string("// a file\n\n") + row.line + "\n";
    const std::vector<std::string> breaks = IncludeBreaks(row.file, source);
    ASSERT_EQ(breaks.size(), row.broken ? 1u : 0u);
    if (row.broken) {
      EXPECT_TRUE(breaks.front().starts_with(std::string(row.file) + ":3: ")) << breaks.front();
    }
  }
}

TEST(IncludeRule, HoldsForEverySourceFileOfTheTree) {
  namespace fs = std::filesystem;
  const fs::path top = HALVORSQUINT_SOURCE_DIR;
  std::vector<std::string> breaks;
  std::vector<std::string> seen;
  for (auto entry = fs::recursive_directory_iterator(top);
       entry != fs::recursive_directory_iterator(); ++entry) {
    const std::string name = entry->path().filename().string();
    // Build folders, the npm packages and hidden folders hold no source of ours.
    if (entry->is_directory() && (name.starts_with('.') || name == "node_modules" ||
                                  (entry.depth() == 0 && name.starts_with("build")))) {
      entry.disable_recursion_pending();
      continue;
    }
    if (!entry->is_regular_file() ||
        !(name.ends_with(".cpp") || name.ends_with(".h") || name.ends_with(".h.in"))) {
      continue;
    }
    const std::string file = fs::relative(entry->path(), top).generic_string();
    std::ifstream in(entry->path(), std::ios::binary);
    std::stringstream source;
    source << in.rdbuf();
    for (std::string& line : IncludeBreaks(file, source.str())) {
      breaks.push_back(std::move(line));
    }
    seen.push_back(file);
  }
  for (const char* file : {"cli/main.cpp", "shell/main.cpp", "tests/include_rule_test.cpp"}) {
    EXPECT_NE(std::find(seen.begin(), seen.end(), file), seen.end()) << file << " not read";
  }
  for (const std::string& line : breaks) {
    ADD_FAILURE() << line;
  }
}

}  // namespace

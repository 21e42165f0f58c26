// Dependencies between the rooms of the project (its top folders) go one way.
// This test holds the table of which rooms each room may use, and of where
// third-party and system headers may be included, and fails on an include
// that breaks it in any source file of the tree. The README's Layout section
// names the same folders as the tree.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

struct Room {
  std::string_view name;
  std::string_view mayUse;  // the other rooms whose headers it may include, blank-separated
};

// text is a leaf that every room may use. roster is the record format,
// store the file that holds it; formats write and read records as text,
// batch plans and writes changes; the sheet stands on the format and the
// console, the editor and its program flow on the sheet and the store. The
// command-line tool and serve use the sheet but never the editor, and serve
// never the command-line tool.
constexpr Room kRooms[] = {
    {"text", ""},
    {"roster", "text"},
    {"store", "roster text"},
    {"console", "text"},
    {"sheet", "roster console text"},
    {"editor", "sheet store roster console text"},
    {"shell", "editor sheet store roster console text"},
    {"formats", "store roster console text"},
    {"batch", "formats store roster console text"},
    {"web", "text"},
    {"serve", "web batch formats sheet store roster console text"},
    {"cli", "serve web batch formats sheet store roster console text"},
    {"tools", "store roster text"},
    {"tests", "tools cli serve web batch formats shell editor sheet store roster console text"},
};

// Third-party headers and the rooms that may include them: each library
// stays where its job is. A header not listed here is the standard
// library's.
struct Library {
  std::string_view header;  // the path's start, as the include spells it
  std::string_view rooms;   // blank-separated
};
constexpr Library kLibraries[] = {
    {"CLI/", "cli tests"}, {"httplib.h", "serve tests"}, {"nlohmann/", "formats batch serve tests"},
    {"gtest/", "tests"},   {"gmock/", "tests"},          {"benchmark/", "tests"},
    {"vterm", "tests"},
};

// Headers of the operating system: only the twins that hold the system
// calls (posix_NAME.cpp and windows_NAME.cpp) include them, and the tests.
constexpr std::string_view kSystemHeaders[] = {
    "unistd.h", "fcntl.h",  "sys/",     "windows.h", "winsock2.h", "ws2tcpip.h", "shellapi.h",
    "io.h",     "dirent.h", "poll.h",   "spawn.h",   "termios.h",  "pthread.h",  "sched.h",
    "pwd.h",    "grp.h",    "signal.h", "errno.h",   "arpa/",      "netinet/",   "dlfcn.h",
};

const Room* FindRoom(std::string_view name) {
  for (const Room& room : kRooms) {
    if (room.name == name) {
      return &room;
    }
  }
  return nullptr;
}

bool ListHolds(std::string_view list, std::string_view word) {
  while (!list.empty()) {
    const std::size_t blank = list.find(' ');
    if (list.substr(0, blank) == word) {
      return true;
    }
    list = blank == std::string_view::npos ? std::string_view() : list.substr(blank + 1);
  }
  return false;
}

bool MayUse(const Room& room, std::string_view other) {
  return other == room.name || ListHolds(room.mayUse, other);
}

bool IsTwin(std::string_view file) {
  const std::string_view name = file.substr(file.rfind('/') + 1);
  return name.starts_with("posix_") || name.starts_with("windows_");
}

// The path of an #include on line and whether it is in quotes (else in
// angle brackets), or nothing for any other line.
std::optional<std::pair<std::string_view, bool>> IncludedHeader(std::string_view line) {
  const auto skipBlanks = [&line] {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
      line.remove_prefix(1);
    }
  };
  skipBlanks();
  if (!line.starts_with('#')) {
    return std::nullopt;
  }
  line.remove_prefix(1);
  skipBlanks();
  if (!line.starts_with("include")) {
    return std::nullopt;
  }
  line.remove_prefix(7);
  skipBlanks();
  if (line.empty() || (line.front() != '"' && line.front() != '<')) {
    return std::nullopt;
  }
  const bool quoted = line.front() == '"';
  line.remove_prefix(1);
  return std::pair{line.substr(0, line.find(quoted ? '"' : '>')), quoted};
}

// What is wrong with a header in angle brackets in a file of room, or "".
std::string SystemIncludeBreak(std::string_view file, std::string_view roomName,
                               std::string_view header) {
  for (const Library& library : kLibraries) {
    if (header.starts_with(library.header)) {
      return ListHolds(library.rooms, roomName)
                 ? ""
                 : std::string(roomName) + " may not use " + std::string(header) + " (only " +
                       std::string(library.rooms) + ")";
    }
  }
  if (roomName == "tests" || IsTwin(file)) {
    return "";
  }
  for (const std::string_view system : kSystemHeaders) {
    if (header.starts_with(system)) {
      return std::string(header) + " is the system's; only posix_ and windows_ twins include it";
    }
  }
  return "";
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
    const auto included = IncludedHeader(line);
    if (!included) {
      continue;
    }
    const auto [header, quoted] = *included;
    const std::string where = std::string(file) + ":" + std::to_string(number) + ": ";
    const std::size_t slash = header.find('/');
    if (!quoted) {
      const std::string wrong = SystemIncludeBreak(file, roomName, header);
      if (!wrong.empty()) {
        breaks.push_back(where + wrong);
      }
    } else if (slash == std::string_view::npos) {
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
      {"cli/show.cpp", "#include \"cli/commands.h\"", false},
      {"roster/items.cpp", "#include \"console/console.h\"", true},
      {"roster/items.cpp", "#include \"store/roster_file.h\"", true},  // the format knows no file
      {"console/console.cpp", "  #  include  \"roster/items.h\"", true},
      {"sheet/player_sheet.cpp", "#include \"editor/session.h\"", true},  // upwards
      {"editor/session.h", "#include \"shell/program.h\"", true},
      {"shell/program.cpp", "#include \"store/roster_file.h\"", false},
      {"text/utf8.cpp", "#include \"roster/code_page.h\"", true},
      {"roster/code_page.cpp", "#include \"text/utf8.h\"", false},
      {"formats/csv.cpp", "#include \"batch/plan.h\"", true},
      {"batch/plan.cpp", "#include \"formats/item_values.h\"", false},
      {"batch/plan.cpp", "#include \"cli/commands.h\"", true},
      {"serve/server.cpp", "#include \"cli/commands.h\"", true},  // what both need moves down
      {"serve/server.cpp", "#include \"batch/plan.h\"", false},
      {"lounge/chair.cpp", "#include \"roster/items.h\"", true},  // a room not in the table
      {"cli/show.cpp", "#include \"items.h\"", true},
      {"cli/show.cpp", "#include <vector>", false},
      {"cli/show.cpp", "// #include \"editor/session.h\"", false},
      {"tests/sheet_test.cpp", "#include \"editor/session.h\"", false},
      // Libraries where their job is.
      {"cli/main.cpp", "#include <CLI/CLI.hpp>", false},
      {"serve/server.cpp", "#include <CLI/CLI.hpp>", true},
      {"serve/server.cpp", "#include <httplib.h>", false},
      {"cli/main.cpp", "#include <httplib.h>", true},
      {"batch/merge.cpp", "#include <nlohmann/json.hpp>", false},
      {"cli/items.cpp", "#include <nlohmann/json.hpp>", true},
      {"roster/items.cpp", "#include <nlohmann/json.hpp>", true},
      {"tests/cli_export_test.cpp", "#include <nlohmann/json.hpp>", false},
      // The system's own headers in the twins only.
      {"store/posix_file.cpp", "#include <sys/stat.h>", false},
      {"store/windows_file.cpp", "#include <windows.h>", false},
      {"store/roster_file.cpp", "#include <unistd.h>", true},
      {"formats/formatted_batches.cpp", "#include <sched.h>", true},
      {"serve/server.cpp", "#include <windows.h>", true},
      {"tests/support/pipe_run.cpp", "#include <unistd.h>", false},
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

// The top folders of the tree that hold anything of the project.
std::set<std::string> TopFolders(const std::filesystem::path& top) {
  std::set<std::string> folders;
  for (const auto& entry : std::filesystem::directory_iterator(top)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory() && !name.starts_with('.') && !name.starts_with("build") &&
        name != "node_modules") {
      folders.insert(name);
    }
  }
  return folders;
}

// The top folders the Layout section of readme names: `name/` in backquotes.
std::set<std::string> LayoutFolders(const std::string& readme) {
  std::set<std::string> folders;
  const std::size_t start = readme.find("\n## Layout\n");
  if (start == std::string::npos) {
    return folders;
  }
  const std::size_t end = readme.find("\n## ", start + 1);
  const std::string section = readme.substr(start, end - start);
  for (std::size_t at = section.find('`'); at != std::string::npos;
       at = section.find('`', at + 1)) {
    const std::size_t close = section.find('`', at + 1);
    if (close == std::string::npos) {
      break;
    }
    const std::string quoted = section.substr(at + 1, close - at - 1);
    if (quoted.size() > 1 && quoted.back() == '/' && quoted.find('/') == quoted.size() - 1) {
      folders.insert(quoted.substr(0, quoted.size() - 1));
    }
    at = close;
  }
  return folders;
}

TEST(Layout, TheReadmeNamesEveryTopFolderAndEveryRoomIsOne) {
  const std::filesystem::path top = HALVORSQUINT_SOURCE_DIR;
  std::ifstream in(top / "README.md", std::ios::binary);
  std::stringstream readme;
  readme << in.rdbuf();
  const std::set<std::string> tree = TopFolders(top);
  EXPECT_EQ(LayoutFolders(readme.str()), tree);
  for (const Room& room : kRooms) {
    EXPECT_TRUE(tree.contains(std::string(room.name))) << room.name << " is no folder";
  }
}

}  // namespace

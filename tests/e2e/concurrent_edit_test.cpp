// The editor and halvorsquint-roster on the same file at the same time: no
// edit that a program reported is lost, whichever starts first, and a
// replacement never hands its file to another before it is done.

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/cli_run.h"
#include "tests/support/live_program.h"
#include "tests/support/program_process.h"
#include "tests/support/serve_process.h"
#include "tests/support/temp_roster.h"

namespace {

using support::CliResult;
using support::Clock;
using support::LiveProgram;
using support::RunCliProgram;
using support::ServeProcess;
using support::StateOf;
using support::TempRoster;

constexpr int kStaminaOffset = 45;  // item 31, one byte
constexpr int kSpeedOffset = 57;    // item 43, one byte
// The refusals while the editor holds its lock, and while another command
// replaces the file.
constexpr char kEditorRefusal[] =
    "rosters.dat: the editor or serve has it open; nothing is changed, end the editor or use "
    "serve's page (or stop serve) and try again\n";
constexpr char kCommandRefusal[] =
    "rosters.dat: another command is replacing it; nothing is changed, try again once it has "
    "ended\n";

// Whether err is the tool's refusal while the editor or serve holds the
// file: serve names itself by its port.
bool RefusedBesideAnOpenFile(const std::string& err) {
  constexpr char kServeStart[] = "rosters.dat: serve (port ";
  constexpr char kServeEnd[] = ") is editing it; nothing is changed, stop it or use the page\n";
  return err == kEditorRefusal || (err.starts_with(kServeStart) && err.ends_with(kServeEnd));
}

std::set<std::string> NamesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Polls (every few milliseconds, within the tests' deadline) until ready.
template <typename Condition>
bool WaitFor(Condition ready) {
  const Clock::time_point deadline = Clock::now() + support::kWaitDeadline;
  while (!ready()) {
    if (Clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Whether pid is blocked in flock now, from /proc/PID/syscall.
bool WaitsForALock(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  std::string number;
  return static_cast<bool>(in >> number) && number == std::to_string(SYS_flock);
}

// An import run by the built tool with the test-only shim holding it at
// `where` (hold-at-fsync, hold-at-backup) until Release.
class HeldImport {
 public:
  HeldImport(const TempRoster& roster, const char* where, std::string input)
      : release_(roster.directory() + "/release") {
    thread_ = std::thread([this, &roster, where, input] {
      run_ =
          RunCliProgram(roster.directory(), {"import", "-"}, input,
                        {std::string("LD_PRELOAD=") + support::FailureShimPath(),
                         std::string("HALVORSQUINT_FAIL=") + where, "HALVORSQUINT_HOLD=" + release_,
                         "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"});
    });
  }
  ~HeldImport() {
    Release();
    thread_.join();
  }
  bool WaitUntilHeld() const {
    return WaitFor([&] { return std::filesystem::exists(release_ + ".held"); });
  }
  void Release() { std::ofstream{release_}; }
  const CliResult& Finish() {
    Release();
    thread_.join();
    thread_ = std::thread([] {});
    std::filesystem::remove(release_);
    std::filesystem::remove(release_ + ".held");
    return run_;
  }

 private:
  std::string release_;
  std::thread thread_;
  CliResult run_;
};

TEST(EditorDuringAnImport, WaitsAtItsFirstWriteAndWritesIntoTheNewFile) {
  std::string bytes(20 * 191, '\x01');
  TempRoster roster(bytes);
  HeldImport import(roster, "hold-at-fsync", "record,speed\n2,50\n");
  ASSERT_TRUE(import.WaitUntilHeld());

  LiveProgram editor(roster.directory());
  editor.Type("\n1\n31\n80\n");  // player 1's stamina
  ASSERT_TRUE(WaitFor([&] { return WaitsForALock(editor.pid()); }));
  EXPECT_EQ(roster.Bytes(), roster.original());  // nothing written meanwhile

  const CliResult& run = import.Finish();
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  editor.Type("0\n0\n");
  editor.CloseInput();
  ASSERT_TRUE(editor.WaitForExit());
  EXPECT_EQ(editor.exitStatus(), 0);
  // The sheet after the edit shows what the new file holds.
  EXPECT_NE(editor.output().rfind("31)Stamina   80"), std::string::npos);
  bytes[191 + kSpeedOffset] = 50;
  bytes[kStaminaOffset] = 80;
  EXPECT_EQ(roster.Bytes(), bytes);
  EXPECT_EQ(StateOf(roster.path() + ".bak").bytes, roster.original());
}

// The entry is checked against the record of the file it goes into: one
// that the new file's record refuses (item 10, FGM, is at most FGA) is
// asked again, as any refused entry is.
TEST(EditorDuringAnImport, ChecksTheEntryAgainstTheRecordOfTheNewFile) {
  std::string bytes(20 * 191, '\x01');
  bytes[0] = static_cast<char>(300 & 0xFF);  // player 1's FGA: 300
  bytes[1] = static_cast<char>(300 >> 8);
  bytes[2] = 10;  // FGM: 10
  bytes[3] = 0;
  TempRoster roster(bytes);
  HeldImport import(roster, "hold-at-fsync", "record,fgAttempted\n1,50\n");
  ASSERT_TRUE(import.WaitUntilHeld());

  LiveProgram editor(roster.directory());
  editor.Type("\n1\n10\n200\n");  // FGM 200: below the old FGA, above the new one
  ASSERT_TRUE(WaitFor([&] { return WaitsForALock(editor.pid()); }));
  const CliResult& run = import.Finish();
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  ASSERT_TRUE(editor.WaitUntilWaiting());
  EXPECT_EQ(roster.ByteAt(2), 10);  // FGM as it was
  editor.Type("40\n0\n0\n");
  editor.CloseInput();
  ASSERT_TRUE(editor.WaitForExit());
  EXPECT_EQ(editor.exitStatus(), 0);
  EXPECT_EQ(roster.ByteAt(0), 50);
  EXPECT_EQ(roster.ByteAt(2), 40);
  EXPECT_EQ(roster.ByteAt(3), 0);
}

// A write that does not reach the file leaves its screens as they are, and
// the end says so in one line, with status 1.
TEST(Editor, SaysAsItEndsThatAChangeCouldNotBeWritten) {
  TempRoster roster(std::string(20 * 191, '\x01'));
  const CliResult run = support::RunBuiltProgram(
      support::ProgramPath(), roster.directory(), {}, "\n1\n31\n80\n0\n0\n",
      {.environment = support::FailureShimEnvironment("pwrite-eio")});
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "rosters.dat: a change could not be written; the file keeps the old value\n");
  EXPECT_EQ(roster.Bytes(), roster.original());
}

TEST(TwoImports, TheSecondIsRefusedWhileTheFirstMovesTheOldFileToTheBackup) {
  std::string bytes(3 * 191, '\x01');
  TempRoster roster(bytes);
  HeldImport first(roster, "hold-at-backup", "record,speed\n1,50\n");
  ASSERT_TRUE(first.WaitUntilHeld());
  // The new version is in place now, and still this run's.
  const CliResult second =
      RunCliProgram(roster.directory(), {"import", "-"}, "record,speed\n2,60\n");
  EXPECT_EQ(second.exitStatus, 2);
  EXPECT_EQ(second.err, kCommandRefusal);
  const CliResult& run = first.Finish();
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "1 item changed in 1 record; the old file is rosters.dat.bak\n");
  bytes[kSpeedOffset] = 50;
  EXPECT_EQ(roster.Bytes(), bytes);
  EXPECT_EQ(StateOf(roster.path() + ".bak").bytes, roster.original());
  EXPECT_EQ(NamesIn(roster.directory()), (std::set<std::string>{"rosters.dat", "rosters.dat.bak"}));
}

// An edit of one item of record through serve's API, as the page sends it,
// expecting the value the file held before; the answer's status, or 0 when
// none came.
int EditThroughServe(const ServeProcess& serve, int record, const std::string& item, int value,
                     int expected) {
  httplib::Client client("127.0.0.1", serve.port());
  client.set_connection_timeout(10);
  client.set_read_timeout(10);
  const std::string body = "{\"changes\":[{\"record\":" + std::to_string(record) + ",\"item\":\"" +
                           item + "\",\"value\":\"" + std::to_string(value) +
                           "\",\"expected\":" + std::to_string(expected) + "}]}";
  const httplib::Result answer = client.Post(
      "/api/edit", {{ServeProcess::kTokenHeader, serve.token()}, {"Origin", serve.origin()}}, body,
      "application/json");
  return answer ? answer->status : 0;
}

// For HALVORSQUINT_SOAK_SECONDS (default 120): editor sessions on a pipe,
// one after the other, each changing the stamina of a few of the fourteen
// listed players, while sets, imports and merges onto the roster change the
// speed of every record, and rounds of serve, each started anew, change
// the jumping of any record through its API.
// Each program's refusal is allowed (the tool's while an editor or serve
// holds the file); at the end every edit that a program reported (the
// editor by the sheet it showed after it, the tool by its exit status,
// serve by its answer) is in the file, as get reads it.
TEST(Soak, EditorSessionsImportsSetsAndMergesAtOnceLoseNoReportedEdit) {
  const char* setting = std::getenv("HALVORSQUINT_SOAK_SECONDS");
  const int seconds = setting != nullptr ? std::atoi(setting) : 120;
  constexpr int kRecords = 20;
  TempRoster roster(std::string(kRecords * 191, '\x01'));
  const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
  const TempRoster aside;  // where the merges' other files are made

  std::map<int, int> toolSpeed;  // record -> the speed of the last run that exited 0
  int toolRuns = 0;
  int toolRefusals = 0;
  int merges = 0;  // of the runs that exited 0
  std::atomic<int> toolRunsDone = 0;
  std::thread tool([&] {
    std::mt19937 random(7);
    while (Clock::now() < end) {
      const int record = static_cast<int>(random() % kRecords) + 1;
      const int speed = static_cast<int>(random() % 99) + 1;
      CliResult run;
      std::map<int, int> changed = {{record, speed}};
      const auto kind = random() % 3;
      if (kind == 0) {
        run = RunCliProgram(roster.directory(),
                            {"set", std::to_string(record), "speed=" + std::to_string(speed)});
      } else if (kind == 1) {
        // A merge onto the roster of a copy with the record's new speed:
        // what the editor changed since the copy stays.
        const std::string base = aside.directory() + "/base.dat";
        const std::string theirs = aside.directory() + "/theirs.dat";
        std::filesystem::copy_file(roster.path(), base,
                                   std::filesystem::copy_options::overwrite_existing);
        std::string bytes = StateOf(base).bytes;
        bytes[static_cast<std::size_t>(record - 1) * 191 + kSpeedOffset] = static_cast<char>(speed);
        std::ofstream(theirs, std::ios::binary) << bytes;
        run = RunCliProgram(roster.directory(), {"merge", base, "rosters.dat", theirs});
      } else {
        const int other = record % kRecords + 1;
        changed[other] = speed % 90 + 5;
        std::string input = "record,speed\n";
        for (const auto& [number, value] : changed) {
          input += std::to_string(number) + "," + std::to_string(value) + "\n";
        }
        run = RunCliProgram(roster.directory(), {"import", "-"}, input);
      }
      ++toolRuns;
      ++toolRunsDone;
      if (run.exitStatus == 0 && kind == 1) {
        ++merges;
      }
      if (run.exitStatus == 0) {
        for (const auto& [number, value] : changed) {
          toolSpeed[number] = value;
        }
      } else {
        ++toolRefusals;
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_TRUE(RefusedBesideAnOpenFile(run.err)) << run.err;
      }
    }
  });

  // Rounds of serve: a few edits of item 45, each expecting what the edit before it
  // in the record wrote (the file's jumping is serve's alone), then serve
  // stops until the tool has run a few times more.
  std::map<int, int> serveJumping;  // record -> the value of the last edit answered 200
  int serveRounds = 0;
  int serveEdits = 0;
  std::thread page([&] {
    std::mt19937 random(13);
    while (Clock::now() < end) {
      std::optional<ServeProcess> serve;
      try {
        serve.emplace(roster.directory());
      } catch (const std::exception& failure) {
        ADD_FAILURE() << "serve did not start: " << failure.what();
        return;
      }
      ++serveRounds;
      for (int i = 0; i < 5; ++i) {
        const int record = static_cast<int>(random() % kRecords) + 1;
        const int jumping = static_cast<int>(random() % 99) + 1;
        const auto known = serveJumping.find(record);
        const int expected = known != serveJumping.end() ? known->second : 1;
        const int status = EditThroughServe(*serve, record, "jumping", jumping, expected);
        EXPECT_EQ(status, 200) << "record " << record << ", expected " << expected;
        if (status == 200) {
          serveJumping[record] = jumping;
          ++serveEdits;
        }
      }
      serve->Signal(SIGINT);
      EXPECT_TRUE(serve->WaitForExit());
      serve.reset();
      const int runs = toolRunsDone;
      WaitFor([&] { return toolRunsDone >= runs + 3 || Clock::now() >= end; });
    }
  });

  std::map<int, int> editorStamina;  // player -> the last value a sheet showed after its edit
  std::mt19937 random(11);
  int sessions = 0;
  while (Clock::now() < end) {
    LiveProgram editor(roster.directory());
    std::vector<std::pair<int, int>> edits;
    std::string keys = "\n";
    for (int i = 0; i < 3; ++i) {
      const int player = static_cast<int>(random() % 14) + 1;
      const int stamina = static_cast<int>(random() % 90) + 10;
      edits.push_back({player, stamina});
      keys += std::to_string(player) + "\n31\n" + std::to_string(stamina) + "\n0\n";
    }
    editor.Type(keys + "0\n");
    editor.CloseInput();
    ASSERT_TRUE(editor.WaitForExit());
    ASSERT_EQ(editor.exitStatus(), 0);
    // The sheet that follows each edit's prompt shows the value written.
    std::size_t at = 0;
    for (const auto& [player, stamina] : edits) {
      at = editor.output().find("Enter new STAMINA", at);
      ASSERT_NE(at, std::string::npos);
      at = editor.output().find("31)Stamina   ", at);
      ASSERT_NE(at, std::string::npos);
      const int shown = std::atoi(editor.output().c_str() + at + 13);
      EXPECT_EQ(shown, stamina);
      if (shown == stamina) {
        editorStamina[player] = stamina;
      }
    }
    ++sessions;
  }
  tool.join();
  page.join();

  EXPECT_GT(toolRuns - toolRefusals, 0);
  EXPECT_GT(serveEdits, 0);
  for (const auto& [player, stamina] : editorStamina) {
    const CliResult get =
        RunCliProgram(roster.directory(), {"get", std::to_string(player), "stamina"});
    EXPECT_EQ(get.out, std::to_string(stamina) + "\n") << "player " << player;
  }
  for (const auto& [record, speed] : toolSpeed) {
    const CliResult get =
        RunCliProgram(roster.directory(), {"get", std::to_string(record), "speed"});
    EXPECT_EQ(get.out, std::to_string(speed) + "\n") << "record " << record;
  }
  for (const auto& [record, jumping] : serveJumping) {
    const CliResult get =
        RunCliProgram(roster.directory(), {"get", std::to_string(record), "jumping"});
    EXPECT_EQ(get.out, std::to_string(jumping) + "\n") << "record " << record;
  }
  std::set<std::string> names = NamesIn(roster.directory());
  names.erase("rosters.dat.bak");
  EXPECT_EQ(names, std::set<std::string>{"rosters.dat"});
  std::cout << sessions << " editor sessions, " << toolRuns << " tool runs (" << toolRefusals
            << " refused, " << merges << " merges done), " << serveRounds << " rounds of serve ("
            << serveEdits << " edits)\n";
}

}  // namespace

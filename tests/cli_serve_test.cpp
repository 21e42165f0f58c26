// halvorsquint-roster serve as the browser page and other programs meet it:
// plain HTTP requests to the built program on a temporary roster, then the
// file's bytes.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "store/roster_file.h"
#include "tests/support/cli_run.h"
#include "tests/support/pipe_run.h"
#include "tests/support/serve_process.h"
#include "tests/support/temp_roster.h"
#include "tools/demo_roster.h"

namespace {

using nlohmann::json;
using support::ServeProcess;
using support::TempRoster;

constexpr int kRecordSize = 191;
constexpr int kWeightOffset = 35;  // pounds minus 100

std::int64_t WeightAt(int record) {
  return static_cast<std::int64_t>(record - 1) * kRecordSize + kWeightOffset;
}

// What the page sends: the token the address gave it, and its own Origin.
httplib::Headers PageHeaders(const ServeProcess& serve) {
  return {{ServeProcess::kTokenHeader, serve.token()}, {"Origin", serve.origin()}};
}

httplib::Client ClientOf(const ServeProcess& serve) {
  httplib::Client client("127.0.0.1", serve.port());
  client.set_connection_timeout(10);
  client.set_read_timeout(10);
  return client;
}

std::string EditBody(int record, const std::string& item, const std::string& value,
                     const json& expected) {
  return json{
      {"changes", {{{"record", record}, {"item", item}, {"value", value}, {"expected", expected}}}}}
      .dump();
}

httplib::Result Edit(const ServeProcess& serve, const std::string& body) {
  return ClientOf(serve).Post("/api/edit", PageHeaders(serve), body, "application/json");
}

json RosterOf(const ServeProcess& serve) {
  const httplib::Result answer = ClientOf(serve).Get("/api/roster", PageHeaders(serve));
  if (!answer || answer->status != 200) {
    return json();
  }
  return json::parse(answer->body);
}

// The value a row shows for an item: rows are the record, the 47 items, then
// the derived statistics.
json RowValue(const json& row, int item) {
  return row.at(static_cast<std::size_t>(item));
}

// Bytes compared where a difference shows as its first offset, not as two
// whole files.
testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) {
    return testing::AssertionSuccess();
  }
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) {
    ++at;
  }
  return testing::AssertionFailure() << "lengths " << actual.size() << " and " << expected.size()
                                     << ", first difference at offset " << at;
}

using Clock = std::chrono::steady_clock;

// A connection of its own to serve, for what no client library sends.
class RawConnection {
 public:
  explicit RawConnection(int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawConnection() { close(fd_); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return connected_; }
  // False once the server no longer takes bytes.
  bool Send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) {
        return false;
      }
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }
  // What the server sends until it ends the connection, or until within has
  // passed; closed() tells which.
  std::string Receive(std::chrono::milliseconds within) {
    std::string got;
    const Clock::time_point deadline = Clock::now() + within;
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd ready{fd_, POLLIN, 0};
      if (left <= 0 || poll(&ready, 1, static_cast<int>(left)) <= 0) {
        return got;
      }
      char chunk[4096];
      const ssize_t count = recv(fd_, chunk, sizeof chunk, 0);
      if (count <= 0) {
        closed_ = true;
        return got;
      }
      got.append(chunk, static_cast<std::size_t>(count));
    }
  }
  bool closed() const { return closed_; }

 private:
  int fd_;
  bool connected_ = false;
  bool closed_ = false;
};

// The statuses of the answers in what a connection received, in order.
std::vector<int> StatusesIn(const std::string& received) {
  std::vector<int> statuses;
  for (std::size_t at = received.find("HTTP/1.1 "); at != std::string::npos;
       at = received.find("HTTP/1.1 ", at + 1)) {
    statuses.push_back(std::atoi(received.c_str() + at + 9));
  }
  return statuses;
}

// The most memory the process has held, in KiB (Linux's /proc).
long PeakMemoryKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) {
      return std::atol(line.c_str() + 6);
    }
  }
  return -1;
}

TEST(ServeAddress, HoldsTheTokenAfterTheHashForTheHeaderAndInNoCookie) {
  TempRoster roster;
  ServeProcess serve(roster.directory());
  EXPECT_TRUE(serve.line().starts_with("Serving rosters.dat at http://127.0.0.1:")) << serve.line();
  EXPECT_NE(serve.line().find("/#token="), std::string::npos) << serve.line();
  ASSERT_EQ(serve.token().size(), 32u);
  EXPECT_EQ(serve.token().find_first_not_of("0123456789abcdef"), std::string::npos);

  // The page itself holds nothing of the roster and sets no cookie, even
  // when asked the old way with the token in the query.
  httplib::Client client = ClientOf(serve);
  for (const std::string& path : {std::string("/"), "/?token=" + serve.token()}) {
    SCOPED_TRACE(path);
    const httplib::Result page = client.Get(path.c_str());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->get_header_value("Content-Type").find("text/html"), std::string::npos);
    EXPECT_FALSE(page->has_header("Set-Cookie"));
    EXPECT_EQ(page->body.find(serve.token()), std::string::npos);
  }
  // The roster answers the header only: a cookie of 127.0.0.1 would reach
  // every port's server.
  const httplib::Result withHeader = client.Get("/api/roster", PageHeaders(serve));
  ASSERT_TRUE(withHeader);
  EXPECT_EQ(withHeader->status, 200);
  const std::string cookie = "hq_token_" + std::to_string(serve.port()) + "=" + serve.token();
  const httplib::Result withCookie = client.Get("/api/roster", {{"Cookie", cookie}});
  ASSERT_TRUE(withCookie);
  EXPECT_EQ(withCookie->status, 403);
}

// Every request below would change record 3 if it got through; each must be
// refused with an error line, the file untouched.
TEST(ServeSecurity, RefusesEveryRequestThatFailsACheckAndLeavesTheFileAlone) {
  TempRoster roster;
  ServeProcess serve(roster.directory());
  const std::string port = std::to_string(serve.port());
  const std::string header = ServeProcess::kTokenHeader;
  const std::string token = serve.token();
  const std::string wrongToken = std::string(32, 'a');
  const int weight = roster.ByteAt(WeightAt(3)) + 100;
  const std::string edit = EditBody(3, "weightPounds", std::to_string(weight + 1), weight);

  struct Case {
    const char* what;
    httplib::Headers headers;
    std::string path;
    std::string body;
    const char* contentType;
    int status;
  };
  const std::vector<Case> cases = {
      {"no token", {{"Origin", serve.origin()}}, "/api/edit", edit, "application/json", 403},
      {"a wrong token",
       {{header, wrongToken}, {"Origin", serve.origin()}},
       "/api/edit",
       edit,
       "application/json",
       403},
      {"the token cut short",
       {{header, token.substr(0, token.size() - 1)}, {"Origin", serve.origin()}},
       "/api/edit",
       edit,
       "application/json",
       403},
      {"a foreign Host",
       {{header, token}, {"Origin", serve.origin()}, {"Host", "attacker.example:" + port}},
       "/api/edit",
       edit,
       "application/json",
       403},
      {"a foreign Origin",
       {{header, token}, {"Origin", "http://attacker.example"}},
       "/api/edit",
       edit,
       "application/json",
       403},
      {"no Origin", {{header, token}}, "/api/edit", edit, "application/json", 403},
      {"a form instead of JSON",
       {{header, token}, {"Origin", serve.origin()}},
       "/api/edit",
       edit,
       "text/plain",
       415},
      {"a body over 1 MiB",
       {{header, token}, {"Origin", serve.origin()}},
       "/api/records",
       edit + std::string(1 << 20, ' '),
       "application/json",
       413},

      {"bad JSON",
       {{header, token}, {"Origin", serve.origin()}},
       "/api/edit",
       edit.substr(0, edit.size() - 2),
       "application/json",
       400},
      {"an unknown item",
       {{header, token}, {"Origin", serve.origin()}},
       "/api/edit",
       EditBody(3, "weight", "200", weight),
       "application/json",
       400},
      {"record 0",
       {{header, token}, {"Origin", serve.origin()}},
       "/api/edit",
       EditBody(0, "weightPounds", "200", weight),
       "application/json",
       400},
      {"a record past the end",
       {{header, token}, {"Origin", serve.origin()}},
       "/api/edit",
       EditBody(21, "weightPounds", "200", weight),
       "application/json",
       400},
      {"a change without the value it expects",
       {{header, token}, {"Origin", serve.origin()}},
       "/api/edit",
       R"({"changes":[{"record":3,"item":"weightPounds","value":"200"}]})",
       "application/json",
       400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const httplib::Result answer =
        ClientOf(serve).Post(c.path.c_str(), c.headers, c.body, c.contentType);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.status);
    const json error = json::parse(answer->body, nullptr, false);
    ASSERT_TRUE(error.is_object()) << answer->body;
    EXPECT_TRUE(error["error"].is_string()) << answer->body;
    EXPECT_TRUE(SameBytes(roster.Bytes(), roster.original()));
  }

  // Reading needs the token and the Host as well; localhost is refused, since
  // a browser may take it to [::1], where another user's program may listen.
  const std::vector<std::pair<std::string, httplib::Headers>> reads = {
      {"/api/roster", {}},
      {"/api/export?format=csv", {{header, wrongToken}}},
      {"/api/roster", {{header, token}, {"Host", "localhost:" + port}}},
      {"/", {{"Host", "localhost:" + port}}},
      {"/api/roster", {{header, token}, {"Host", "localhost.attacker.example:" + port}}},
      {"/api/roster", {{header, token}, {"Host", "127.0.0.1"}}},
      {"/api/roster", {{header, token}, {"Origin", "http://attacker.example"}}},
  };
  for (const auto& [path, headers] : reads) {
    SCOPED_TRACE(path);
    const httplib::Result answer = ClientOf(serve).Get(path.c_str(), headers);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 403);
    EXPECT_EQ(answer->body.find("records"), std::string::npos);
  }
  // Nothing of the disk is served, not even beside the roster.
  const httplib::Result file = ClientOf(serve).Get("/rosters.dat", {{header, token}});
  ASSERT_TRUE(file);
  EXPECT_EQ(file->status, 404);
}

// Connections that send a request a byte at a time hold no worker from the
// page, and each is cut once its time for the request is up.
TEST(ServeLimits, AnswersThePageWhileSlowConnectionsHangAndCutsThemInTime) {
  TempRoster roster;
  ServeProcess serve(roster.directory());
  const std::string start =
      "GET /api/roster HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(serve.port()) +
      "\r\nX-Slow: ";
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < 100; ++i) {
    slow.push_back(std::make_unique<RawConnection>(serve.port()));
    ASSERT_TRUE(slow.back()->connected());
    slow.back()->Send(start);
  }
  std::atomic<bool> done = false;
  std::thread dripper([&] {
    // A byte to each every 200 ms, for at most 10 s.
    for (int round = 0; round < 50 && !done; ++round) {
      for (const auto& connection : slow) {
        connection->Send("x");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });
  for (const char* path : {"/", "/api/roster"}) {
    SCOPED_TRACE(path);
    const Clock::time_point asked = Clock::now();
    httplib::Client client = ClientOf(serve);
    client.set_read_timeout(3);
    const httplib::Result answer = client.Get(path, PageHeaders(serve));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_LT(Clock::now() - asked, std::chrono::seconds(1));
  }
  // Still sending, but not the whole head within 5 s: cut without an answer.
  const Clock::time_point began = Clock::now();
  EXPECT_EQ(slow.front()->Receive(std::chrono::seconds(8)), "");
  EXPECT_TRUE(slow.front()->closed());
  EXPECT_LT(Clock::now() - began, std::chrono::milliseconds(6500));
  done = true;
  dripper.join();
}

// More connections waiting for their request than serve keeps (256): the
// oldest give way at once, not only when their time is up, and the page
// still answers.
TEST(ServeLimits, CutsTheOldestWaitingConnectionsPastTheirNumber) {
  TempRoster roster;
  ServeProcess serve(roster.directory());
  std::vector<std::unique_ptr<RawConnection>> idle;
  const Clock::time_point began = Clock::now();
  for (int i = 0; i < 300; ++i) {
    idle.push_back(std::make_unique<RawConnection>(serve.port()));
    ASSERT_TRUE(idle.back()->connected());
  }
  const httplib::Result page = ClientOf(serve).Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  // Cut well before the 5 s a head may take from its connection on, also
  // on a busy machine that takes its time to start the connections' threads.
  EXPECT_EQ(idle.front()->Receive(std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::seconds(4) - (Clock::now() - began))),
            "");
  EXPECT_TRUE(idle.front()->closed());
  EXPECT_LT(Clock::now() - began, std::chrono::seconds(4));
  // The newest still wait for their request.
  EXPECT_EQ(idle.back()->Receive(std::chrono::milliseconds(100)), "");
  EXPECT_FALSE(idle.back()->closed());
}

// A head is read to its limit only: more lines, or more bytes, are refused
// with 431 before they are held, whatever the sender goes on sending.
TEST(ServeLimits, RefusesAHeadOverItsLimitsWithoutHoldingIt) {
  TempRoster roster;
  ServeProcess serve(roster.directory());
  const long before = PeakMemoryKiB(serve.pid());
  ASSERT_GT(before, 0);
  const std::string start =
      "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(serve.port()) + "\r\n";
  std::string manyLines;
  for (int i = 0; i < 65; ++i) {
    manyLines += "X-Line-" + std::to_string(i) + ": 1\r\n";
  }
  const std::string longLine = "X-Long: " + std::string(1 << 20, 'a');
  struct Case {
    const char* what;
    std::string head;
    int repeat;  // times the head's last part is sent again, as a flood does
  };
  const Case cases[] = {
      {"65 header lines", start + manyLines + "\r\n", 1},
      {"64 MiB of header lines", start + std::string(64 * 1024 - 2, 'b') + "\r\n", 1024},
      {"a line of 1 MiB", start + longLine, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawConnection connection(serve.port());
    std::thread sender([&] {
      if (!connection.Send(c.head)) {
        return;
      }
      const std::string line = "X-Flood: " + std::string(100, 'c') + "\r\n";
      std::string part;
      while (part.size() < 64 * 1024) {
        part += line;
      }
      for (int i = 1; i < c.repeat && connection.Send(part); ++i) {
      }
    });
    const std::string said = connection.Receive(std::chrono::seconds(10));
    sender.join();
    EXPECT_EQ(StatusesIn(said), std::vector<int>{431}) << said.substr(0, 200);
    EXPECT_NE(said.find("{\"error\":"), std::string::npos);
    EXPECT_TRUE(connection.closed());
  }
  // 64 MiB went by; serve held little of it.
  EXPECT_LT(PeakMemoryKiB(serve.pid()) - before, 16 * 1024);
  const httplib::Result page = ClientOf(serve).Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
}

// A body is checked as it is read: nesting past {"changes":[{...}]}, which
// would take the stack of what builds it, and values the page never sends
// are refused before anything is built.
TEST(ServeEdit, RefusesADeepOrOddBodyBeforeBuildingIt) {
  TempRoster roster;
  ServeProcess serve(roster.directory());
  const int weight = roster.ByteAt(WeightAt(3)) + 100;
  const std::string change = R"({"record":3,"item":"weightPounds","value":"200","expected":)";
  struct Case {
    const char* what;
    std::string body;
    const char* error;
  };
  const Case cases[] = {
      {"expected nested 200,000 arrays deep",
       R"({"changes":[)" + change + std::string(200000, '[') + std::string(200000, ']') + "}]}",
       "the body is nested deeper than {\"changes\":[{...}]}"},
      {"an object as the value",
       R"({"changes":[{"record":3,"item":"weightPounds","value":{},)"
       R"("expected":)" +
           std::to_string(weight) + "}]}",
       "the body is nested deeper than {\"changes\":[{...}]}"},
      {"true as expected", R"({"changes":[)" + change + "true}]}",
       "the body holds a value that is not a number or a string"},
      {"null as expected", R"({"changes":[)" + change + "null}]}",
       "the body holds a value that is not a number or a string"},
      {"cut short", R"({"changes":[)" + change, "the body is not JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const httplib::Result answer = Edit(serve, c.body);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 400);
    EXPECT_EQ(json::parse(answer->body, nullptr, false)["error"], c.error) << answer->body;
    EXPECT_TRUE(SameBytes(roster.Bytes(), roster.original()));
  }
  // serve runs on.
  ASSERT_TRUE(RosterOf(serve).is_object());
  EXPECT_EQ(Edit(serve, EditBody(3, "weightPounds", "200", weight))->status, 200);
}

// A body without its length, in chunks or running to the end of the
// connection, is refused before any of it is read: 2 MiB of it goes by, and
// serve holds none of it.
TEST(ServeLimits, RefusesABodyWithoutItsLengthBeforeReadingIt) {
  TempRoster roster;
  ServeProcess serve(roster.directory());
  [[maybe_unused]] const long before = PeakMemoryKiB(serve.pid());
  const std::string head =
      "POST /api/edit HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(serve.port()) +
      "\r\nOrigin: " + serve.origin() + "\r\n" + ServeProcess::kTokenHeader + ": " + serve.token() +
      "\r\nContent-Type: application/json\r\n";
  // A JSON array of 2 MiB that the batch would read as no change at all.
  const std::string body = R"({"changes":[)" + std::string(2 << 20, ' ') + "]}";
  std::string chunked;
  for (std::size_t at = 0; at < body.size(); at += 65536) {
    const std::string part = body.substr(at, 65536);
    char size[16];
    std::snprintf(size, sizeof size, "%zx\r\n", part.size());
    chunked += size + part + "\r\n";
  }
  chunked += "0\r\n\r\n";
  struct Case {
    const char* what;
    std::string request;
  };
  const Case cases[] = {
      {"chunked", head + "Transfer-Encoding: chunked\r\n\r\n" + chunked},
      {"chunked, its name in capitals", head + "TRANSFER-ENCODING: Chunked\r\n\r\n" + chunked},
      {"without Content-Length", head + "\r\n" + body},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawConnection connection(serve.port());
    const std::size_t headEnd = c.request.find("\r\n\r\n") + 4;
    ASSERT_TRUE(connection.Send(c.request.substr(0, headEnd)));
    const std::string said = connection.Receive(std::chrono::seconds(5));
    EXPECT_EQ(StatusesIn(said), std::vector<int>{411}) << said.substr(0, 300);
    EXPECT_TRUE(connection.closed());
    connection.Send(c.request.substr(headEnd));  // the rest goes nowhere
  }
#if !defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer gives each connection's thread stacks of its own.
  EXPECT_LT(PeakMemoryKiB(serve.pid()) - before, 1024);
#endif
  EXPECT_TRUE(SameBytes(roster.Bytes(), roster.original()));
}

// Requests sent one behind the other on a connection get an answer each.
TEST(ServeLimits, AnswersEachPipelinedRequest) {
  TempRoster roster;
  ServeProcess serve(roster.directory());
  const std::string request =
      "GET /api/poll?version=1 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(serve.port()) +
      "\r\n" + ServeProcess::kTokenHeader + ": " + serve.token() + "\r\n\r\n";
  const std::string last = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(serve.port()) +
                           "\r\nConnection: close\r\n\r\n";
  RawConnection connection(serve.port());
  ASSERT_TRUE(connection.Send(request + request + last));
  const std::string said = connection.Receive(std::chrono::seconds(5));
  EXPECT_EQ(StatusesIn(said), (std::vector<int>{200, 200, 200})) << said.substr(0, 300);
  EXPECT_NE(said.find("<!doctype html>"), std::string::npos);
}

// What keeps other pages from the page and its answers: a policy that runs
// the page's own script only and in no frame, answers for its own origin
// only, the browser's word on where a request comes from; names and types
// compared as HTTP compares them.
TEST(ServeSecurity, SetsThePagesPoliciesAndHeedsTheBrowsersWordOnOrigins) {
  TempRoster roster;
  ServeProcess serve(roster.directory());
  const httplib::Result page = ClientOf(serve).Get("/");
  ASSERT_TRUE(page);
  const std::string policy = page->get_header_value("Content-Security-Policy");
  EXPECT_TRUE(policy.starts_with("default-src 'self';")) << policy;
  EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos) << policy;
  EXPECT_EQ(policy.find("script-src"), std::string::npos) << policy;
  EXPECT_EQ(page->get_header_value("Cross-Origin-Resource-Policy"), "same-origin");

  struct Case {
    const char* site;
    int status;
  };
  const Case cases[] = {
      {"cross-site", 403}, {"same-site", 403}, {"none", 403}, {"same-origin", 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.site);
    httplib::Headers headers = PageHeaders(serve);
    headers.emplace("Sec-Fetch-Site", c.site);
    const httplib::Result answer = ClientOf(serve).Get("/api/roster", headers);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.status);
  }
  const int weight = roster.ByteAt(WeightAt(3)) + 100;
  const httplib::Result edit = ClientOf(serve).Post("/api/edit", PageHeaders(serve),
                                                    EditBody(3, "weightPounds", "200", weight),
                                                    "Application/JSON; charset=UTF-8");
  ASSERT_TRUE(edit);
  EXPECT_EQ(edit->status, 200) << edit->body;
}

TEST(ServeReadOnly, ShowsTheRosterAndRefusesEveryEdit) {
  TempRoster roster;
  ServeProcess serve(roster.directory(), {"--read-only"});
  const json shown = RosterOf(serve);
  EXPECT_EQ(shown["readOnly"], true);
  const int weight = roster.ByteAt(WeightAt(3)) + 100;
  const httplib::Result answer = Edit(serve, EditBody(3, "weightPounds", "200", weight));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 403);
  EXPECT_TRUE(SameBytes(roster.Bytes(), roster.original()));
  EXPECT_FALSE(support::StateOf(roster.path() + ".bak").exists);
}

TEST(ServeRoster, GivesEveryRecordWithItsItemsAndDerivedStatistics) {
  TempRoster roster(30);
  ServeProcess serve(roster.directory());
  const json shown = RosterOf(serve);
  ASSERT_EQ(shown["items"].size(), 47u);
  EXPECT_EQ(shown["items"][25]["name"], "weightPounds");
  EXPECT_EQ(shown["items"][25]["label"], "WEIGHT");
  EXPECT_EQ(shown["items"][25]["lowest"], 100);
  EXPECT_EQ(shown["items"][25]["highest"], 355);
  EXPECT_EQ(shown["items"][23]["kind"], "code");
  EXPECT_EQ(shown["items"][23]["words"], json({"C", "PF", "SF", "SG", "PG"}));
  EXPECT_EQ(shown["items"][9]["highest"], nullptr);  // item 10: at most item 9
  ASSERT_EQ(shown["derived"].size(), 9u);
  ASSERT_EQ(shown["records"].size(), 30u);
  const json& row = shown["records"][29];
  ASSERT_EQ(row.size(), 1u + 47u + 9u);
  EXPECT_EQ(row[0], 30);
  EXPECT_EQ(RowValue(row, 26), roster.ByteAt(WeightAt(30)) + 100);
}

TEST(ServeEdit, WritesExactlyTheFieldsOfAnAcceptedEditAndKeepsTheBackup) {
  TempRoster roster;
  ServeProcess serve(roster.directory());
  struct Case {
    int item;
    const char* name;
    const char* value;
    int offset;         // in the record
    std::string bytes;  // what the field then holds
  };
  // The weight as pounds minus 100, a position by its word in any case, a
  // name's é as its code page byte and NULs to the field's end.
  const Case cases[] = {
      {26, "weightPounds", "220", 35, "\x78"},
      {24, "position", "pg", 33, "\x04"},
      {1, "firstName", "Ren\u00e9", 92, std::string("Ren\x82") + std::string(16, '\0')},
  };
  std::string expected = roster.original();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const json shown = RowValue(RosterOf(serve)["records"][2], c.item);
    const httplib::Result answer = Edit(serve, EditBody(3, c.name, c.value, shown));
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200) << answer->body;
    expected.replace(2 * kRecordSize + c.offset, c.bytes.size(), c.bytes);
    EXPECT_TRUE(SameBytes(roster.Bytes(), expected));
    // The answer is the row as the file now holds it.
    const json row = json::parse(answer->body)["records"][0];
    EXPECT_EQ(row, RosterOf(serve)["records"][2]);
  }
  const json row = RosterOf(serve)["records"][2];
  EXPECT_EQ(RowValue(row, 26), 220);
  EXPECT_EQ(RowValue(row, 24), 4);
  EXPECT_EQ(RowValue(row, 1), "Ren\u00e9");
  // The backup is the file as it was before the first change.
  EXPECT_EQ(support::StateOf(roster.path() + ".bak").bytes, roster.original());
}

// A symbolic link at the backup's name is replaced by the backup, and the
// file it leads to is left alone.
TEST(ServeEdit, ReplacesALinkAtTheBackupsNameInsteadOfFollowingIt) {
  TempRoster roster;
  const std::string victim = roster.directory() + "/victim.txt";
  {
    std::ofstream file(victim);
    file << "another file\n";
  }
  ASSERT_EQ(symlink("victim.txt", (roster.path() + ".bak").c_str()), 0);
  ServeProcess serve(roster.directory());
  const int weight = roster.ByteAt(WeightAt(3)) + 100;
  const httplib::Result answer = Edit(serve, EditBody(3, "weightPounds", "200", weight));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200) << answer->body;
  EXPECT_EQ(support::StateOf(victim).bytes, "another file\n");
  struct stat backup;
  ASSERT_EQ(lstat((roster.path() + ".bak").c_str(), &backup), 0);
  EXPECT_TRUE(S_ISREG(backup.st_mode));
  EXPECT_EQ(support::StateOf(roster.path() + ".bak").bytes, roster.original());
  EXPECT_EQ(roster.ByteAt(WeightAt(3)), 100);
}

// A copy for the backup that a kill left under its hidden name goes when the
// next serve makes its backup.
TEST(ServeEdit, RemovesABackupCopyThatAKillLeftBehind) {
  TempRoster roster;
  const std::string leftover = roster.directory() + "/.rosters.dat.bak.Ab12Cd";
  std::ofstream(leftover) << "a copy cut short";
  ServeProcess serve(roster.directory());
  const int weight = roster.ByteAt(WeightAt(3)) + 100;
  const httplib::Result answer = Edit(serve, EditBody(3, "weightPounds", "200", weight));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200) << answer->body;
  EXPECT_FALSE(std::filesystem::exists(leftover));
  EXPECT_EQ(support::StateOf(roster.path() + ".bak").bytes, roster.original());
}

// Item 9 (attempted field goals) at offset 0, item 10 (made) at 2, both
// words, low byte first.
std::string WithFieldGoals(std::string bytes, int record, int attempted, int made) {
  const char fields[] = {static_cast<char>(attempted & 0xFF), static_cast<char>(attempted >> 8),
                         static_cast<char>(made & 0xFF), static_cast<char>(made >> 8)};
  support::Put(bytes, static_cast<std::size_t>(record - 1) * kRecordSize,
               std::string_view(fields, sizeof fields));
  return bytes;
}

// The bytes with record's weight byte set to pounds.
std::string WithWeight(std::string bytes, int record, int pounds) {
  support::Put(bytes, static_cast<std::size_t>(WeightAt(record)),
               std::string(1, static_cast<char>(pounds - 100)));
  return bytes;
}

json Change(int record, const char* item, const std::string& value, const json& expected) {
  return {{"record", record}, {"item", item}, {"value", value}, {"expected", expected}};
}

TEST(ServeEdit, ChecksABlockWholeWithLimitsThatNameAnotherItem) {
  TempRoster roster;
  roster.Rewrite(WithFieldGoals(roster.original(), 2, 100, 40));
  ServeProcess serve(roster.directory());

  // Made above attempted is refused with the limit named, and so is the
  // whole block it came in: record 4's weight stays as it was.
  const int weight4 = roster.ByteAt(WeightAt(4)) + 100;
  json block = {
      {"changes", {Change(4, "weightPounds", "200", weight4), Change(2, "fgMade", "101", 40)}}};
  httplib::Result answer = Edit(serve, block.dump());
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 400);
  const json refused = json::parse(answer->body);
  EXPECT_EQ(refused["error"], "record 2, fgMade: 101 is above 100 (fgAttempted)");
  EXPECT_EQ(refused["errors"].size(), 1u);
  EXPECT_TRUE(SameBytes(roster.Bytes(), roster.original()));

  // A value above what the field holds, and one that is no number at all:
  // every refusal is listed.
  block = {{"changes",
            {Change(4, "weightPounds", "400", weight4), Change(2, "gamesPlayed", "x", nullptr)}}};
  block["changes"][1]["expected"] = RowValue(RosterOf(serve)["records"][1], 7);
  answer = Edit(serve, block.dump());
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 400);
  EXPECT_EQ(json::parse(answer->body)["errors"],
            json({"record 4, weightPounds: 400 is above 355",
                  "record 2, gamesPlayed: \"x\" is not a whole number"}));
  EXPECT_TRUE(SameBytes(roster.Bytes(), roster.original()));

  // Raising attempted in the same block lets made follow it.
  block = {{"changes",
            {Change(2, "fgAttempted", "150", 100), Change(2, "fgMade", "120", 40),
             Change(4, "weightPounds", "200", weight4)}}};
  answer = Edit(serve, block.dump());
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->status, 200) << answer->body;
  EXPECT_TRUE(SameBytes(roster.Bytes(),
                        WithWeight(WithFieldGoals(roster.original(), 2, 150, 120), 4, 200)));
  EXPECT_EQ(json::parse(answer->body)["records"].size(), 2u);
}

TEST(ServeEdit, RefusesAValueChangedOnDiskMeanwhile) {
  TempRoster roster;
  ServeProcess serve(roster.directory());
  const int shown = roster.ByteAt(WeightAt(3)) + 100;
  // Another program (the editor beside serve) writes the weight in place.
  roster.Open().WriteWithin(WeightAt(3), std::string(1, static_cast<char>(130)));
  const std::string onDisk = roster.Bytes();

  const httplib::Result answer = Edit(serve, EditBody(3, "weightPounds", "200", shown));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 409);
  const json conflict = json::parse(answer->body);
  EXPECT_EQ(conflict["error"], "record 3, weightPounds: changed on disk meanwhile (now 230)");
  EXPECT_EQ(RowValue(conflict["records"][0], 26), 230);
  EXPECT_TRUE(SameBytes(roster.Bytes(), onDisk));

  // Sent again with what the file now shows, it goes through.
  const httplib::Result again = Edit(serve, EditBody(3, "weightPounds", "200", 230));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 200);
  EXPECT_EQ(roster.ByteAt(WeightAt(3)), 100);
}

// A write that fails in the middle of a batch: the records already written
// are put back from their old bytes, and the answer says whether that
// worked (the file holds none of the batch) or not.
TEST(ServeEdit, AFailedWriteLeavesNoneOfTheBatchOrSaysSo) {
  struct Case {
    const char* failure;
    bool restored;
    const char* error;
  };
  const Case cases[] = {
      {"pwrite-eio-second", true,
       "rosters.dat: the change could not be written; nothing is changed"},
      {"pwrite-eio-from-second", false,
       "rosters.dat: the change could not be written whole; load the page again to see what the "
       "file holds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure);
    TempRoster roster;
    ServeProcess serve(roster.directory(), {"--no-backup"},
                       support::FailureShimEnvironment(c.failure));
    const json rows = RosterOf(serve)["records"];
    // Three records, one field each: the second write fails.
    const json block = {{"changes",
                         {Change(2, "weightPounds", "201", RowValue(rows[1], 26)),
                          Change(5, "weightPounds", "202", RowValue(rows[4], 26)),
                          Change(9, "weightPounds", "203", RowValue(rows[8], 26))}}};
    const httplib::Result answer = Edit(serve, block.dump());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 500);
    EXPECT_EQ(json::parse(answer->body)["error"], c.error);
    const std::string bytes = roster.Bytes();
    if (c.restored) {
      EXPECT_TRUE(SameBytes(bytes, roster.original()));
    } else {
      // Record 2 was written and could not be put back; 5 and 9 never were.
      EXPECT_TRUE(SameBytes(bytes, WithWeight(roster.original(), 2, 201)));
    }
    // The page shows what the file holds.
    EXPECT_EQ(RowValue(RosterOf(serve)["records"][1], 26),
              c.restored ? RowValue(rows[1], 26) : json(201));
  }
}

TEST(ServeChanges, ListsWhatDiffPrintsAgainstTheFileAtStart) {
  TempRoster roster;
  ServeProcess serve(roster.directory(), {"--no-backup"});
  const json rows = RosterOf(serve)["records"];
  json block = {{"changes",
                 {Change(3, "weightPounds", "221", RowValue(rows[2], 26)),
                  Change(7, "lastName", "Ol\u00e9", RowValue(rows[6], 2))}}};
  ASSERT_EQ(Edit(serve, block.dump())->status, 200);
  // Changed and changed back: no line.
  block = {{"changes", {Change(5, "stamina", "1", RowValue(rows[4], 31))}}};
  ASSERT_EQ(Edit(serve, block.dump())->status, 200);
  block = {{"changes", {Change(5, "stamina", RowValue(rows[4], 31).dump(), 1)}}};
  ASSERT_EQ(Edit(serve, block.dump())->status, 200);

  const httplib::Result answer = ClientOf(serve).Get("/api/changes", PageHeaders(serve));
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->status, 200);
  const json lines = json::parse(answer->body)["lines"];
  ASSERT_EQ(lines.size(), 2u) << answer->body;
  EXPECT_EQ(lines[0], "record 3 weightPounds: " + RowValue(rows[2], 26).dump() + " -> 221");

  // The same lines as the diff command prints for a copy of the file at start.
  TempRoster start(roster.original());
  const support::CliResult diff =
      support::RunCliProgram(roster.directory(), {"diff", start.path(), "rosters.dat"});
  std::string joined;
  for (const json& line : lines) {
    joined += line.get<std::string>() + "\n";
  }
  EXPECT_EQ(joined, diff.out);
}

// serve started while import replaces the file waits for it, then serves
// the new file and holds its lock: set is refused beside it, and an edit
// that expects the old value is refused as changed meanwhile.
TEST(ServeFile, StartedDuringAnImportServesTheNewFile) {
  TempRoster roster;
  const std::string release = roster.directory() + "/release";
  support::CliResult imported;
  std::thread import([&] {
    imported = support::RunCliProgram(
        roster.directory(), {"import", "-"}, "record,weightPounds\n3,180\n",
        {std::string("LD_PRELOAD=") + support::FailureShimPath(), "HALVORSQUINT_FAIL=hold-at-fsync",
         "HALVORSQUINT_HOLD=" + release, "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"});
  });
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
  while (!std::filesystem::exists(release + ".held") && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(std::filesystem::exists(release + ".held"));
  const int before = roster.ByteAt(WeightAt(3)) + 100;
  std::unique_ptr<ServeProcess> serve;
  std::thread starting([&] { serve = std::make_unique<ServeProcess>(roster.directory()); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::ofstream{release};
  import.join();
  starting.join();
  ASSERT_EQ(imported.exitStatus, 0) << imported.err;
  ASSERT_TRUE(serve);
  EXPECT_EQ(RowValue(RosterOf(*serve)["records"][2], 26), 180);
  const support::CliResult set =
      support::RunCliProgram(roster.directory(), {"set", "3", "weightPounds=190"});
  EXPECT_EQ(set.exitStatus, 2) << set.err;
  const httplib::Result stale = Edit(*serve, EditBody(3, "weightPounds", "200", before));
  ASSERT_TRUE(stale);
  EXPECT_EQ(stale->status, 409) << stale->body;
  EXPECT_EQ(roster.ByteAt(WeightAt(3)), 80);
}

TEST(ServePoll, NoticesWhatAnotherProgramWrites) {
  TempRoster roster;
  ServeProcess serve(roster.directory());
  const std::int64_t version = RosterOf(serve)["version"];
  httplib::Client client = ClientOf(serve);
  const std::string poll = "/api/poll?version=" + std::to_string(version);

  httplib::Result answer = client.Get(poll.c_str(), PageHeaders(serve));
  ASSERT_TRUE(answer);
  EXPECT_EQ(json::parse(answer->body), json::parse(R"({"version":)" + std::to_string(version) +
                                                   R"(,"records":[],"reload":false})"));

  // The editor, beside serve, sets record 5's weight (item 26) to 190.
  const support::PipeRun editor = support::RunOnPipes(roster.directory(), "\n5\n26\n190\n0\n0\n");
  ASSERT_TRUE(editor.finished);
  ASSERT_EQ(roster.ByteAt(WeightAt(5)), 90);
  answer = client.Get(poll.c_str(), PageHeaders(serve));
  ASSERT_TRUE(answer);
  json seen = json::parse(answer->body);
  EXPECT_GT(seen["version"], version);
  ASSERT_EQ(seen["records"].size(), 1u);
  EXPECT_EQ(seen["records"][0][0], 5);
  EXPECT_EQ(RowValue(seen["records"][0], 26), 190);
  EXPECT_EQ(seen["reload"], false);

  // A record more: the page loads the whole roster again.
  {
    std::ofstream grow(roster.path(), std::ios::binary | std::ios::app);
    grow << std::string(kRecordSize, '\0');
  }
  answer = client.Get(("/api/poll?version=" + seen["version"].dump()).c_str(), PageHeaders(serve));
  ASSERT_TRUE(answer);
  EXPECT_EQ(json::parse(answer->body)["reload"], true);
  EXPECT_EQ(RosterOf(serve)["records"].size(), 21u);
}

TEST(ServeExport, DownloadsTheExportsBytes) {
  TempRoster roster;
  ServeProcess serve(roster.directory());
  for (const char* format : {"csv", "json"}) {
    SCOPED_TRACE(format);
    const httplib::Result answer = ClientOf(serve).Get(
        (std::string("/api/export?format=") + format).c_str(), PageHeaders(serve));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->get_header_value("Content-Disposition"),
              std::string("attachment; filename=\"rosters.") + format + "\"");
    const support::CliResult exported =
        support::RunCliProgram(roster.directory(), {"export", "--format", format});
    EXPECT_EQ(answer->body, exported.out);
  }
}

TEST(ServeFile, KeepsSetOutRefusesASecondServerOnItsPortAndEndsOnCtrlC) {
  TempRoster roster;
  auto serve = std::make_unique<ServeProcess>(roster.directory());
  const support::CliResult set =
      support::RunCliProgram(roster.directory(), {"set", "3", "weightPounds=200"});
  EXPECT_EQ(set.exitStatus, 2);
  EXPECT_EQ(set.err, "rosters.dat: serve (port " + std::to_string(serve->port()) +
                         ") is editing it; nothing is changed, stop it or use the page\n");
  EXPECT_TRUE(SameBytes(roster.Bytes(), roster.original()));

  // What keeps a second serve from starting: one line and status 2.
  struct Refusal {
    std::vector<std::string> arguments;
    int status;
  };
  // The port's case serves another file, which serve's lock does not stop.
  TempRoster other;
  const Refusal refusals[] = {
      {{"serve", "--no-browser", "-f", other.path(), "--port", std::to_string(serve->port())}, 2},
      {{"serve", "--no-browser", "-f", "missing.dat"}, 2},
      {{"serve", "--no-browser", "--port", "0"}, 2},
      {{"serve", "--no-browser", "--port", "http"}, 2},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.arguments.back());
    const support::CliResult run = support::RunCliProgram(roster.directory(), refusal.arguments);
    EXPECT_EQ(run.exitStatus, refusal.status);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }

  serve->Signal(SIGINT);
  ASSERT_TRUE(serve->WaitForExit());
  EXPECT_EQ(serve->exitStatus(), 0);
  serve.reset();
  EXPECT_EQ(support::RunCliProgram(roster.directory(), {"set", "3", "weightPounds=200"}).exitStatus,
            0);
}

// Two serves of one file would copy each other's edits into the backup and
// write over them: the second is refused with the first one's address, and
// once the first has ended, a serve starts again.
TEST(ServeFile, RefusesASecondServeOfTheFileWithTheFirstsAddress) {
  TempRoster roster;
  auto serve = std::make_unique<ServeProcess>(roster.directory());
  const std::string address = "http://127.0.0.1:" + std::to_string(serve->port());
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"serve", "--no-browser"},
        std::vector<std::string>{"serve", "--no-browser", "-f", roster.path(), "--no-backup"}}) {
    SCOPED_TRACE(arguments.size());
    const support::CliResult second = support::RunCliProgram(roster.directory(), arguments);
    EXPECT_TRUE(second.finished);
    EXPECT_EQ(second.exitStatus, 2);  // a lock held: the work cannot be done
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(second.err.find('\n'), second.err.size() - 1) << second.err;
    EXPECT_NE(second.err.find("is served already at " + address + ";"), std::string::npos)
        << second.err;
    EXPECT_EQ(second.err.find(serve->token()), std::string::npos);
  }
  // A read-only serve changes nothing and may run beside it.
  ServeProcess reader(roster.directory(), {"--read-only"});
  EXPECT_NE(reader.port(), serve->port());

  serve->Signal(SIGINT);
  ASSERT_TRUE(serve->WaitForExit());
  serve.reset();
  EXPECT_FALSE(support::StateOf(roster.path() + ".serve").exists);
  ServeProcess again(roster.directory());
  EXPECT_GT(again.port(), 0);
}

// A stream of edits, one at a time, and SIGKILL while one is on its way:
// every edit answered as saved is in the file, the one on its way is in or
// out whole, and no other byte has changed.
TEST(ServeKill, LosesNothingReportedAsSaved) {
  std::mt19937 random(21);
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    TempRoster roster;
    auto serve =
        std::make_unique<ServeProcess>(roster.directory(), std::vector<std::string>{"--no-backup"});
    std::vector<int> saved(21, -1);  // per record: the weight last answered as saved
    std::vector<int> shown(21);
    for (int record = 1; record <= 20; ++record) {
      shown[static_cast<std::size_t>(record)] = roster.ByteAt(WeightAt(record)) + 100;
    }
    const int killAfter = 10 + static_cast<int>(random() % 40);
    int pendingRecord = 0;
    int pendingWeight = 0;
    for (int edit = 0;; ++edit) {
      const int record = 1 + edit % 20;
      const int weight = 100 + static_cast<int>(random() % 256);
      const std::string body = EditBody(record, "weightPounds", std::to_string(weight),
                                        shown[static_cast<std::size_t>(record)]);
      if (edit == killAfter) {
        pendingRecord = record;
        pendingWeight = weight;
        std::thread sender([&] { Edit(*serve, body); });
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        serve->Signal(SIGKILL);
        sender.join();
        break;
      }
      const httplib::Result answer = Edit(*serve, body);
      ASSERT_TRUE(answer);
      ASSERT_EQ(answer->status, 200) << answer->body;
      saved[static_cast<std::size_t>(record)] = weight;
      shown[static_cast<std::size_t>(record)] = weight;
    }
    ASSERT_TRUE(serve->WaitForExit());
    const std::string bytes = roster.Bytes();
    std::string expected = roster.original();
    for (int record = 1; record <= 20; ++record) {
      const int weight = saved[static_cast<std::size_t>(record)];
      if (weight >= 0) {
        expected = WithWeight(expected, record, weight);
      }
    }
    const std::string withPending = WithWeight(expected, pendingRecord, pendingWeight);
    EXPECT_TRUE(SameBytes(bytes, bytes == withPending ? withPending : expected));
  }
}

httplib::Result ChangeRecords(const ServeProcess& serve, const json& body) {
  return ClientOf(serve).Post("/api/records", PageHeaders(serve), body.dump(), "application/json");
}

std::string RecordOf(const std::string& bytes, int number) {
  return bytes.substr(static_cast<std::size_t>(number - 1) * kRecordSize, kRecordSize);
}

// The page's row menu: a copy at the end, a removal, a move, each a new
// version of the file with its backup, which the page then shows.
TEST(ServeRecords, CopiesRemovesAndMovesRecordsAsNewVersions) {
  TempRoster roster(20);
  const std::string original = roster.original();
  ServeProcess serve(roster.directory());

  httplib::Result answer = ChangeRecords(serve, {{"op", "copy"}, {"record", 2}});
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->status, 200) << answer->body;
  EXPECT_TRUE(SameBytes(roster.Bytes(), original + RecordOf(original, 2)));
  EXPECT_TRUE(SameBytes(support::StateOf(roster.path() + ".bak").bytes, original));
  EXPECT_EQ(RosterOf(serve)["records"].size(), 21u);

  answer = ChangeRecords(serve, {{"op", "move"}, {"record", 1}, {"to", 21}});
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->status, 200) << answer->body;
  EXPECT_EQ(json::parse(answer->body)["moved"],
            json::parse(R"([{"records":[1,1],"movedTo":[21,21]},)"
                        R"({"records":[2,21],"movedTo":[1,20]}])"));
  EXPECT_TRUE(SameBytes(roster.Bytes(), original.substr(kRecordSize) + RecordOf(original, 2) +
                                            RecordOf(original, 1)));
  // The changes panel tells the moves, one line a run.
  answer = ClientOf(serve).Get("/api/changes", PageHeaders(serve));
  ASSERT_TRUE(answer);
  EXPECT_EQ(json::parse(answer->body)["lines"],
            json::parse(R"(["records 2-20 moved to 1-19", "record 1 moved to 21",)"
                        R"( "record 20 only in the file now"])"));

  answer = ChangeRecords(serve, {{"op", "remove"}, {"record", 21}});
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->status, 200) << answer->body;
  EXPECT_TRUE(SameBytes(roster.Bytes(), original.substr(kRecordSize) + RecordOf(original, 2)));
  // Edits go on in the new version.
  answer =
      Edit(serve, EditBody(1, "weightPounds", "201", RowValue(RosterOf(serve)["records"][0], 26)));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200) << answer->body;
  EXPECT_EQ(roster.ByteAt(WeightAt(1)), 101);
}

TEST(ServeRecords, RefusesWhileAnEditorHasTheFileOpenAndWhatTheNumbersDoNotAllow) {
  TempRoster roster(14);
  ServeProcess serve(roster.directory());
  struct Case {
    json body;
    int status;
    const char* error;
  };
  const Case cases[] = {
      {{{"op", "remove"}, {"record", 3}},
       400,
       "removing 1 would leave 13 records, fewer than the 14 the editor lists"},
      {{{"op", "copy"}, {"record", 15}}, 400, "no record 15, the file holds 14 records"},
      {{{"op", "move"}, {"record", 1}}, 400, "a move needs \"to\", a record number"},
      {{{"op", "swap"}, {"record", 1}}, 400, "op is not copy, remove or move"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.dump());
    const httplib::Result answer = ChangeRecords(serve, c.body);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.status);
    EXPECT_EQ(json::parse(answer->body)["error"], c.error);
  }
  {
    // The editor holds the shared lock as it runs.
    std::string error;
    const std::optional<store::RosterFile> editor =
        store::OpenRosterFileInPlace(roster.path(), &error);
    ASSERT_TRUE(editor) << error;
    const httplib::Result answer = ChangeRecords(serve, {{"op", "copy"}, {"record", 1}});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 409);
    EXPECT_NE(json::parse(answer->body)["error"].get<std::string>().find(
                  "another program (the editor?) has it open"),
              std::string::npos);
  }
  EXPECT_TRUE(SameBytes(roster.Bytes(), roster.original()));
  EXPECT_FALSE(support::StateOf(roster.path() + ".bak").exists);
  // Once the editor has ended, the same request goes through.
  const httplib::Result answer = ChangeRecords(serve, {{"op", "copy"}, {"record", 1}});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(roster.Bytes().size(), 15u * kRecordSize);
}

TEST(ServeRecords, AddsCheckedNewPlayersOrARostersRecords) {
  TempRoster roster(14);
  const std::string original = roster.original();
  ServeProcess serve(roster.directory());
  const auto add = [&](const json& body) {
    return ClientOf(serve).Post("/api/add", PageHeaders(serve), body.dump(), "application/json");
  };
  httplib::Result answer = add({{"name", "new.csv"}, {"text", "lastName,stamina\nBee,300\n"}});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 400);
  EXPECT_EQ(json::parse(answer->body)["errors"],
            json::array({"new.csv:2: record 15, stamina: 300 is above 255"}));
  answer = add({{"name", "x.dat"}, {"hex", "00ff"}});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 400);
  EXPECT_TRUE(SameBytes(roster.Bytes(), original));

  answer = add({{"name", "new.json"}, {"text", R"([{"lastName":"Bee"},{"stamina":9}])"}});
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->status, 200) << answer->body;
  EXPECT_EQ(json::parse(answer->body)["added"], json::array({15, 16}));
  std::string blank(kRecordSize, '\0');
  std::string bee = blank;
  bee.replace(72, 3, "Bee");  // lastName, item 2
  std::string nine = blank;
  nine[45] = 9;  // stamina, item 34
  EXPECT_TRUE(SameBytes(roster.Bytes(), original + bee + nine));
  EXPECT_TRUE(SameBytes(support::StateOf(roster.path() + ".bak").bytes, original));

  std::string hex;
  for (const unsigned char byte : RecordOf(original, 3)) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", byte);
    hex += digits;
  }
  answer = add({{"name", "other.dat"}, {"hex", hex}});
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->status, 200) << answer->body;
  EXPECT_TRUE(SameBytes(roster.Bytes(), original + bee + nine + RecordOf(original, 3)));
}

}  // namespace

namespace {

struct OpenedServe {
  std::string said;  // "running" when serve ran on after the opener
  std::string out;
  std::string err;
};

// serve without --no-browser in directory, with opener (a shell script's
// body) as xdg-open and the directory as the user's runtime folder; ended
// once it has printed its address and the opener has had its time.
OpenedServe RunWithOpener(const std::string& directory, const std::string& opener) {
  const std::string bin = directory + "/bin";
  mkdir(bin.c_str(), 0755);
  {
    std::ofstream file(bin + "/xdg-open");
    file << "#!/bin/sh\n" << opener;
  }
  chmod((bin + "/xdg-open").c_str(), 0755);
  const std::string script =
      "cd '" + directory + "' || exit 1; XDG_RUNTIME_DIR='" + directory + "' PATH='" + bin +
      "':\"$PATH\" " + support::RosterProgramPath() +
      " serve >out.txt 2>err.txt & pid=$!; for i in $(seq 100); do [ -s err.txt ] || "
      "[ -s opened.txt ] && break; sleep 0.1; done; sleep 0.3; kill -0 $pid && echo running; "
      "kill -TERM $pid; wait $pid";
  OpenedServe run;
  std::FILE* shell = popen(script.c_str(), "r");
  if (shell == nullptr) {
    return run;
  }
  char chunk[256];
  while (std::fgets(chunk, sizeof chunk, shell) != nullptr) {
    run.said += chunk;
  }
  if (pclose(shell) != 0) {
    run.said += "(the shell failed)";
  }
  run.out = support::StateOf(directory + "/out.txt").bytes;
  run.err = support::StateOf(directory + "/err.txt").bytes;
  return run;
}

}  // namespace

// The browser is opened on a file only the user can read, which leads it
// to the address: the token is in no program's arguments.
TEST(ServeBrowser, OpensAPrivateFileThatLeadsToTheAddress) {
  TempRoster roster;
  const std::string directory = roster.directory();
  const OpenedServe run = RunWithOpener(
      directory,
      "stat -c %a \"$1\" >mode.txt; cat \"$1\" >page.txt; echo \"$1\" >opened.txt; exit 0\n");
  EXPECT_EQ(run.said, "running\n");
  EXPECT_EQ(run.err, "");
  const std::size_t at = run.out.find(" at ");
  ASSERT_NE(at, std::string::npos) << run.out;
  const std::string url = run.out.substr(at + 4, run.out.find('\n') - at - 4);
  const std::string token = url.substr(url.find("#token=") + 7);
  ASSERT_EQ(token.size(), 32u) << url;

  std::string opened = support::StateOf(directory + "/opened.txt").bytes;
  ASSERT_FALSE(opened.empty());
  opened.pop_back();
  EXPECT_EQ(opened.find(token), std::string::npos) << opened;
  EXPECT_TRUE(opened.starts_with(directory + "/")) << opened;
  EXPECT_TRUE(opened.ends_with(".html")) << opened;
  EXPECT_EQ(support::StateOf(directory + "/mode.txt").bytes, "600\n");
  EXPECT_NE(support::StateOf(directory + "/page.txt").bytes.find("content=\"0;url=" + url + "\""),
            std::string::npos);
  // Gone once serve has ended.
  EXPECT_FALSE(support::StateOf(opened).exists);
}

// Without --no-browser on a machine with no browser: xdg-open's own lines
// are held back; the user gets one line, and the server runs on.
TEST(ServeBrowser, HoldsBackAFailedOpenersOutputAndRunsOn) {
  TempRoster roster;
  const OpenedServe run = RunWithOpener(
      roster.directory(),
      "echo \"xdg-open: no method available for opening '$1'\" >&2\necho \"$1\"\nexit 3\n");
  EXPECT_EQ(run.said, "running\n");
  EXPECT_EQ(run.err, "halvorsquint-roster: no browser could be started; open the address above\n");
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
}

namespace {

httplib::Result Post(const ServeProcess& serve, const char* path, const json& body) {
  return ClientOf(serve).Post(path, PageHeaders(serve), body.dump(), "application/json");
}

json PostedJson(const ServeProcess& serve, const char* path, const json& body) {
  const httplib::Result answer = Post(serve, path, body);
  if (!answer || answer->status != 200) {
    ADD_FAILURE() << path << ": " << (answer ? answer->body : "no answer");
    return json();
  }
  return json::parse(answer->body);
}

// Point guards (item 24 holds 4) by weight (item 26), heaviest first, ties by record.
const json kHeavyGuards = {
    {"sort", {{{"item", "weightPounds"}, {"dir", "desc"}}}},
    {"filter", {{"position", {{"filterType", "text"}, {"type", "equals"}, {"filter", "pg"}}}}}};

// The rows of kHeavyGuards as the test finds them in every row.
std::vector<json> HeavyGuardsOf(const json& rows) {
  std::vector<json> guards;
  for (const json& row : rows) {
    if (RowValue(row, 24) == 4) {
      guards.push_back(row);
    }
  }
  std::stable_sort(guards.begin(), guards.end(), [](const json& a, const json& b) {
    return RowValue(a, 26).get<int>() > RowValue(b, 26).get<int>();
  });
  return guards;
}

TEST(ServeRows, GivesTheRowsOfASortedFilteredViewAndTheMeta) {
  TempRoster roster(300);
  ServeProcess serve(roster.directory());
  const json all = RosterOf(serve)["records"];
  const std::vector<json> guards = HeavyGuardsOf(all);
  ASSERT_GT(guards.size(), 12u);

  const httplib::Result metaAnswer = ClientOf(serve).Get("/api/meta", PageHeaders(serve));
  ASSERT_TRUE(metaAnswer);
  const json meta = json::parse(metaAnswer->body);
  EXPECT_EQ(meta["file"], "rosters.dat");
  EXPECT_EQ(meta["count"], 300);
  EXPECT_EQ(meta["readOnly"], false);
  EXPECT_EQ(meta["items"].size(), 47u);
  EXPECT_EQ(meta["derived"].size(), 9u);
  EXPECT_FALSE(meta.contains("records"));

  const json page =
      PostedJson(serve, "/api/rows", {{"view", kHeavyGuards}, {"start", 5}, {"end", 12}});
  EXPECT_EQ(page["count"], 300);
  EXPECT_EQ(page["total"], guards.size());
  ASSERT_EQ(page["rows"].size(), 7u);
  for (std::size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(page["rows"][i], guards[5 + i]) << i;
  }
  // Past the view's end: what there is.
  const json end = PostedJson(
      serve, "/api/rows",
      {{"view", kHeavyGuards}, {"start", guards.size() - 2}, {"end", guards.size() + 50}});
  EXPECT_EQ(end["rows"].size(), 2u);

  // The rows come from the file: what another program wrote in place shows at once.
  const int record = guards[5][0];
  ASSERT_TRUE(roster.Open().WriteWithin(WeightAt(record), "\xff"));  // 355 pounds
  const json again =
      PostedJson(serve, "/api/rows", {{"view", kHeavyGuards}, {"start", 0}, {"end", 1}});
  EXPECT_EQ(again["rows"][0][0], record);
  EXPECT_EQ(RowValue(again["rows"][0], 26), 355);

  struct Refusal {
    json body;
    int status;
    const char* error;
  };
  const Refusal kRefusals[] = {
      {{{"view", {{"sort", {{{"item", "height"}}}}}}, {"start", 0}, {"end", 1}},
       400,
       "the view names an unknown item \"height\""},
      {{{"view", json::object()}, {"start", 5}, {"end", 1}},
       400,
       "start and end are not the positions of a run of rows"},
      {{{"view", json::object()}, {"start", 0}, {"end", 1001}}, 413, "at most 1000 rows at once"},
      {json::parse(R"({"view":{"filter":{"a":{"b":{"c":{"d":[]}}}}},"start":0,"end":1})"), 400,
       "the body is nested deeper than a view's filters"},
  };
  for (const Refusal& refusal : kRefusals) {
    SCOPED_TRACE(refusal.body.dump());
    const httplib::Result answer = Post(serve, "/api/rows", refusal.body);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, refusal.status);
    EXPECT_EQ(json::parse(answer->body)["error"], refusal.error);
  }
}

TEST(ServeStats, TellsCountLeastMostMeanAndWordsOfASelection) {
  TempRoster roster(300);
  ServeProcess serve(roster.directory());
  const std::vector<json> guards = HeavyGuardsOf(RosterOf(serve)["records"]);
  const json told = PostedJson(serve, "/api/stats",
                               {{"view", kHeavyGuards},
                                {"rows", {{"start", 2}, {"end", 10}}},
                                {"items", {"weightPounds", "position", "lastName"}}});
  EXPECT_EQ(told["rows"], 8);
  int lowest = 1000;
  int highest = 0;
  double sum = 0;
  for (std::size_t i = 2; i < 10; ++i) {
    const int weight = RowValue(guards[i], 26);
    lowest = std::min(lowest, weight);
    highest = std::max(highest, weight);
    sum += weight;
  }
  EXPECT_EQ(told["stats"][0], json({{"item", "weightPounds"},
                                    {"count", 8},
                                    {"min", lowest},
                                    {"max", highest},
                                    {"mean", sum / 8}}));
  EXPECT_EQ(told["stats"][1], json({{"item", "position"}, {"count", 8}, {"words", {{"PG", 8}}}}));
  EXPECT_EQ(told["stats"][2], json({{"item", "lastName"}, {"count", 8}}));
}

TEST(ServeDownload, StreamsTheExportOrWhatTheViewShows) {
  TempRoster roster(300);
  ServeProcess serve(roster.directory());
  const std::vector<json> guards = HeavyGuardsOf(RosterOf(serve)["records"]);
  for (const char* format : {"csv", "json"}) {
    SCOPED_TRACE(format);
    const httplib::Result whole = Post(serve, "/api/download", {{"format", format}, {"bom", true}});
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->get_header_value("Content-Disposition"),
              std::string("attachment; filename=\"rosters.") + format + "\"");
    const support::CliResult exported =
        support::RunCliProgram(roster.directory(), {"export", "--format", format, "--bom"});
    ASSERT_EQ(exported.exitStatus, 0) << exported.err;
    EXPECT_TRUE(SameBytes(whole->body, exported.out));
  }
  const json shown = {{"format", "csv"},
                      {"shown", true},
                      {"words", true},
                      {"view", kHeavyGuards},
                      {"rows", {{"start", 1}, {"end", 3}}},
                      {"items", {"lastName", "position", "avgPoints"}}};
  const httplib::Result csv = Post(serve, "/api/download", shown);
  ASSERT_TRUE(csv);
  const auto line = [](const json& row) {
    return std::to_string(row[0].get<int>()) + "," + row[2].get<std::string>() + ",PG," +
           row[1 + 47 + 1].dump() + "\r\n";
  };
  EXPECT_EQ(csv->body,
            "record,lastName,position,avgPoints\r\n" + line(guards[1]) + line(guards[2]));
  json asJson = shown;
  asJson["format"] = "json";
  asJson["words"] = false;
  const httplib::Result rows = Post(serve, "/api/download", asJson);
  ASSERT_TRUE(rows);
  const json parsed = json::parse(rows->body);
  ASSERT_EQ(parsed.size(), 2u);
  EXPECT_EQ(parsed[0], json({{"record", guards[1][0]},
                             {"lastName", guards[1][2]},
                             {"position", 4},
                             {"avgPoints", guards[1][49]}}));
}

json PolledFrom(const ServeProcess& serve, std::int64_t version) {
  const httplib::Result answer = ClientOf(serve).Get(
      ("/api/poll?version=" + std::to_string(version)).c_str(), PageHeaders(serve));
  return answer && answer->status == 200 ? json::parse(answer->body) : json();
}

// Polls as the page does, every 100 ms, until the page would load its rows
// again; the answer that said so.
json PollUntilReload(const ServeProcess& serve, std::int64_t version) {
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(2);
  json polled = PolledFrom(serve, version);
  while (polled.value("reload", false) == false && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    polled = PolledFrom(serve, version);
  }
  return polled;
}

int WeightShown(const ServeProcess& serve, int record) {
  const json rows = PostedJson(serve, "/api/rows",
                               {{"view", json::object()}, {"start", record - 1}, {"end", record}});
  return rows.is_null() ? -1 : RowValue(rows["rows"][0], 26).get<int>();
}

TEST(ServeReadOnly, TakesNoLockAndFollowsTheFileThePathNames) {
  TempRoster roster;
  ServeProcess serve(roster.directory(), {"--read-only"});
  std::int64_t version = PolledFrom(serve, 0)["version"];

  const support::CliResult set =
      support::RunCliProgram(roster.directory(), {"set", "3", "weightPounds=190"});
  ASSERT_EQ(set.exitStatus, 0) << set.err;
  json polled = PollUntilReload(serve, version);
  EXPECT_EQ(polled["reload"], true);
  EXPECT_EQ(WeightShown(serve, 3), 190);
  version = polled["version"];

  const support::CliResult imported =
      support::RunCliProgram(roster.directory(), {"import", "-"}, "record,weightPounds\n3,180\n");
  ASSERT_EQ(imported.exitStatus, 0) << imported.err;
  polled = PollUntilReload(serve, version);
  EXPECT_EQ(polled["reload"], true);
  EXPECT_EQ(WeightShown(serve, 3), 180);
  version = polled["version"];

  // The editor writes in place: a changed row, not a new file.
  const support::PipeRun editor = support::RunOnPipes(roster.directory(), "\n5\n26\n200\n0\n0\n");
  ASSERT_TRUE(editor.finished);
  ASSERT_EQ(roster.ByteAt(WeightAt(5)), 100);
  polled = PolledFrom(serve, version);
  EXPECT_EQ(polled["reload"], false);
  ASSERT_EQ(polled["records"].size(), 1u);
  EXPECT_EQ(RowValue(polled["records"][0], 26), 200);
}

// The most address space the process may take from now on.
bool LimitAddressSpace(pid_t pid, long bytes) {
  const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
  return prlimit(pid, RLIMIT_AS, &limit, nullptr) == 0;
}

// The address space the process takes now, in bytes (Linux's /proc).
long AddressSpace(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmSize:")) {
      return std::atol(line.c_str() + 7) * 1024;
    }
  }
  return -1;
}

TEST(ServeDownload, StreamsAnExportFarLargerThanTheMemoryServeMayTake) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
  const std::string hundredThousand = tools::MakeDemoRoster(tools::kDefaultDemoSeed, 100'000);
  TempRoster roster(hundredThousand + hundredThousand);
  ServeProcess serve(roster.directory(), {"--no-backup"});
  // The JSON export of 200,000 players is about 170 MB; serve may take 100
  // MB more than it holds, its threads' stacks within them.
  const long space = AddressSpace(serve.pid());
  ASSERT_GT(space, 0);
  ASSERT_TRUE(LimitAddressSpace(serve.pid(), space + 100L * 1024 * 1024));
  const support::CliResult exported =
      support::RunCliProgram(roster.directory(), {"export", "--format", "json"});
  ASSERT_EQ(exported.exitStatus, 0) << exported.err;
  ASSERT_GT(exported.out.size(), 150u * 1024 * 1024);
  httplib::Client client = ClientOf(serve);
  client.set_read_timeout(60);
  const httplib::Result answer =
      client.Post("/api/download", PageHeaders(serve), R"({"format":"json"})", "application/json");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_TRUE(SameBytes(answer->body, exported.out));
  EXPECT_EQ(PolledFrom(serve, 1)["reload"], false);  // and serve goes on
}

}  // namespace

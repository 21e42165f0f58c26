// What serve allows a connection, whoever sends on it: each request's head
// (the request line and the header lines) in at most kHeadLimit bytes and
// kHeadLinesLimit lines within kArrivalTime, then, once the request passed
// serve's checks, at most kBodyLimit bytes of body (kEditBodyLimit for an
// edit, which may paste a value into every record) and kAnswerTime for the
// body, the work and the answer. Every connection has a thread of its own,
// and the oldest one still waiting for its request is cut when too many are.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace serve {

using GuardClock = std::chrono::steady_clock;

constexpr std::size_t kHeadLimit = 8192;
constexpr int kHeadLinesLimit = 64;
constexpr std::size_t kBodyLimit = std::size_t{1} << 20;
constexpr std::size_t kEditBodyLimit = std::size_t{64} << 20;
// "the body is larger than 64 MiB": a refusal of a body past limit.
std::string BodyLimitRefusal(std::size_t limit);
// A browser sends a request at once; only a stalled or hostile sender takes
// longer than this.
constexpr GuardClock::duration kArrivalTime = std::chrono::seconds(5);
constexpr GuardClock::duration kAnswerTime = std::chrono::seconds(60);
// How long a connection may wait for its next request.
constexpr GuardClock::duration kIdleTime = std::chrono::seconds(2);
constexpr int kRequestsPerConnection = 100;
constexpr int kArrivingLimit = 256;

// The connections open at once, so that the oldest one still waiting for
// its request can be cut when too many are, and all of them as the server
// stops.
class ConnectionGuard {
 public:
  // A connection waiting for a request: its number.
  std::uint64_t Admit(socket_t socket);
  // The connection waits for a request again, or no longer.
  void SetArriving(std::uint64_t connection, bool arriving);
  // Call before the connection's socket is closed.
  void Leave(std::uint64_t connection);
  void CutAll();

 private:
  struct Entry {
    socket_t socket;
    bool arriving;
  };
  std::mutex lock_;
  std::map<std::uint64_t, Entry> open_;  // by number, so oldest first
  std::uint64_t next_ = 1;
  int arriving_ = 0;
};

// A connection's bytes as cpp-httplib reads and writes them, within the
// limits above. Its buffer lasts from one request to the next, so that a
// request sent behind another (pipelined) is read in its turn.
class GuardedStream final : public httplib::Stream {
 public:
  explicit GuardedStream(socket_t socket) : socket_(socket) {}

  // Waits up to kIdleTime for the next request; false when none comes.
  bool AwaitRequest();
  // A request begins: the limits of its head.
  void BeginRequest();
  // The request passed serve's checks: the limits of its body, at most
  // bodyLimit bytes, and of its answer.
  void BeginAnswer(std::size_t bodyLimit);
  // What went wrong, as the status and line of an answer; status 0 when
  // nothing did.
  int failedStatus() const { return failedStatus_; }
  // The connection ends once the answer is sent.
  void CloseAfterAnswer() { closing_ = true; }
  bool closing() const { return closing_; }
  const std::string& failure() const { return failure_; }

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* bytes, size_t size) override;
  ssize_t write(const char* bytes, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return socket_; }

 private:
  // Waits until the socket is ready within the time left; false when not.
  bool Wait(bool forWriting, GuardClock::time_point until) const;
  ssize_t Fail(int status, std::string line);

  socket_t socket_;
  std::vector<char> buffer_ = std::vector<char>(4096);
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  GuardClock::time_point deadline_ = GuardClock::now() + kArrivalTime;
  bool inHead_ = true;
  std::size_t budget_ = kHeadLimit;  // bytes the request may still send
  std::size_t bodyLimit_ = kBodyLimit;
  int lines_ = 0;
  int failedStatus_ = 0;
  std::string failure_;
  bool closing_ = false;
};

}  // namespace serve

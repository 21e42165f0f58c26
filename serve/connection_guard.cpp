#include "serve/connection_guard.h"

#include <algorithm>
#include <cstring>

namespace serve {
namespace {

// The time from now until until, as whole seconds and microseconds.
bool TimeLeft(GuardClock::time_point until, time_t* seconds, time_t* microseconds) {
  const auto left =
      std::chrono::duration_cast<std::chrono::microseconds>(until - GuardClock::now()).count();
  if (left <= 0) {
    return false;
  }
  *seconds = static_cast<time_t>(left / 1000000);
  *microseconds = static_cast<time_t>(left % 1000000);
  return true;
}

}  // namespace

std::uint64_t ConnectionGuard::Admit(socket_t socket) {
  const std::lock_guard<std::mutex> hold(lock_);
  if (arriving_ >= kArrivingLimit) {
    const auto oldest = std::find_if(open_.begin(), open_.end(),
                                     [](const auto& entry) { return entry.second.arriving; });
    if (oldest != open_.end()) {
      // Its thread finds the connection ended, and leaves.
      httplib::detail::shutdown_socket(oldest->second.socket);
      oldest->second.arriving = false;
      --arriving_;
    }
  }
  ++arriving_;
  open_.emplace(next_, Entry{socket, true});
  return next_++;
}

void ConnectionGuard::SetArriving(std::uint64_t connection, bool arriving) {
  const std::lock_guard<std::mutex> hold(lock_);
  const auto entry = open_.find(connection);
  if (entry != open_.end() && entry->second.arriving != arriving) {
    entry->second.arriving = arriving;
    arriving_ += arriving ? 1 : -1;
  }
}

void ConnectionGuard::Leave(std::uint64_t connection) {
  const std::lock_guard<std::mutex> hold(lock_);
  const auto entry = open_.find(connection);
  if (entry != open_.end()) {
    arriving_ -= entry->second.arriving ? 1 : 0;
    open_.erase(entry);
  }
}

void ConnectionGuard::CutAll() {
  const std::lock_guard<std::mutex> hold(lock_);
  for (const auto& [number, entry] : open_) {
    httplib::detail::shutdown_socket(entry.socket);
  }
}

bool GuardedStream::AwaitRequest() {
  return start_ < end_ || Wait(false, GuardClock::now() + kIdleTime);
}

void GuardedStream::BeginRequest() {
  deadline_ = GuardClock::now() + kArrivalTime;
  inHead_ = true;
  budget_ = kHeadLimit;
  lines_ = 0;
}

void GuardedStream::BeginAnswer(std::size_t bodyLimit) {
  deadline_ = GuardClock::now() + kAnswerTime;
  inHead_ = false;
  budget_ = bodyLimit;
  bodyLimit_ = bodyLimit;
}

std::string BodyLimitRefusal(std::size_t limit) {
  return "the body is larger than " + std::to_string(limit >> 20) + " MiB";
}

bool GuardedStream::Wait(bool forWriting, GuardClock::time_point until) const {
  time_t seconds = 0;
  time_t microseconds = 0;
  if (!TimeLeft(std::min(until, deadline_), &seconds, &microseconds)) {
    return false;
  }
  return (forWriting ? httplib::detail::select_write(socket_, seconds, microseconds)
                     : httplib::detail::select_read(socket_, seconds, microseconds)) > 0;
}

bool GuardedStream::is_readable() const {
  return start_ < end_ || Wait(false, deadline_);
}

bool GuardedStream::is_writable() const {
  return Wait(true, deadline_);
}

ssize_t GuardedStream::Fail(int status, std::string line) {
  if (failedStatus_ == 0) {
    failedStatus_ = status;
    failure_ = std::move(line);
  }
  return -1;
}

ssize_t GuardedStream::read(char* bytes, size_t size) {
  if (failedStatus_ != 0) {
    return -1;
  }
  if (start_ == end_) {
    if (!Wait(false, deadline_)) {
      return Fail(408, "the request did not come whole in time");
    }
    const ssize_t got = httplib::detail::read_socket(socket_, buffer_.data(), buffer_.size(),
                                                     CPPHTTPLIB_RECV_FLAGS);
    if (got <= 0) {
      return -1;
    }
    start_ = 0;
    end_ = static_cast<std::size_t>(got);
  }
  if (budget_ == 0) {
    return inHead_ ? Fail(431, "the request's head is longer than " + std::to_string(kHeadLimit) +
                                   " bytes")
                   : Fail(413, BodyLimitRefusal(bodyLimit_));
  }
  const std::size_t count = std::min({size, end_ - start_, budget_});
  std::memcpy(bytes, buffer_.data() + start_, count);
  start_ += count;
  budget_ -= count;
  if (inHead_) {
    lines_ += static_cast<int>(std::count(bytes, bytes + count, '\n'));
    if (lines_ > kHeadLinesLimit + 1) {  // the request line as well
      return Fail(431,
                  "the request has more than " + std::to_string(kHeadLinesLimit) + " header lines");
    }
  }
  return static_cast<ssize_t>(count);
}

ssize_t GuardedStream::write(const char* bytes, size_t size) {
  if (!Wait(true, deadline_)) {
    return -1;
  }
  return httplib::detail::send_socket(socket_, bytes, size, CPPHTTPLIB_SEND_FLAGS);
}

void GuardedStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  httplib::detail::get_remote_ip_and_port(socket_, ip, port);
}

void GuardedStream::get_local_ip_and_port(std::string& ip, int& port) const {
  httplib::detail::get_local_ip_and_port(socket_, ip, port);
}

}  // namespace serve

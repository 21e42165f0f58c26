// serve: the whole roster in the browser, on 127.0.0.1 only, for as long as
// the program runs.
//
// What the page (web/) and this server agree on, besides what ServedRoster
// answers: the page is "/" and its own files beside it, nothing else of the
// disk. The printed address, http://127.0.0.1:PORT/#token=TOKEN, carries
// the run's token (32 lowercase hex digits) after the "#", which the browser
// never sends: the page's code takes it from there into memory and sends it
// in the header X-Halvorsquint-Token with every request to /api/. No cookie
// holds it, since a browser gives a cookie of 127.0.0.1 to every port. The
// browser is opened on a file only the user can read that sends it on to
// the address, so no program's arguments hold the token. A Host header other
// than 127.0.0.1:PORT, or an Origin of another page, is answered 403, and so
// is a request to /api/ without the token or one that the browser says
// (Sec-Fetch-Site) comes from another origin; a POST needs its own Origin
// (403) and a JSON body (415) of at most 1 MiB, 64 MiB for an edit (413),
// with its length (411).
// A head past the limits of connection_guard.h is 431. Every error is
// {"error":"one line"} and ends the connection; unknown paths are 404.
//
// The API, in JSON with values as the sheet shows them (ServedRoster; a
// view is told in serve/view.h):
//   GET /api/meta: {"file", "readOnly", "version", "count", "items": [{"number",
//     "name", "label", "kind", "group", "words", "lowest", "highest"}],
//     "derived": [{"name", "label"}], "compare": {"name", "available", and
//     "file" when serve --compare names one}}
//   POST /api/rows {"view", "start", "end"}: {"version", "count", "total",
//     "rows": [[record, 47 items, 9 derived statistics], ...]}, at most 1000
//   POST /api/stats {"view", "rows": {"start", "end"}, "items"}: {"rows",
//     "stats": [{"item", "count", "min", "max", "mean"} or "words" for codes]}
//   POST /api/download {"format", "bom", "shown", "view", "rows", "items",
//     "words"}: the export's bytes or the view's, streamed, as an attachment
//   GET /api/roster: what meta tells, without count and compare, and
//     "records", every row (until the page no longer asks for it)
//   POST /api/edit {"changes": [{"record", "item", "value", "expected"}]}:
//     200 {"version", "records"} once written and on the disk; 400 {"error",
//     "errors"} when the batch rule refuses; 409 {"error", "errors",
//     "records"} when a value is no longer the one expected; 403 read-only
//   GET /api/changes: {"lines"}, the diff's lines against the file at start
//   GET /api/poll?version=V: {"version", "records" changed since V, "reload"}
//   GET /api/export?format=csv|json: the export's bytes, streamed, as an attachment
//   POST /api/records {"op", "record", "to"}: {"version", "moved", "backup"},
//     a record copied to the end, removed or moved, as a new version
//   POST /api/add {"name", "text" | "hex"}: the same with "added", new
//     players from CSV or JSON rows, or a roster's records
//   POST /api/bulk, /api/replace: a change over a selection, or its count
//     with "preview" (bulk.h); POST /api/undo, /api/redo and GET
//     /api/history: the steps of the run (history.h); POST /api/compare:
//     what differs from the backup or --compare's roster (compare.h)
// Beyond what was first agreed: each item also has "rule" (what a batch
// takes, in words) and each text "longest"; a 409 lists "errors" as a 400
// does; a value may come as a JSON number, and an expected number as a
// string of its digits or a code as its word. An edit of more than 16384
// changes answers {"version", "records": [], "reload": true}, and a
// comparison tells "records": {"before", "now"}, the counts of both.

#include "serve/server.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "console/system_terminal.h"
#include "formats/text_form.h"
#include "serve/bulk.h"
#include "serve/compare.h"
#include "serve/connection_guard.h"
#include "serve/history.h"
#include "serve/serve_system.h"
#include "serve/served_roster.h"
#include "web/web_assets.h"

namespace serve {
namespace {

constexpr int kTokenBytes = 16;
constexpr const char* kTokenHeader = "X-Halvorsquint-Token";
constexpr const char* kPagePolicy =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
    "frame-ancestors 'none'";

std::string HexOf(const unsigned char* bytes, int count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (int i = 0; i < count; ++i) {
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 15];
  }
  return hex;
}

// How long the comparison takes must not tell how much of a guess was right.
bool SameToken(std::string_view given, std::string_view token) {
  if (given.size() != token.size()) {
    return false;
  }
  unsigned char difference = 0;
  for (std::size_t i = 0; i < token.size(); ++i) {
    difference = static_cast<unsigned char>(difference | (given[i] ^ token[i]));
  }
  return difference == 0;
}

// a and b alike but for the case of ASCII letters, as HTTP compares names.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// Sends body as it is. Debian's cpp-httplib compresses a body set whole with
// brotli at its slowest, best setting whenever the browser accepts it: seconds
// for the roster of 100,000 records, over a second for the page's script, and
// nothing gained on the loopback. A body handed out by a provider of known
// length goes as it is. Refusals are short and set whole, since the error
// handler takes an answer without a body for one that needs its message.
void SetBody(httplib::Response& response, std::string body, const std::string& contentType) {
  if (response.status >= 400 || body.empty()) {
    response.set_content(body, contentType.c_str());
    return;
  }
  auto shared = std::make_shared<const std::string>(std::move(body));
  response.set_content_provider(
      shared->size(), contentType.c_str(),
      [shared](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        return sink.write(shared->data() + offset, length);
      });
}

void Answer(httplib::Response& response, const ServeAnswer& answer) {
  response.status = answer.status;
  SetBody(response, answer.body, answer.contentType);
}

void Refuse(httplib::Response& response, int status, const std::string& line) {
  Answer(response, ErrorAnswer(status, line));
}

// The most bytes of body a request to path may send: an edit may paste a
// value into every record of a large roster.
std::size_t BodyLimitOf(const std::string& path) {
  return path == "/api/edit" || path == "/api/paste" ? kEditBodyLimit : kBodyLimit;
}

// A download as an attachment, its bytes written as they are made, after
// the roster's lock is given up: never the whole of it in memory.
void SendDownload(httplib::Response& response, const Download& download) {
  if (download.refusal.status != 200) {
    Answer(response, download.refusal);
    return;
  }
  response.set_header("Content-Disposition", "attachment; filename=\"" + download.fileName + "\"");
  response.set_chunked_content_provider(
      download.contentType, [write = download.writeBytes](std::size_t, httplib::DataSink& sink) {
        const bool whole = write(
            [&sink](std::string_view bytes) { return sink.write(bytes.data(), bytes.size()); });
        ReturnFreedMemory();
        if (!whole) {
          return false;  // the connection ends without the last chunk: not whole
        }
        sink.done();
        return true;
      });
}

// The checks every request passes before it reaches the roster: its Host,
// its Origin, this run's token and, for a POST, the type of its body.
class RequestCheck {
 public:
  RequestCheck(std::string token, int port)
      : token_(std::move(token)),
        host_("127.0.0.1:" + std::to_string(port)),
        origin_("http://" + host_) {}

  httplib::Server::HandlerResponse Check(const httplib::Request& request,
                                         httplib::Response& response) const {
    using Result = httplib::Server::HandlerResponse;
    // A name that another site's address resolves to would let that site's
    // page read the answers (DNS rebinding). localhost is refused as well:
    // a browser may take it to [::1], where another program may listen.
    if (!SameIgnoringCase(request.get_header_value("Host"), host_)) {
      Refuse(response, 403, "the Host header must be " + host_);
      return Result::Handled;
    }
    // Before any of a body is read: every body comes with its length, which
    // cpp-httplib holds to the limit (a chunked one, or one that runs to the
    // end of the connection, it would read whole first).
    if (request.has_header("Transfer-Encoding")) {
      Refuse(response, 411, "a body must come whole with its Content-Length, not in chunks");
      return Result::Handled;
    }
    const bool post = request.method == "POST";
    if (post && !request.has_header("Content-Length")) {
      Refuse(response, 411, "a body must come with its Content-Length");
      return Result::Handled;
    }
    const bool hasOrigin = request.has_header("Origin");
    if ((post || hasOrigin) && !SameIgnoringCase(request.get_header_value("Origin"), origin_)) {
      Refuse(response, 403, "requests from other pages than serve's own are refused");
      return Result::Handled;
    }
    // The page and its files hold nothing of the roster: the address serve
    // printed opens them, and the page's code sends the token from there on.
    if (!request.path.starts_with("/api/")) {
      return Result::Unhandled;
    }
    // A browser tells where a request comes from: only the page's own may
    // reach the roster, whatever another page got hold of.
    if (request.has_header("Sec-Fetch-Site") &&
        !SameIgnoringCase(request.get_header_value("Sec-Fetch-Site"), "same-origin")) {
      Refuse(response, 403, "requests from other pages than serve's own are refused");
      return Result::Handled;
    }
    if (!SameToken(request.get_header_value(kTokenHeader), token_)) {
      Refuse(response, 403, "no valid token: open the address serve printed");
      return Result::Handled;
    }
    if (post) {
      const std::string type = request.get_header_value("Content-Type");
      if (!SameIgnoringCase(formats::TrimBlanks(std::string_view(type).substr(0, type.find(';'))),
                            "application/json")) {
        Refuse(response, 415, "the body must be application/json");
        return Result::Handled;
      }
    }
    return Result::Unhandled;
  }

 private:
  std::string token_;
  std::string host_;
  std::string origin_;
};

const char* StatusLine(int status) {
  switch (status) {
    case 400:
      return "the request cannot be read";
    case 404:
      return "no such page";
    case 405:
      return "that method is not served here";
    case 413:
      return "the body is larger than allowed";
    case 414:
      return "the address is too long";
    default:
      return "the request cannot be served";
  }
}

void AddRoutes(httplib::Server& server, ServedRoster& roster, std::mutex& lock) {
  // One request at a time reaches the file.
  const auto locked = [&roster, &lock](auto call) {
    return [&roster, &lock, call](const httplib::Request& request, httplib::Response& response) {
      const std::lock_guard<std::mutex> hold(lock);
      call(roster, request, response);
      ReturnFreedMemory();  // what a sort or a large answer took
    };
  };
  server.Get("/api/roster",
             locked([](ServedRoster& r, const httplib::Request&, httplib::Response& response) {
               Answer(response, r.Roster());
             }));
  server.Get("/api/changes",
             locked([](ServedRoster& r, const httplib::Request&, httplib::Response& response) {
               Answer(response, r.Changes());
             }));
  server.Get("/api/poll", locked([](ServedRoster& r, const httplib::Request& request,
                                    httplib::Response& response) {
               const std::string text = request.get_param_value("version");
               std::int64_t version = 0;
               const auto [end, failure] =
                   std::from_chars(text.data(), text.data() + text.size(), version);
               if (failure != std::errc() || end != text.data() + text.size() || text.empty()) {
                 Refuse(response, 400, "version is not a number");
                 return;
               }
               Answer(response, r.Poll(version));
             }));
  server.Get("/api/export", locked([](ServedRoster& r, const httplib::Request& request,
                                      httplib::Response& response) {
               const std::string format = request.get_param_value("format");
               if (format != "csv" && format != "json") {
                 Refuse(response, 400, "format must be csv or json");
                 return;
               }
               SendDownload(response, r.Export(format == "csv" ? formats::ExportFormat::kCsv
                                                               : formats::ExportFormat::kJson,
                                               false));
             }));
  server.Post("/api/download", locked([](ServedRoster& r, const httplib::Request& request,
                                         httplib::Response& response) {
                SendDownload(response, r.DownloadOf(request.body));
              }));
  server.Get("/api/meta", locked([](ServedRoster& r, const httplib::Request&,
                                    httplib::Response& response) { Answer(response, r.Meta()); }));
  server.Post("/api/rows",
              locked([](ServedRoster& r, const httplib::Request& request,
                        httplib::Response& response) { Answer(response, r.Rows(request.body)); }));
  server.Post("/api/stats",
              locked([](ServedRoster& r, const httplib::Request& request,
                        httplib::Response& response) { Answer(response, r.Stats(request.body)); }));
  server.Post("/api/edit",
              locked([](ServedRoster& r, const httplib::Request& request,
                        httplib::Response& response) { Answer(response, r.Edit(request.body)); }));
  server.Post("/api/records", locked([](ServedRoster& r, const httplib::Request& request,
                                        httplib::Response& response) {
                Answer(response, r.ChangeRecords(request.body));
              }));
  server.Post("/api/add", locked([](ServedRoster& r, const httplib::Request& request,
                                    httplib::Response& response) {
                Answer(response, r.AddPlayers(request.body));
              }));
  // The work over many records, and its undo history (bulk.h, history.h).
  const auto post = [&server, &locked](const char* path,
                                       ServeAnswer (*call)(ServedRoster&, std::string_view)) {
    server.Post(path, locked([call](ServedRoster& r, const httplib::Request& request,
                                    httplib::Response& response) {
                  Answer(response, call(r, request.body));
                }));
  };
  post("/api/bulk", Bulk);
  post("/api/compare", Compare);
  post("/api/replace", Replace);
  post("/api/undo", [](ServedRoster& r, std::string_view) { return UndoStep(r, false); });
  post("/api/redo", [](ServedRoster& r, std::string_view) { return UndoStep(r, true); });
  server.Get("/api/history",
             locked([](ServedRoster& r, const httplib::Request&, httplib::Response& response) {
               Answer(response, HistoryAnswer(r));
             }));
  server.Get(R"(/api/.*)", [](const httplib::Request&, httplib::Response& response) {
    Refuse(response, 404, "no such page");
  });
  // The page and its own files, built into the program.
  server.Get(R"(/.*)", [](const httplib::Request& request, httplib::Response& response) {
    const web::Asset* asset = web::FindAsset(request.path);
    if (asset == nullptr) {
      Refuse(response, 404, "no such page");
      return;
    }
    SetBody(response, std::string(asset->body), std::string(asset->contentType));
  });
}

// The connection that the running thread serves, and its stream; each
// connection has a thread of its own.
thread_local std::uint64_t servedConnection = 0;
thread_local GuardedStream* servedStream = nullptr;

// cpp-httplib's server reading every connection through a GuardedStream.
class GuardedServer : public httplib::Server {
 public:
  explicit GuardedServer(ConnectionGuard& guard) : guard_(guard) {}

 private:
  bool process_and_close_socket(socket_t socket) override {
    servedConnection = guard_.Admit(socket);
    GuardedStream stream(socket);
    servedStream = &stream;
    bool served = true;
    for (int count = 1; served && count <= kRequestsPerConnection; ++count) {
      if (count > 1) {
        guard_.SetArriving(servedConnection, true);
        if (!stream.AwaitRequest()) {
          break;
        }
      }
      stream.BeginRequest();
      bool closed = false;
      served = process_request(stream, count == kRequestsPerConnection, closed, nullptr) &&
               !closed && !stream.closing();
    }
    servedStream = nullptr;
    guard_.Leave(servedConnection);
    httplib::detail::shutdown_socket(socket);
    httplib::detail::close_socket(socket);
    return served;
  }

  ConnectionGuard& guard_;
};

// A thread for each connection, so that slow ones never keep a new one
// waiting (the guard bounds how many arrive at once and for how long).
class ConnectionThreads : public httplib::TaskQueue {
 public:
  explicit ConnectionThreads(ConnectionGuard& guard) : guard_(guard) {}

  void enqueue(std::function<void()> serve) override {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      ++running_;
    }
    try {
      std::thread([this, serve] {
        serve();
        Done();
      }).detach();
    } catch (const std::system_error&) {
      // No thread to be had: this one serves, and accepts again after.
      serve();
      Done();
    }
  }

  void shutdown() override {
    guard_.CutAll();
    std::unique_lock<std::mutex> hold(lock_);
    allDone_.wait(hold, [this] { return running_ == 0; });
  }

 private:
  void Done() {
    const std::lock_guard<std::mutex> hold(lock_);
    if (--running_ == 0) {
      allDone_.notify_all();
    }
  }

  ConnectionGuard& guard_;
  std::mutex lock_;
  std::condition_variable allDone_;
  int running_ = 0;
};

void Report(std::FILE* err, const std::string& line) {
  console::WriteText(err, line + "\n");
}

// What every answer carries, and how connections are kept.
void SetUpServer(httplib::Server& server, ConnectionGuard& guard) {
  server.new_task_queue = [&guard] { return new ConnectionThreads(guard); };
  server.set_payload_max_length(kEditBodyLimit);
  server.set_socket_options(
      [](socket_t socket) { KeepPortToItself(static_cast<std::uintptr_t>(socket)); });
  // A page that is closed frees its connection soon, and so does the end.
  server.set_keep_alive_timeout(2);  // kIdleTime, as the answers tell it
  server.set_keep_alive_max_count(kRequestsPerConnection);
  server.set_default_headers({{"Cache-Control", "no-store"},
                              {"X-Content-Type-Options", "nosniff"},
                              {"X-Frame-Options", "DENY"},
                              // The page runs its own script only, in no other page's frame,
                              // and no other page may load serve's answers. The grid sets
                              // styles from its script, and the page's icon is empty data.
                              {"Content-Security-Policy", std::string(kPagePolicy)},
                              {"Cross-Origin-Resource-Policy", "same-origin"},
                              {"Referrer-Policy", "no-referrer"}});
}

// The port the server listens on, port itself or a free one for 0; -1 when
// it cannot listen.
int BindPort(httplib::Server& server, int port) {
  if (port == 0) {
    return server.bind_to_any_port("127.0.0.1");
  }
  return server.bind_to_port("127.0.0.1", port) ? port : -1;
}

// The check before the routes, and errors answered as {"error"} as well.
void AddChecks(httplib::Server& server, const RequestCheck& requestCheck, ConnectionGuard& guard) {
  server.set_pre_routing_handler(
      [&requestCheck, &guard](const httplib::Request& request, httplib::Response& response) {
        const httplib::Server::HandlerResponse result = requestCheck.Check(request, response);
        if (result == httplib::Server::HandlerResponse::Unhandled) {
          guard.SetArriving(servedConnection, false);
          const std::size_t limit = BodyLimitOf(request.path);
          servedStream->BeginAnswer(limit);
          // cpp-httplib reads the body next, appending to it: room for the
          // length it gave, within the limit, saves a copy of a large edit
          // while it grows. The request is cpp-httplib's own, not const.
          const std::uint64_t length = request.get_header_value<std::uint64_t>("Content-Length");
          const_cast<httplib::Request&>(request).body.reserve(
              static_cast<std::size_t>(std::min<std::uint64_t>(length, limit)));
        }
        return result;
      });
  server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
    // What the stream refused, told as such. A body that a refusal left
    // unread must not be taken for the next request: the connection ends.
    if (servedStream != nullptr) {
      if (servedStream->failedStatus() != 0) {
        response.status = servedStream->failedStatus();
        Refuse(response, response.status, servedStream->failure());
      }
      servedStream->CloseAfterAnswer();
    }
    response.set_header("Connection", "close");
    if (response.body.empty()) {
      Refuse(response, response.status, StatusLine(response.status));
    }
  });
  server.set_exception_handler(
      [](const httplib::Request&, httplib::Response& response, std::exception_ptr thrown) {
        // A library's own text never reaches the page.
        std::string what = "the request cannot be served";
        try {
          std::rethrow_exception(thrown);
        } catch (const std::bad_alloc&) {
          what = "serve ran out of memory";
        } catch (...) {
        }
        Refuse(response, 500, what);
      });
}

// The page that the browser is opened on: a file of the user's own that
// sends it on to url, so that the token reaches no program's arguments.
std::string OpenerPage(const std::string& url) {
  return "<!doctype html>\n<meta charset=\"utf-8\">\n<meta http-equiv=\"refresh\" "
         "content=\"0;url=" +
         url + "\">\n<title>Halvorsquint</title>\n<p><a href=\"" + url +
         "\">Open the roster</a></p>\n";
}

// Serves, with the browser opened at url when asked, until the user stops
// the program; false when the socket failed first.
bool ListenUntilStopped(httplib::Server& server, const std::string& url, bool openBrowser,
                        std::FILE* err) {
  std::atomic<bool> failed = false;
  std::thread listener([&server, &failed] {
    // Returns early only when the socket fails; then the program ends too.
    if (!server.listen_after_bind()) {
      failed = true;
      RequestStop();
    }
  });
  std::string opener;
  if (openBrowser) {
    const auto noBrowser = [err] {
      Report(err, "halvorsquint-roster: no browser could be started; open the address above");
    };
    opener = WritePrivatePage(OpenerPage(url));
    if (opener.empty()) {
      noBrowser();
    } else {
      OpenInBrowser(opener, noBrowser);
    }
  }
  WaitForStopRequest();
  server.stop();
  listener.join();
  if (!opener.empty()) {
    RemovePrivatePage(opener);
  }
  StopRequestHandled();
  return !failed;
}

// serve's own lock on a roster it may change, beside the shared one that
// lets the editor run too: a second serve would copy the first one's edits
// into its backup and write over them.
class ServeLock {
 public:
  // Takes the lock on path; false after one line on err when it cannot.
  bool Take(const std::string& path, std::FILE* err) {
    path_ = path + ".serve";
    std::string holder;
    std::string error;
    lock_ = TakeServeLock(path_, &holder, &error);
    if (lock_) {
      return true;
    }
    if (!error.empty()) {
      Report(err, path_ + ": " + error + "; serve keeps its lock there");
    } else {
      holder = std::string(formats::TrimBlanks(holder.substr(0, holder.find_first_of("\r\n"))));
      Report(err, "halvorsquint-roster: " + path + " is served already" +
                      (holder.empty() ? std::string() : " at " + holder) +
                      "; use that page, or stop that serve first");
    }
    return false;
  }
  // Tells a second serve where this one is.
  void Tell(const std::string& address) {
    if (lock_) {
      WriteServeLock(*lock_, address + "\n");
    }
  }
  ~ServeLock() {
    if (lock_) {
      ReleaseServeLock(*lock_, path_);
    }
  }

 private:
  std::string path_;
  std::optional<std::uintptr_t> lock_;
};

}  // namespace

int Serve(const Options& options, std::FILE* out, std::FILE* err) {
  // Before any thread starts, so that Ctrl-C reaches the wait below only.
  HoldStopRequests();
  ShareOneHeap();
  std::string error;
  std::optional<ServedRoster> roster = ServedRoster::Open(
      {options.path, options.readOnly, options.backup, options.compareWith}, &error);
  if (!roster) {
    Report(err, error);
    return 1;
  }
  ServeLock serveLock;
  if (!options.readOnly && !serveLock.Take(options.path, err)) {
    return 1;
  }
  unsigned char secret[kTokenBytes];
  if (!FillRandomBytes(secret, kTokenBytes)) {
    Report(err, "halvorsquint-roster: the system gives no random bits for the token");
    return 1;
  }
  const std::string token = HexOf(secret, kTokenBytes);

  ConnectionGuard guard;
  GuardedServer server(guard);
  SetUpServer(server, guard);
  const int port = BindPort(server, options.port);
  if (port <= 0) {
    Report(err, "halvorsquint-roster: cannot listen on 127.0.0.1" +
                    (options.port == 0 ? std::string() : ":" + std::to_string(options.port)) +
                    " (is the port in use?)");
    return 1;
  }
  serveLock.Tell("http://127.0.0.1:" + std::to_string(port));
  const RequestCheck requestCheck(token, port);
  AddChecks(server, requestCheck, guard);
  std::mutex lock;
  AddRoutes(server, *roster, lock);

  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/#token=" + token;
  console::WriteText(out, "Serving " + options.path + " at " + url + "\n");
  std::fflush(out);
  if (!ListenUntilStopped(server, url, options.openBrowser, err)) {
    Report(err, "halvorsquint-roster: 127.0.0.1:" + std::to_string(port) +
                    " stopped taking connections");
    return 1;
  }
  return 0;
}

}  // namespace serve

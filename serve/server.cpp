// serve: the whole roster in the browser, on 127.0.0.1 only, for as long as
// the program runs.
//
// What the page (web/) and this server agree on, besides what ServedRoster
// answers: the page is "/" and its own files beside it, nothing else of the
// disk. The printed address carries the run's token, 32 lowercase hex
// digits; GET /?token=TOKEN answers 302 to "/" with the cookie
// hq_token_PORT=TOKEN (HttpOnly, SameSite=Strict, Path=/), which every later
// request carries: named by the port, since a browser keeps one cookie of a
// name for 127.0.0.1 whatever the port, and two runs of serve at once must
// not take each other's. Without a valid token, a Host header other than
// 127.0.0.1:PORT or localhost:PORT, or an Origin of another site, the answer
// is 403; a POST needs its own Origin (403) and a JSON body (415) of at most
// 1 MiB (413). Every error is {"error":"one line"}; unknown paths are 404.
//
// The API, in JSON with values as the sheet shows them (ServedRoster):
//   GET /api/roster: {"file", "readOnly", "version", "items": [{"number",
//     "name", "label", "kind", "group", "words", "lowest", "highest"}],
//     "derived": [{"name", "label"}], "records": [[record, 47 items, 9
//     derived statistics], ...]}
//   POST /api/edit {"changes": [{"record", "item", "value", "expected"}]}:
//     200 {"version", "records"} once written and on the disk; 400 {"error",
//     "errors"} when the batch rule refuses; 409 {"error", "errors",
//     "records"} when a value is no longer the one expected; 403 read-only
//   GET /api/changes: {"lines"}, the diff's lines against the file at start
//   GET /api/poll?version=V: {"version", "records" changed since V, "reload"}
//   GET /api/export?format=csv|json: the export's bytes, as an attachment
//   POST /api/records {"op", "record", "to"}: {"version", "moved", "backup"},
//     a record copied to the end, removed or moved, as a new version
//   POST /api/add {"name", "text" | "hex"}: the same with "added", new
//     players from CSV or JSON rows, or a roster's records
// Beyond what was first agreed: each item also has "rule" (what a batch
// takes, in words) and each text "longest"; a 409 lists "errors" as a 400
// does; a value may come as a JSON number, and an expected number as a
// string of its digits.

#include "serve/server.h"

#include <httplib.h>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "console/system_terminal.h"
#include "formats/text_form.h"
#include "serve/serve_system.h"
#include "serve/served_roster.h"
#include "web/web_assets.h"

namespace serve {
namespace {

constexpr std::size_t kBodyLimit = 1 << 20;
constexpr int kTokenBytes = 16;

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

// The value of cookie name in a Cookie header ("a=1; hq_token=..."), or empty.
std::string_view CookieValue(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    const std::size_t end = header.find(';');
    std::string_view pair = formats::TrimBlanks(header.substr(0, end));
    header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
    const std::size_t equals = pair.find('=');
    if (equals != std::string_view::npos && pair.substr(0, equals) == name) {
      return pair.substr(equals + 1);
    }
  }
  return {};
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

// The checks every request passes before it reaches the roster: its Host,
// its Origin, this run's token and, for a POST, the type of its body.
class RequestCheck {
 public:
  RequestCheck(std::string token, int port)
      : token_(std::move(token)),
        cookie_("hq_token_" + std::to_string(port)),
        hosts_{"127.0.0.1:" + std::to_string(port), "localhost:" + std::to_string(port)},
        origins_{"http://" + hosts_[0], "http://" + hosts_[1]} {}

  httplib::Server::HandlerResponse Check(const httplib::Request& request,
                                         httplib::Response& response) const {
    using Result = httplib::Server::HandlerResponse;
    // A name that another site's address resolves to would let that site's
    // page read the answers (DNS rebinding).
    if (!OneOf(request.get_header_value("Host"), hosts_)) {
      Refuse(response, 403, "the Host header must be " + hosts_[0] + " or " + hosts_[1]);
      return Result::Handled;
    }
    const bool post = request.method == "POST";
    const bool hasOrigin = request.has_header("Origin");
    if ((post || hasOrigin) && !OneOf(request.get_header_value("Origin"), origins_)) {
      Refuse(response, 403, "requests from other pages than serve's own are refused");
      return Result::Handled;
    }
    if (request.method == "GET" && request.path == "/" && request.has_param("token")) {
      if (!SameToken(request.get_param_value("token"), token_)) {
        Refuse(response, 403, "the token is not this run's: open the address serve printed");
        return Result::Handled;
      }
      // The address bar loses the token; the cookie keeps it from the page's code.
      response.set_header("Set-Cookie",
                          cookie_ + "=" + token_ + "; HttpOnly; SameSite=Strict; Path=/");
      response.set_redirect("/");
      return Result::Handled;
    }
    if (!SameToken(CookieValue(request.get_header_value("Cookie"), cookie_), token_)) {
      Refuse(response, 403, "no valid token: open the address serve printed");
      return Result::Handled;
    }
    if (post) {
      const std::string type = request.get_header_value("Content-Type");
      if (formats::TrimBlanks(std::string_view(type).substr(0, type.find(';'))) !=
          "application/json") {
        Refuse(response, 415, "the body must be application/json");
        return Result::Handled;
      }
    }
    return Result::Unhandled;
  }

 private:
  static bool OneOf(const std::string& value, const std::string (&allowed)[2]) {
    return value == allowed[0] || value == allowed[1];
  }
  std::string token_;
  std::string cookie_;
  std::string hosts_[2];
  std::string origins_[2];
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
      return "the body is larger than 1 MiB";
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
               Answer(response, r.Export(format == "csv" ? formats::ExportFormat::kCsv
                                                         : formats::ExportFormat::kJson));
               response.set_header("Content-Disposition",
                                   "attachment; filename=\"rosters." + format + "\"");
             }));
  server.Post("/api/edit",
              locked([](ServedRoster& r, const httplib::Request& request,
                        httplib::Response& response) { Answer(response, r.Edit(request.body)); }));
  server.Post("/api/records",
              locked([](ServedRoster& r, const httplib::Request& request,
                        httplib::Response& response) {
                Answer(response, r.ChangeRecords(request.body));
              }));
  server.Post("/api/add", locked([](ServedRoster& r, const httplib::Request& request,
                                    httplib::Response& response) {
                Answer(response, r.AddPlayers(request.body));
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

void Report(std::FILE* err, const std::string& line) {
  console::WriteText(err, line + "\n");
}

// What every answer carries, and how connections are kept.
void SetUpServer(httplib::Server& server) {
  server.set_payload_max_length(kBodyLimit);
  server.set_socket_options(
      [](socket_t socket) { KeepPortToItself(static_cast<std::uintptr_t>(socket)); });
  // A page that is closed frees its connection soon, and so does the end.
  server.set_keep_alive_timeout(2);
  server.set_default_headers({{"Cache-Control", "no-store"},
                              {"X-Content-Type-Options", "nosniff"},
                              {"X-Frame-Options", "DENY"},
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
void AddChecks(httplib::Server& server, const RequestCheck& requestCheck) {
  server.set_pre_routing_handler(
      [&requestCheck](const httplib::Request& request, httplib::Response& response) {
        return requestCheck.Check(request, response);
      });
  server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
    if (response.body.empty()) {
      Refuse(response, response.status, StatusLine(response.status));
    }
  });
  server.set_exception_handler(
      [](const httplib::Request&, httplib::Response& response, std::exception_ptr thrown) {
        std::string what = "the request failed";
        try {
          std::rethrow_exception(thrown);
        } catch (const std::exception& failure) {
          what = failure.what();
        } catch (...) {
        }
        Refuse(response, 500, what);
      });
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
  if (openBrowser) {
    OpenInBrowser(url, [err] {
      Report(err, "halvorsquint-roster: no browser could be started; open the address above");
    });
  }
  WaitForStopRequest();
  server.stop();
  listener.join();
  StopRequestHandled();
  return !failed;
}

}  // namespace

int Serve(const Options& options, std::FILE* out, std::FILE* err) {
  // Before any thread starts, so that Ctrl-C reaches the wait below only.
  HoldStopRequests();
  std::string error;
  std::optional<ServedRoster> roster =
      ServedRoster::Open({options.path, options.readOnly, options.backup}, &error);
  if (!roster) {
    Report(err, error);
    return 1;
  }
  unsigned char secret[kTokenBytes];
  if (!FillRandomBytes(secret, kTokenBytes)) {
    Report(err, "halvorsquint-roster: the system gives no random bits for the token");
    return 1;
  }
  const std::string token = HexOf(secret, kTokenBytes);

  httplib::Server server;
  SetUpServer(server);
  const int port = BindPort(server, options.port);
  if (port <= 0) {
    Report(err, "halvorsquint-roster: cannot listen on 127.0.0.1" +
                    (options.port == 0 ? std::string() : ":" + std::to_string(options.port)) +
                    " (is the port in use?)");
    return 1;
  }
  const RequestCheck requestCheck(token, port);
  AddChecks(server, requestCheck);
  std::mutex lock;
  AddRoutes(server, *roster, lock);

  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/?token=" + token;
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

// serve: the roster in the browser, by the server of serve/.

#include <optional>
#include <string>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "roster/player_layout.h"
#include "serve/server.h"
#include "store/roster_file.h"

namespace cli {

int RunServe(const ServeOptions& options, const Streams& streams) {
  // A roster that does not open is told as every command tells it, before
  // a server starts.
  std::string ignored;
  const bool opens = options.readOnly
                         ? store::OpenRosterFileForReading(options.path, &ignored).has_value()
                         : store::OpenRosterFile(options.path, &ignored).has_value();
  if (!opens) {
    ReportError(streams, OpeningFailure(options.path, !options.readOnly));
    return kNotDone;
  }
  // The roster to compare with is read, never written; a file that is no
  // roster is told now rather than at the page's first comparison.
  if (!options.compareWith.empty()) {
    const std::optional<store::RosterFile> other =
        store::OpenRosterFileForReading(options.compareWith, &ignored);
    if (!other) {
      ReportError(streams, OpeningFailure(options.compareWith, false));
      return kNotDone;
    }
    if (other->Length() % roster::kRecordSize != 0) {
      ReportError(streams, options.compareWith + ": is not whole records of " +
                               std::to_string(roster::kRecordSize) +
                               " bytes; give another roster to compare with");
      return kNotDone;
    }
  }
  // A server that cannot start or stops taking connections is work not done.
  const int status = serve::Serve(options, streams.out, streams.err);
  return status == 0 ? kDone : kNotDone;
}

}  // namespace cli

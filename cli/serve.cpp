// serve: the roster in the browser, by the server of serve/.

#include "cli/commands.h"
#include "serve/server.h"

namespace cli {

int RunServe(const ServeOptions& options, const Streams& streams) {
  return serve::Serve(
      {options.path, options.port, options.openBrowser, options.readOnly, options.backup},
      streams.out, streams.err);
}

}  // namespace cli

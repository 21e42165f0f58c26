// serve: the whole roster in the browser, on 127.0.0.1 only, for as long as
// the program runs (the protocol is told in server.cpp).
#pragma once

#include <cstdio>
#include <string>

#include "store/roster_file.h"

namespace serve {

struct Options {
  std::string path;
  int port = 0;  // 0: a free one
  bool openBrowser = true;
  bool readOnly = false;
  // How the file is kept before the first change (FILE.bak unless told otherwise).
  store::BackupControl backup = store::BackupControl::kSimple;
  // Another roster to compare with, read and never written; empty for none.
  std::string compareWith;
};

// Serves the roster until the user stops it: 0, or 1 after one line on err
// when it cannot start or stops taking connections. The address goes to out.
int Serve(const Options& options, std::FILE* out, std::FILE* err);

}  // namespace serve

// The page of halvorsquint-roster serve, bundled from web/ and embedded by the
// build: nothing is read from the disk or fetched at run time.
#pragma once

#include <string_view>

namespace web {

struct Asset {
  std::string_view path;
  std::string_view contentType;
  std::string_view body;
};

// The page's own files by path ("/" is the page itself, "/app.js", "/app.css");
// nothing else. Returns nullptr for any other path.
const Asset* FindAsset(std::string_view path);

}  // namespace web

/*
 * Looks paths up with web::FindAsset: the page at "/" must refer to its script and styles by the
 * very paths that serve them, and near misses must give a null pointer.
 */
#include "web/web_assets.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

TEST(WebAssets, ThePageNamesItsScriptAndStylesAndEachIsServed) {
  const web::Asset* page = web::FindAsset("/");
  // An assertion, because the next lines dereference the pointer and a failed EXPECT would carry
  // on.
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->contentType, "text/html; charset=utf-8");
  EXPECT_TRUE(page->body.starts_with("<!doctype html>"));
  struct Linked {
    std::string_view reference;
    std::string_view path;
    std::string_view contentType;
  };
  constexpr Linked kLinked[] = {
      {"src=\"/app.js\"", "/app.js", "text/javascript; charset=utf-8"},
      {"href=\"/app.css\"", "/app.css", "text/css; charset=utf-8"},
  };
  for (const Linked& linked : kLinked) {
    SCOPED_TRACE(linked.path);
    EXPECT_NE(page->body.find(linked.reference), std::string_view::npos);
    const web::Asset* asset = web::FindAsset(linked.path);
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->path, linked.path);
    EXPECT_EQ(asset->contentType, linked.contentType);
    EXPECT_FALSE(asset->body.empty());
  }
}

TEST(WebAssets, NoOtherPathIsServed) {
  // The lookup takes the exact path: a query, another case, a doubled or a missing slash each
  // miss.
  constexpr std::string_view kOthers[] = {
      "",         "/index.html",        "/app.js?x=1",
      "//app.js", "/../CMakeLists.txt", "app.js",
      "/APP.JS",  "/web/app.js",        "/node_modules/esbuild/package.json",
  };
  for (std::string_view path : kOthers) {
    SCOPED_TRACE(path);
    EXPECT_EQ(web::FindAsset(path), nullptr);
  }
}

}  // namespace

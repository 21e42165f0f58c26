# Turns the page and its bundle into a C++ source that defines
# web::FindAsset (web/web_assets.h), so that the program carries every byte
# the page needs. Run as
#   cmake -DPAGE=index.html -DBUNDLE=folder-with-app.js-and-app.css -DOUTPUT=web_assets.cpp
#         -P embed_assets.cmake

# path served | content type | file; every one is text in UTF-8
set(assets
  "/|text/html|${PAGE}"
  "/app.js|text/javascript|${BUNDLE}/app.js"
  "/app.css|text/css|${BUNDLE}/app.css")

set(arrays "")
set(rows "")
set(index 0)
foreach(asset IN LISTS assets)
  string(REPLACE "|" ";" asset "${asset}")
  list(GET asset 0 path)
  list(GET asset 1 contentType)
  list(GET asset 2 file)
  file(READ "${file}" bytes HEX)
  if(bytes STREQUAL "")
    message(FATAL_ERROR "${file} is empty: the build made no page")
  endif()
  # Twenty bytes a line, each as 0xNN (CMake's expressions know no {n}).
  string(REPEAT "[0-9a-f]" 40 line)
  string(REGEX REPLACE "(${line})" "\\1\n" bytes "${bytes}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
  string(APPEND arrays "const unsigned char kAsset${index}[] = {\n${bytes}};\n")
  string(APPEND rows "    {\"${path}\", \"${contentType}; charset=utf-8\", Bytes(kAsset${index}, sizeof kAsset${index})},\n")
  math(EXPR index "${index} + 1")
endforeach()

file(WRITE "${OUTPUT}.new"
  "// Made by web/embed_assets.cmake from the page's bundle at build time.\n"
  "#include \"web/web_assets.h\"\n\n"
  "#include <cstddef>\n\n"
  "namespace web {\n"
  "namespace {\n\n"
  "${arrays}\n"
  "std::string_view Bytes(const unsigned char* bytes, std::size_t size) {\n"
  "  return {reinterpret_cast<const char*>(bytes), size};\n"
  "}\n\n"
  "const Asset kAssets[] = {\n"
  "${rows}"
  "};\n\n"
  "}  // namespace\n\n"
  "const Asset* FindAsset(std::string_view path) {\n"
  "  for (const Asset& asset : kAssets) {\n"
  "    if (asset.path == path) {\n"
  "      return &asset;\n"
  "    }\n"
  "  }\n"
  "  return nullptr;\n"
  "}\n\n"
  "}  // namespace web\n")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")

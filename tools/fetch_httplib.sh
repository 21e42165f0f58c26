#!/usr/bin/env bash
# Puts cpp-httplib's whole httplib.h into FOLDER, which the build compiles.
# Debian's libcpp-httplib-dev is the library compiled for Linux with a header
# of declarations only; this takes the header from Debian's source package
# of the very version installed, with Debian's patches applied, through
# apt-get and this machine's own Debian sources (as deb-src, in a folder of
# its own: the system's apt setup is left alone).
set -euo pipefail
folder=$1
if [ -f "$folder/httplib.h" ]; then
  exit 0
fi
version=$(dpkg-query -W -f='${Version}' libcpp-httplib-dev 2>/dev/null || true)
if [ -z "$version" ]; then
  echo "fetch_httplib.sh: libcpp-httplib-dev is not installed (apt-get install libcpp-httplib-dev)" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/parts" "$work/source"
# The same archives as the machine's binary packages, for sources.
if [ -f /etc/apt/sources.list ]; then
  sed -n 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list >"$work/sources.list"
else
  : >"$work/sources.list"
fi
for list in /etc/apt/sources.list.d/*.list; do
  [ -f "$list" ] && sed -n 's/^deb \(.*\)/deb-src \1/p' "$list" >>"$work/sources.list"
done
for sources in /etc/apt/sources.list.d/*.sources; do
  [ -f "$sources" ] && sed 's/^Types:.*/Types: deb-src/' "$sources" >"$work/parts/$(basename "$sources")"
done
apt=(apt-get -q -o "Dir::Etc::SourceList=$work/sources.list" -o "Dir::Etc::SourceParts=$work/parts"
  -o "Dir::State::Lists=$work/lists" -o "APT::Sandbox::User=root")
"${apt[@]}" update >"$work/update.log" 2>&1 || { cat "$work/update.log" >&2; exit 1; }
(cd "$work/source" && "${apt[@]}" source "cpp-httplib=$version") >"$work/source.log" 2>&1 ||
  { cat "$work/source.log" >&2; exit 1; }
header=$(find "$work/source" -mindepth 2 -maxdepth 2 -name httplib.h | head -1)
if [ -z "$header" ]; then
  echo "fetch_httplib.sh: the source of cpp-httplib $version holds no httplib.h" >&2
  exit 1
fi
mkdir -p "$folder"
cp "$(dirname "$header")/LICENSE" "$folder/LICENSE"
cp "$header" "$folder/httplib.h.part"
mv "$folder/httplib.h.part" "$folder/httplib.h"

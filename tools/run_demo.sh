#!/usr/bin/env bash
# Builds the editor and starts it on a fresh demo roster in a scratch folder
# (demo/ in the source tree); the game's own files are never touched.
set -euo pipefail
cd "$(dirname "$0")/.."

# The build installs the page's npm packages with npm (web/package-lock.json).
bash tools/ensure_packages.sh cmake g++ make libcli11-dev nlohmann-json3-dev libcpp-httplib-dev \
  pkg-config nodejs npm
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target halvorsquint make_demo_roster >/dev/null

mkdir -p demo
build/release/make_demo_roster demo/rosters.dat >/dev/null
cd demo
exec ../build/release/halvorsquint

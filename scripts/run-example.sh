#!/usr/bin/env bash
# Builds the program (Release) and runs it on a shipped example project, from the repository root. The
# build says nothing unless it fails; its whole output is in build/release.log.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

build=build/release
log=build/release.log
mkdir -p build
echo "Building $build/kestrelix-cli (log: $log)"
if ! { cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKX_BUILD_TESTS=OFF -DKX_BUILD_BENCH=OFF &&
       cmake --build "$build" -j "$(nproc)" --target kestrelix-cli; } >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "error: the build failed; the whole log is in $log" >&2
  exit 1
fi

exec "$build/kestrelix-cli" analyze examples/portal_frame.json

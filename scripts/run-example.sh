#!/usr/bin/env bash
# Builds the program (Release) and runs it on a shipped example project.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"

build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target kestrelix-cli

"$build/kestrelix-cli" analyze "$root/examples/portal_frame.json"

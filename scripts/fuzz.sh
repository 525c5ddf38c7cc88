#!/usr/bin/env bash
# Builds the reader's fuzz targets with clang's libFuzzer (ASan + UBSan) outside the main CMake build
# and runs one of them. Usage: scripts/fuzz.sh [seconds] [extra libFuzzer flags...]
#   FUZZ_TARGET=project_reader_fuzz (default): both passes of the project reader on any bytes;
#   FUZZ_TARGET=json_syntax_fuzz: the reader's syntax against nlohmann::json::accept.
# Crashing inputs land in fuzz/regressions/ and are replayed by tests/io/json/fuzz_regression_test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
shift || true
out=${FUZZ_BUILD_DIR:-$root/build-fuzz}
mkdir -p "$out" "$root/fuzz/corpus" "$root/fuzz/regressions"
cxx=${CXX_FUZZ:-clang++-14}

sources=("$root"/src/io/json/*.cpp)
for f in "$root"/src/io/schema_v1/read_*.cpp; do
    # The std::expected entry points are left out: the reader's passes are called directly.
    [[ $(basename "$f") == read_project.cpp ]] && continue
    sources+=("$f")
done

target=${FUZZ_TARGET:-project_reader_fuzz}
"$cxx" -std=c++2b -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I "$root/src" "${sources[@]}" "$root/fuzz/$target.cpp" -o "$out/$target"

# Seeds: the example projects and the regression inputs.
find "$root/examples" -name '*.json' -exec cp {} "$root/fuzz/corpus/" \; 2>/dev/null || true
cp "$root"/fuzz/seeds/* "$root/fuzz/corpus/" 2>/dev/null || true

cd "$out"
exec "./$target" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=4096 \
    -dict="$root/fuzz/json.dict" -artifact_prefix="$root/fuzz/regressions/" \
    "$@" "$root/fuzz/corpus" "$root/fuzz/regressions"

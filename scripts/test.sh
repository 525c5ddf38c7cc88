#!/usr/bin/env bash
# Builds every test with AddressSanitizer and UndefinedBehaviorSanitizer and runs them all.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh" --test

build="$root/build/sanitize"
plain="$root/build/plain"
# No debug information: it costs about a third of the compile time, and the sanitizers' reports still name the
# functions of each frame. Rebuild with -g to step through a failure.
# Unity build: each batch of a target's files is compiled as one unit, so the gtest, Eigen and JSON headers are
# parsed once per batch instead of once per file. Only here: the everyday build compiles file by file, which is what
# shows an #include a file forgot. A test file whose helpers are named like another's keeps them in a namespace
# named after the file (tests/CMakeLists.txt); library files give their file-local helpers names of their own,
# or share one definition from a header.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g0 -DKX_SANITIZE=ON \
  -DKX_BUILD_TESTS=ON -DKX_BUILD_BENCH=OFF -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16 \
  -DKX_PLAIN_PROGRAM="$plain/kestrelix-cli" >/dev/null
cmake --build "$build" -j "$(nproc)"

# The program without sanitizers too (Release, in unity batches as above: a third of the time of the file-by-file
# build): the tests that limit the program's address space run it, since the sanitizers' runtime reserves terabytes
# of address space, and skip without it.
cmake -S "$root" -B "$plain" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKX_BUILD_TESTS=OFF -DKX_BUILD_BENCH=OFF \
  -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16 >/dev/null
cmake --build "$plain" -j "$(nproc)" --target kestrelix-cli

export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"

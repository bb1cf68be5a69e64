#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite: first the normal build, then everything again
# built with AddressSanitizer and UndefinedBehaviorSanitizer. Fails on any failure or report.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
bash scripts/setup.sh
bash scripts/build.sh
# Every source file as clang-format writes it.
cmake --build build --target check-format
(cd build && ctest --output-on-failure -j2)

if [ "${LOCKETTE_SKIP_SANITIZERS:-0}" != "1" ]; then
    cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLOCKETTE_SANITIZE=ON -DLOCKETTE_BUILD_BENCH=OFF
    cmake --build build-sanitize
    (cd build-sanitize && ctest --output-on-failure -j2 -E '^e2e')
fi

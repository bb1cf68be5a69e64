#!/usr/bin/env bash
# Configures and builds Lockette into build/ (the program ends up at build/lockette).
set -euo pipefail
cd "$(dirname "$0")/.."
# Let ccache reuse objects between checkouts in other folders.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build

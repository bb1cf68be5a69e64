#!/usr/bin/env bash
# Configures and builds Lockette into build/ (the program ends up at build/lockette).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build

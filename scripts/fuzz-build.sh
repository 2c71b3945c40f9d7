#!/usr/bin/env bash
# Builds the fuzz target and its seed and regression inputs in build-fuzz/ (clang).
set -euo pipefail
cd "$(dirname "$0")/.."
CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAMPLIVA_FRONTEND=OFF \
  -DAMPLIVA_TESTS=OFF -DAMPLIVA_FUZZ=ON >/dev/null
cmake --build build-fuzz -j"${AMPLIVA_JOBS:-$(nproc)}" --target AmplivaFuzz FuzzSeeds

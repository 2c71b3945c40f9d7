#!/usr/bin/env bash
# Builds the fuzz target and its seed and regression inputs in build-fuzz/ (the preset fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."
export CMAKE_BUILD_PARALLEL_LEVEL="${AMPLIVA_JOBS:-$(nproc)}"
cmake --workflow --preset fuzz >/dev/null

#!/usr/bin/env bash
# Builds the console program and its units with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs their tests (the preset sanitizers; the end-to-end tests run the instrumented ampcon).
# The long exhaustive comparison of TanHBlock is left to the ordinary test command.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test
export CMAKE_BUILD_PARALLEL_LEVEL="${AMPLIVA_JOBS:-$(nproc)}" CTEST_PARALLEL_LEVEL="${AMPLIVA_JOBS:-$(nproc)}"
cmake --workflow --preset sanitizers

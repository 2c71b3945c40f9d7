#!/usr/bin/env bash
# Builds the console program and its units with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs their tests (the end-to-end tests run the instrumented ampcon). The long exhaustive
# comparison of TanHBlock is left to the ordinary test command.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DAMPLIVA_FRONTEND=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer" >/dev/null
cmake --build build-asan -j"${AMPLIVA_JOBS:-$(nproc)}"
cd build-asan
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --output-on-failure -j"${AMPLIVA_JOBS:-$(nproc)}" -E 'TanHBlock.Equals'

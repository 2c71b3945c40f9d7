#!/usr/bin/env bash
# Set up a fresh Debian machine, build everything and run every test: the sanitizer build of the
# console program with its tests (scripts/sanitizers.sh), the fuzz target's replay and a
# 60-second fuzz run (scripts/fuzz-check.sh), then the ordinary build's ctest. Every part runs,
# and any failure gives a non-zero exit.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test

passed=0 failed=0 failures=()
part() {
  local name="$1"
  shift
  echo "=== $name"
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    failures+=("$name")
  fi
}

part sanitizers bash scripts/sanitizers.sh
part fuzz bash scripts/fuzz-check.sh 60
ctest_all() {
  CMAKE_BUILD_PARALLEL_LEVEL="${AMPLIVA_JOBS:-$(nproc)}" CTEST_PARALLEL_LEVEL="${AMPLIVA_JOBS:-$(nproc)}" \
    cmake --workflow --preset release
}
part ctest ctest_all

# ctest's summary stays the last count printed: the parts are reported in words.
if ((failed != 0)); then
  echo "test command: ${failures[*]} failed ($passed of $((passed + failed)) parts passed)"
  exit 1
fi
echo "test command: all $passed parts passed (sanitizers, fuzz, ctest)"

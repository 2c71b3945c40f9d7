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
# The preset release with its tests. A build/ that scripts/run.sh configured without warnings as
# errors keeps that setting (it is said so): changed, it would make everything build again from
# scratch. run.sh's -D names no type, so the cache holds it as UNINITIALIZED: any type counts.
# A fresh build/, as CI's, takes the preset's warnings as errors.
ctest_all() {
  local werror=ON
  if grep -Eq '^CMAKE_COMPILE_WARNING_AS_ERROR:[A-Z]+=OFF' build/CMakeCache.txt 2>/dev/null; then
    werror=OFF
    echo "test: build/ was configured by scripts/run.sh: warnings are not errors there"
  fi
  export CMAKE_BUILD_PARALLEL_LEVEL="${AMPLIVA_JOBS:-$(nproc)}"
  export CTEST_PARALLEL_LEVEL="${AMPLIVA_JOBS:-$(nproc)}"
  cmake --preset release -DAMPLIVA_TESTS=ON -DCMAKE_COMPILE_WARNING_AS_ERROR="$werror" &&
    cmake --build --preset release && ctest --preset release
}
part ctest ctest_all

# ctest's summary stays the last count printed: the parts are reported in words.
if ((failed != 0)); then
  echo "test command: ${failures[*]} failed ($passed of $((passed + failed)) parts passed)"
  exit 1
fi
echo "test command: all $passed parts passed (sanitizers, fuzz, ctest)"

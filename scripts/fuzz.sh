#!/usr/bin/env bash
# Builds the libFuzzer target (clang, AddressSanitizer and UndefinedBehaviorSanitizer) in
# build-fuzz/ and fuzzes ampcon's whole job on one core for the given number of seconds
# (default 600). The grown corpus stays in build-fuzz/corpus and is fuzzed on by the next run;
# a finding is written to build-fuzz/findings/ and fails the command.
#   bash scripts/fuzz.sh [seconds]
set -euo pipefail
seconds="${1:-600}"
cd "$(dirname "$0")/.."
source scripts/fuzz-limits.sh
bash scripts/setup.sh test
bash scripts/fuzz-build.sh
cd build-fuzz
mkdir -p corpus findings
echo "fuzz: $seconds s on one core; corpus in build-fuzz/corpus"
bin/AmplivaFuzz -max_total_time="$seconds" "${fuzz_limits[@]}" "${fuzz_max_len[@]}" \
  -print_final_stats=1 -artifact_prefix=findings/ corpus fuzz/seeds fuzz/regression
echo "fuzz: no finding; corpus: $(find corpus -type f | wc -l) inputs"

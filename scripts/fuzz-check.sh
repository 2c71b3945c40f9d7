#!/usr/bin/env bash
# The fuzz target's part of the test command: every seed, every input of an earlier fault and
# the corpus grown by scripts/fuzz.sh (if any) replayed once, then a fresh 60-second fuzz run.
# Fails on any crash, sanitizer report, leak, or an input beyond the limits in
# scripts/fuzz-limits.sh.
#   bash scripts/fuzz-check.sh [seconds]
set -euo pipefail
seconds="${1:-60}"
cd "$(dirname "$0")/.."
source scripts/fuzz-limits.sh
bash scripts/fuzz-build.sh
cd build-fuzz

dirs=(fuzz/seeds fuzz/regression)
[[ -d corpus ]] && dirs+=(corpus)
count=$(find "${dirs[@]}" -type f | wc -l)
echo "fuzz-check: replaying $count inputs"
# Files given one by one run whole (a corpus folder would cut them to the length limit).
find "${dirs[@]}" -type f -print0 |
  xargs -0 -n 500 bin/AmplivaFuzz "${fuzz_limits[@]}" >replay.log 2>&1 ||
  { tail -n 60 replay.log; echo "fuzz-check: the replay failed (build-fuzz/replay.log)"; exit 1; }

rm -rf check-corpus check-findings
mkdir -p check-corpus check-findings
echo "fuzz-check: fuzzing for $seconds s"
if ! bin/AmplivaFuzz "${fuzz_limits[@]}" "${fuzz_max_len[@]}" -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix=check-findings/ check-corpus fuzz/seeds fuzz/regression >check.log 2>&1; then
  tail -n 60 check.log
  echo "fuzz-check: a finding (build-fuzz/check-findings/, build-fuzz/check.log)"
  exit 1
fi
grep -E '^#[0-9]+[[:space:]]+DONE|^stat::(number_of_executed_units|peak_rss_mb)' check.log || true
echo "fuzz-check: no finding"

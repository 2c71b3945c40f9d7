# The limits of every run of the fuzz target, sourced by scripts/fuzz.sh and scripts/fuzz-check.sh:
# each input may take 5 s and 256 MiB; the inputs that fuzzing makes are at most 4 KiB long (a
# replay runs its files whole).
fuzz_limits=(-timeout=5 -rss_limit_mb=256)
fuzz_max_len=(-max_len=4096)
# The leaks of the libraries below us (fuzz/lsan-suppressions.txt) are not findings of ours.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/fuzz/lsan-suppressions.txt"

"""Prints the benchmark's Markdown tables from hyperfine's JSON files and the peak memory notes.

    python3 bench/report.py RESULTS_FOLDER FORMAT...

RESULTS_FOLDER holds FORMAT-ROUND.json (one hyperfine call per format and round, the commands
named "ampcon manual", "ampcon automatic", "ffmpeg", "sox", "dd") and rss-FORMAT-MODE.txt (the
kilobytes that /usr/bin/time -v reported). Medians are taken over the runs of every round.
"""

import glob
import json
import os
import statistics
import sys

COMMANDS = ["ampcon manual", "ampcon automatic", "ffmpeg", "sox", "dd"]
LABELS = {"16": "16-bit", "24": "24-bit", "float": "float"}
RSS_LIMIT_MIB = 16.0
FFMPEG_FACTOR = 8.0


def medians(folder, fmt):
    times = {name: [] for name in COMMANDS}
    files = sorted(glob.glob(os.path.join(folder, f"{fmt}-*.json")))
    if not files:
        sys.exit(f"report: no results for {fmt} in {folder}")
    for path in files:
        with open(path) as f:
            results = json.load(f)["results"]
        # The order of the commands turns from round to round: each result carries its name.
        for result in results:
            times[result["command"]].extend(result["times"])
    return {name: statistics.median(values) for name, values in times.items()}


def rss_mib(folder, fmt, mode):
    with open(os.path.join(folder, f"rss-{fmt}-{mode}.txt")) as f:
        return int(f.read().strip()) / 1024.0


def verdict(ok):
    return "PASS" if ok else "FAIL"


def main():
    folder, formats = sys.argv[1], sys.argv[2:]
    rows = []
    for fmt in formats:
        m = medians(folder, fmt)
        rows.append((fmt, m, rss_mib(folder, fmt, "manual"), rss_mib(folder, fmt, "auto")))

    print("Median seconds")
    print()
    print("| input | " + " | ".join(COMMANDS) + " |")
    print("|---|" + "---:|" * len(COMMANDS))
    for fmt, m, _, _ in rows:
        print(f"| {LABELS[fmt]} | " + " | ".join(f"{m[c]:.3f}" for c in COMMANDS) + " |")
    print()

    print("Targets (value, limit, verdict)")
    print()
    header = [
        "manual / dd",
        "automatic / dd",
        "ffmpeg / manual",
        "ffmpeg / automatic",
        "peak RSS manual",
        "peak RSS automatic",
    ]
    print("| input | " + " | ".join(header) + " |")
    print("|---|" + "---|" * len(header))
    passed = total = 0
    for fmt, m, rss_manual, rss_auto in rows:
        manual_limit, auto_limit = (1.4, 1.8) if fmt == "16" else (2.0, 2.4)
        manual, auto, ffmpeg, dd = (
            m["ampcon manual"],
            m["ampcon automatic"],
            m["ffmpeg"],
            m["dd"],
        )
        checks = [
            (manual / dd, "x", f"<= {manual_limit:g}x", manual / dd <= manual_limit),
            (auto / dd, "x", f"<= {auto_limit:g}x", auto / dd <= auto_limit),
            (ffmpeg / manual, "x", f">= {FFMPEG_FACTOR:g}x", ffmpeg / manual >= FFMPEG_FACTOR),
            (ffmpeg / auto, "x", f">= {FFMPEG_FACTOR:g}x", ffmpeg / auto >= FFMPEG_FACTOR),
            (rss_manual, " MiB", f"<= {RSS_LIMIT_MIB:g} MiB", rss_manual <= RSS_LIMIT_MIB),
            (rss_auto, " MiB", f"<= {RSS_LIMIT_MIB:g} MiB", rss_auto <= RSS_LIMIT_MIB),
        ]
        cells = []
        for value, unit, limit, ok in checks:
            cells.append(f"{value:.2f}{unit} ({limit}) {verdict(ok)}")
            passed += ok
            total += 1
        print(f"| {LABELS[fmt]} | " + " | ".join(cells) + " |")
    print()
    print(f"{passed} of {total} targets met.")


if __name__ == "__main__":
    main()

"""Prints the benchmark's Markdown tables from hyperfine's JSON files and the peak memory notes.

    python3 bench/report.py RESULTS_FOLDER FORMAT...

RESULTS_FOLDER holds FORMAT-ROUND.json (one hyperfine call per format and round, the commands
named "ampcon manual", "ampcon automatic", "ffmpeg", "sox", "dd", and with BENCH_BEFORE also
"before manual" and "before automatic") and rss-FORMAT-NAME-MODE.txt (the kilobytes that
/usr/bin/time -v reported for ampcon, NAME "ampcon" or "before"). Medians are taken over the runs
of every round.
"""

import glob
import json
import os
import statistics
import sys

COMMANDS = ["ampcon manual", "ampcon automatic", "ffmpeg", "sox", "dd"]
BEFORE = ["before manual", "before automatic"]
LABELS = {"16": "16-bit", "24": "24-bit", "float": "float"}
RSS_LIMIT_MIB = 16.0
FFMPEG_FACTOR = 10.0
# The ratios to the copy that ampcon must stay within: manual, automatic.
LIMITS = {"16": (1.6, 2.0), "24": (2.0, 2.5), "float": (2.0, 2.5)}


def medians(folder, fmt):
    times = {}
    files = sorted(glob.glob(os.path.join(folder, f"{fmt}-*.json")))
    if not files:
        sys.exit(f"report: no results for {fmt} in {folder}")
    for path in files:
        with open(path) as f:
            results = json.load(f)["results"]
        # The order of the commands turns from round to round: each result carries its name.
        for result in results:
            times.setdefault(result["command"], []).extend(result["times"])
    return {name: statistics.median(values) for name, values in times.items()}


def rss_mib(folder, fmt, name, mode):
    path = os.path.join(folder, f"rss-{fmt}-{name}-{mode}.txt")
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return int(f.read().strip()) / 1024.0


def verdict(ok):
    return "PASS" if ok else "FAIL"


def main():
    folder, formats = sys.argv[1], sys.argv[2:]
    rows = []
    for fmt in formats:
        rows.append((fmt, medians(folder, fmt)))
    compared = all(all(c in m for c in BEFORE) for _, m in rows)
    commands = COMMANDS + (BEFORE if compared else [])

    print("Median seconds")
    print()
    print("| input | " + " | ".join(commands) + " |")
    print("|---|" + "---:|" * len(commands))
    for fmt, m in rows:
        print(f"| {LABELS[fmt]} | " + " | ".join(f"{m[c]:.3f}" for c in commands) + " |")
    print()

    if compared:
        print("Before and after, as ratios to the copy (dd) of the same round")
        print()
        print(
            "| input | copy (dd) | build | manual | automatic | manual / copy | automatic / copy "
            "| one-thread ffmpeg / manual | peak RSS manual | peak RSS automatic |"
        )
        print("|---|---:|---|---:|---:|---:|---:|---:|---:|---:|")
        for fmt, m in rows:
            for build, manual, auto, name in (
                ("before", "before manual", "before automatic", "before"),
                ("after", "ampcon manual", "ampcon automatic", "ampcon"),
            ):
                rss = [rss_mib(folder, fmt, name, mode) for mode in ("manual", "auto")]
                print(
                    f"| {LABELS[fmt]} | {m['dd']:.3f} s | {build} | {m[manual]:.3f} s "
                    f"| {m[auto]:.3f} s | {m[manual] / m['dd']:.2f} | {m[auto] / m['dd']:.2f} "
                    f"| {m['ffmpeg'] / m[manual]:.1f} | "
                    + " | ".join("?" if r is None else f"{r:.1f} MiB" for r in rss)
                    + " |"
                )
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
    for fmt, m in rows:
        manual_limit, auto_limit = LIMITS[fmt]
        manual, auto, ffmpeg, dd = (
            m["ampcon manual"],
            m["ampcon automatic"],
            m["ffmpeg"],
            m["dd"],
        )
        rss_manual = rss_mib(folder, fmt, "ampcon", "manual")
        rss_auto = rss_mib(folder, fmt, "ampcon", "auto")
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
            # Three decimals, so that a value just over its limit does not print as the limit itself.
            cells.append(f"{value:.3f}{unit} ({limit}) {verdict(ok)}")
            passed += ok
            total += 1
        print(f"| {LABELS[fmt]} | " + " | ".join(cells) + " |")
    print()
    print(f"{passed} of {total} targets met.")


if __name__ == "__main__":
    main()

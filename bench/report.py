"""Prints the benchmark's Markdown tables from hyperfine's JSON files and the peak memory notes.

    python3 bench/report.py RESULTS_FOLDER FORMAT...

RESULTS_FOLDER holds FORMAT-ROUND.json (one hyperfine call per format and round, the commands
named "ampcon manual", "ampcon automatic", "ffmpeg", "sox", "dd", and with BENCH_BEFORE also
"before manual" and "before automatic") and rss-FORMAT-NAME-MODE.txt (the kilobytes that
/usr/bin/time -v reported for ampcon, NAME "ampcon" or "before"). Medians are taken over the runs
of every round.

With the loudness section it also holds, for each input length LEN, loudLEN-ROUND.json (the
commands "loudnorm measure" and "loudnorm apply", once a round) and loudLEN-ROUND-ampcon.json
("ampcon plain", "ampcon curve" and "ampcon report", several runs a round; with BENCH_BEFORE also
"ampcon before plain", "ampcon before curve" and "ampcon before report"), rss-loud-LEN-NAME.txt,
and folder-ROUND.json ("ampcon folder", "ampcon one by one", with BENCH_BEFORE "ampcon before
folder") with rss-folder.txt for the folder run; their tables follow the others.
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
LOUDNESS = ["ampcon loudness", "ampcon report", "loudnorm measure", "loudnorm apply"]
# ffmpeg's two loudnorm passes over ampcon's loudness run, and its measuring pass over ampcon's
# report.
LOUDNORM_FACTOR = 50.0
# A folder run against its files one by one, and its peak memory.
FOLDER_FACTOR = 1.6
FOLDER_RSS_LIMIT_MIB = 64.0
REPORT_FACTOR = 100.0
LOUDNESS_RSS_LIMIT_MIB = 32.0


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


def loudness_report(folder):
    """The loudness section's tables and targets; prints nothing when the section did not run."""
    lengths = sorted(
        {int(os.path.basename(p)[len("loud"):].split("-")[0])
         for p in glob.glob(os.path.join(folder, "loud*-*.json"))}
    )
    if not lengths:
        return
    print()
    print("Loudness, 16-bit stereo 44.1 kHz inputs, ffmpeg on one thread: median seconds")
    print()
    print(
        "| input | ampcon /u=-18 (plain gain) | ampcon /u=-16 (curve) | ampcon /r "
        "| loudnorm measuring pass | loudnorm applying pass |"
    )
    print("|---|---:|---:|---:|---:|---:|")
    checks = []
    for length in lengths:
        m = medians(folder, f"loud{length}")
        label = f"{length // 60} min"
        print(
            f"| {label} | {m['ampcon plain']:.3f} | {m['ampcon curve']:.3f} "
            f"| {m['ampcon report']:.3f} | {m['loudnorm measure']:.3f} "
            f"| {m['loudnorm apply']:.3f} |"
        )
        # The two-pass loudnorm counted as its measuring pass twice, as the targets state it.
        twice = 2 * m["loudnorm measure"]
        for name, key in (("plain gain", "ampcon plain"), ("curve", "ampcon curve")):
            checks.append((f"{label}: 2 x loudnorm measuring pass / ampcon {name}",
                           twice / m[key], "x", f">= {LOUDNORM_FACTOR:g}x",
                           twice / m[key] >= LOUDNORM_FACTOR))
        checks.append((f"{label}: loudnorm measuring pass / ampcon /r",
                       m["loudnorm measure"] / m["ampcon report"], "x",
                       f">= {REPORT_FACTOR:g}x",
                       m["loudnorm measure"] / m["ampcon report"] >= REPORT_FACTOR))
        report_rss = loud_rss_mib(folder, length, "report")
        checks.append((f"{label}: peak RSS /r", report_rss, " MiB",
                       f"<= {LOUDNESS_RSS_LIMIT_MIB:g} MiB",
                       report_rss is not None and report_rss <= LOUDNESS_RSS_LIMIT_MIB))
    if any("ampcon before curve" in medians(folder, f"loud{length}") for length in lengths):
        print()
        print("Loudness mode and the report, before and after (BENCH_BEFORE): median seconds")
        print()
        print("| input | run | before | after | after / before |")
        print("|---|---|---:|---:|---:|")
        for length in lengths:
            m = medians(folder, f"loud{length}")
            for name, run in (("plain", "/u=-18 (plain gain)"), ("curve", "/u=-16 (curve)"),
                              ("report", "/r")):
                b, a = m[f"ampcon before {name}"], m[f"ampcon {name}"]
                print(f"| {length // 60} min | {run} | {b:.3f} | {a:.3f} | {a / b:.3f} |")
    if glob.glob(os.path.join(folder, "folder-*.json")):
        m = medians(folder, "folder")
        loudnorm = m["loudnorm each"]
        print()
        print("A folder of song-like files of 3 to 5 minutes, loudness mode (/u=-16 /p=-1): seconds")
        print()
        print("| ampcon /f (folder run) | ampcon one by one | loudnorm's two passes over each |")
        print("|---:|---:|---:|")
        print(f"| {m['ampcon folder']:.3f} | {m['ampcon one by one']:.3f} | {loudnorm:.3f} |")
        if "ampcon before folder" in m:
            print()
            print(f"Folder run before (BENCH_BEFORE): {m['ampcon before folder']:.3f} s; after / "
                  f"before {m['ampcon folder'] / m['ampcon before folder']:.3f}")
        folder_rss = None
        path = os.path.join(folder, "rss-folder.txt")
        if os.path.exists(path):
            with open(path) as f:
                folder_rss = int(f.read().strip()) / 1024.0
        checks += [
            ("folder: one by one / folder run", m["ampcon one by one"] / m["ampcon folder"], "x",
             f">= {FOLDER_FACTOR:g}x", m["ampcon one by one"] / m["ampcon folder"] >= FOLDER_FACTOR),
            ("folder: loudnorm over each / folder run", loudnorm / m["ampcon folder"], "x",
             f">= {LOUDNORM_FACTOR:g}x", loudnorm / m["ampcon folder"] >= LOUDNORM_FACTOR),
            ("folder: peak RSS", folder_rss, " MiB", f"<= {FOLDER_RSS_LIMIT_MIB:g} MiB",
             folder_rss is not None and folder_rss <= FOLDER_RSS_LIMIT_MIB),
        ]
    print()
    print("Loudness targets (value, limit, verdict)")
    print()
    print("| target | value | limit | verdict |")
    print("|---|---:|---|---|")
    for name, value, unit, limit, ok in checks:
        shown = "?" if value is None else f"{value:.3f}{unit}"
        print(f"| {name} | {shown} | {limit} | {verdict(ok)} |")
    print()
    print(f"{sum(ok for *_, ok in checks)} of {len(checks)} loudness targets met.")


def loud_rss_mib(folder, length, name):
    path = os.path.join(folder, f"rss-loud-{length}-{name}.txt")
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return int(f.read().strip()) / 1024.0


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
    loudness_report(folder)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Runs the benchmarks pinned to one core and compares them with the baseline.

Each benchmark runs several times, a process each time; every counter
(realtime, ratio, ...) is reported as the median of the runs with its range,
next to the baseline in bench/baseline.json. A median more than 5 % away from
the baseline and a changed output hash (the "hash=" labels) are flagged. With
--against, a second build's benchmarks run alternated with this build's,
benchmark by benchmark, so that both see the same load on the machine; their
ratio is then also given pair by pair (median and range).

  scripts/bench.py                      build build/bench (Release) and compare
  scripts/bench.py --update             ... and write the medians as the baseline
  scripts/bench.py --add-new            ... and add the medians of cases the baseline lacks
  scripts/bench.py --against build/old  before (build/old) against after

Run by hand on a machine that is as quiet as it gets: the load average at the
start and the end is printed with the results.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
PROGRAMS = ["bench_plugin", "bench_voices", "bench_osc", "bench_fx", "bench_import", "bench_animated", "bench_zoom",
            "bench_browser"]
# Fields of a benchmark record that are not counters.
NOT_COUNTERS = {
    "name", "family_index", "per_family_instance_index", "run_name", "run_type", "repetitions",
    "repetition_index", "threads", "iterations", "real_time", "cpu_time", "time_unit", "label",
    "error_occurred", "error_message", "aggregate_name", "aggregate_unit", "skipped",
}
THRESHOLD = 0.05


def idlest_core(seconds: float = 2.0) -> int:
    """The core that was busy least over the next `seconds` (from /proc/stat)."""
    def snap() -> dict:
        busy = {}
        for line in Path("/proc/stat").read_text().splitlines():
            f = line.split()
            if f[0].startswith("cpu") and f[0][3:].isdigit():
                v = [int(x) for x in f[1:]]
                busy[int(f[0][3:])] = (sum(v), v[3] + v[4])  # all, idle and waiting
        return busy
    a = snap()
    time.sleep(seconds)
    b = snap()
    return min(a, key=lambda c: (b[c][0] - a[c][0]) - (b[c][1] - a[c][1]))


def build(build_dir: Path) -> None:
    subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build_dir), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DQL_TESTS=OFF", "-DQL_BENCH=ON"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(build_dir), "-j", "3", "--target", *PROGRAMS, "quorlander_clap"],
                   check=True)


def run_once(program: Path, core: int, min_time: float, pattern: str) -> dict:
    """One process: every benchmark's counters and label, by name."""
    cmd = ["taskset", "-c", str(core), str(program), "--benchmark_format=json",
           f"--benchmark_min_time={min_time}"]
    if pattern:
        cmd.append(f"--benchmark_filter={pattern}")
    # The plug-in benchmark loads the plug-in of the build it belongs to,
    # wherever that build folder has been put since.
    env = dict(os.environ, QUORLANDER_CLAP=str(program.parent.parent / "Quorlander.clap"))
    out = subprocess.run(cmd, check=True, capture_output=True, text=True, env=env).stdout
    results = {}
    if not out.strip():  # the filter matched none of this program's benchmarks
        return results
    for b in json.loads(out).get("benchmarks", []):
        if b.get("run_type") != "iteration" or b.get("error_occurred"):
            continue
        counters = {k: float(v) for k, v in b.items() if k not in NOT_COUNTERS and isinstance(v, (int, float))}
        results[b["name"]] = {"counters": counters, "label": b.get("label", "")}
    return results


def cases(program: Path, pattern: str) -> list:
    """The names of a program's benchmarks (those matching the pattern)."""
    cmd = [str(program), "--benchmark_list_tests"] + ([f"--benchmark_filter={pattern}"] if pattern else [])
    out = subprocess.run(cmd, capture_output=True, text=True).stdout
    return [line.strip() for line in out.splitlines() if line.strip()]


def collect(builds: list, runs: int, core: int, min_time: float, pattern: str) -> list:
    """For each build: name -> {"counters": {counter: [values]}, "label": label}.

    Benchmark by benchmark, the builds take turns, so that the two runs of a
    pair are seconds apart."""
    gathered = [dict() for _ in builds]
    for r in range(runs):
        for name in PROGRAMS:
            programs = [b / "bench" / name for b in builds]
            if not programs[0].exists():
                continue
            print(f"run {r + 1}/{runs}: {name}", file=sys.stderr)
            for case in cases(programs[0], pattern):
                for i, program in enumerate(programs):
                    if not program.exists():
                        continue
                    for bench, got in run_once(program, core, min_time, "^" + case + "$").items():
                        entry = gathered[i].setdefault(bench, {"counters": {}, "label": got["label"]})
                        for k, v in got["counters"].items():
                            entry["counters"].setdefault(k, []).append(v)
                        if got["label"] != entry["label"]:
                            entry["label"] = "changing: " + got["label"]
    return gathered


def summary(values: list) -> dict:
    return {"median": statistics.median(values), "min": min(values), "max": max(values), "runs": len(values)}


def summarise(gathered: dict) -> dict:
    return {name: {"counters": {k: summary(v) for k, v in e["counters"].items()}, "label": e["label"]}
            for name, e in gathered.items()}


def fmt(s: dict) -> str:
    return f"{s['median']:.4g} [{s['min']:.4g}..{s['max']:.4g}]"


def paired(now: list, before: list) -> str:
    """The median and range of now / before over the runs, pair by pair."""
    ratios = [a / b for a, b in zip(now, before) if b]
    if not ratios:
        return "-"
    return f"x{statistics.median(ratios):.3g} [{min(ratios):.3g}..{max(ratios):.3g}]"


def report(now: dict, base: dict, before: dict | None, raw_now: dict, raw_before: dict | None) -> int:
    """Prints the table; the number of flagged lines."""
    flagged = 0
    head = f"{'benchmark':58} {'counter':20} "
    head += (f"{'before':26} {'now / before, paired':26} " if before is not None else "")
    head += f"{'now (median [range])':26} {'baseline':10} change"
    print(head)
    for name in sorted(now):
        entry = now[name]
        old = base.get(name, {})
        for k, s in sorted(entry["counters"].items()):
            line = f"{name:58} {k:20} "
            if before is not None:
                b = before.get(name, {}).get("counters", {}).get(k)
                line += f"{fmt(b) if b else '-':26} "
                pairs = raw_before.get(name, {}).get("counters", {}).get(k, []) if raw_before else []
                line += f"{paired(raw_now[name]['counters'][k], pairs):26} "
            line += f"{fmt(s):26} "
            ref = old.get("counters", {}).get(k)
            if ref:
                change = s["median"] / ref["median"] - 1.0 if ref["median"] else 0.0
                mark = "  <-- moved" if abs(change) > THRESHOLD else ""
                flagged += 1 if mark else 0
                line += f"{ref['median']:<10.4g} {change:+.1%}{mark}"
            else:
                line += f"{'-':10} new"
            print(line)
        label, ref_label = entry["label"], old.get("label")
        if label.startswith("hash=") or label.startswith("changing"):
            if ref_label is not None and label != ref_label:
                print(f"{name:58} {'output':20} {label} (baseline {ref_label})  <-- sound changed")
                flagged += 1
            elif label.startswith("changing"):
                print(f"{name:58} {'output':20} {label}  <-- not repeatable")
                flagged += 1
    return flagged


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", type=Path, default=ROOT / "build" / "bench", help="build folder (made as Release)")
    ap.add_argument("--no-build", action="store_true", help="take the build folders as they are")
    ap.add_argument("--against", type=Path, help="a second build folder, run alternated with the first")
    ap.add_argument("--runs", type=int, default=5, help="runs of each benchmark (default 5)")
    ap.add_argument("--core", type=int, help="core to pin to (default: the one least busy just before)")
    ap.add_argument("--min-time", type=float, default=0.5, help="seconds per benchmark and run (default 0.5)")
    ap.add_argument("--filter", default="", help="benchmark name pattern, as --benchmark_filter")
    ap.add_argument("--baseline", type=Path, default=ROOT / "bench" / "baseline.json")
    ap.add_argument("--update", action="store_true", help="write this build's medians as the baseline")
    ap.add_argument("--add-new", action="store_true",
                    help="add this build's medians of the cases the baseline lacks, keeping the others")
    args = ap.parse_args()

    if not args.no_build:
        build(args.build)
    builds = [args.build] + ([args.against] if args.against else [])
    if args.core is None:
        args.core = idlest_core()
    load_start = os.getloadavg()
    started = time.time()
    gathered = collect(builds, args.runs, args.core, args.min_time, args.filter)
    load_end = os.getloadavg()
    now = summarise(gathered[0])
    before = summarise(gathered[1]) if args.against else None
    base = json.loads(args.baseline.read_text())["results"] if args.baseline.exists() else {}

    print(f"{args.runs} runs of each benchmark on core {args.core}, {time.time() - started:.0f} s; load average "
          f"{load_start[0]:.2f} at the start, {load_end[0]:.2f} at the end ({os.cpu_count()} cores)")
    flagged = report(now, base, before, gathered[0], gathered[1] if args.against else None)
    if args.update:
        cpu = ""
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
        record = {"machine": cpu, "runs": args.runs, "core": args.core,
                  "load_average": [round(load_start[0], 2), round(load_end[0], 2)], "results": now}
        args.baseline.write_text(json.dumps(record, indent=1, sort_keys=True) + "\n")
        print(f"baseline written to {args.baseline}")
    elif args.add_new:
        record = json.loads(args.baseline.read_text()) if args.baseline.exists() else {"results": {}}
        added = {name: entry for name, entry in now.items() if name not in record["results"]}
        record["results"].update(added)
        args.baseline.write_text(json.dumps(record, indent=1, sort_keys=True) + "\n")
        print(f"{len(added)} cases added to {args.baseline}")
    elif flagged:
        print(f"{flagged} lines moved beyond {THRESHOLD:.0%} or changed sound")
    return 0


if __name__ == "__main__":
    sys.exit(main())

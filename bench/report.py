#!/usr/bin/env python3
"""Prints the benchmark tables from the pairs' Google Benchmark JSON files
against bench/targets.tsv.

Usage: report.py TARGETS PER_CORE_DIR [MULTI_THREAD_DIR]
Each directory holds the JSON output of every bench/*_bench program. A pair
entry carries the counters ours_ms, peer_ms and ratio (the median of the
per-round ratios, bench/support/BenchPairs.h). The first table holds the
targets; the second, informational, shows the same pairs with the peers at
their default thread count.
"""
import glob
import json
import os
import sys


def load_pairs(folder):
    pairs = {}
    for path in sorted(glob.glob(os.path.join(folder, "*.json"))):
        with open(path, encoding="utf-8") as source:
            data = json.load(source)
        for entry in data.get("benchmarks", []):
            if "ratio" not in entry:
                continue
            name = entry["run_name"].split("/iterations:")[0].split("/manual_time")[0]
            pairs[name] = entry
    return pairs


def machine(folder):
    """The processor's name and the vector target the programs recorded."""
    model = "unknown processor"
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as info:
            for line in info:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    targets = set()
    for path in glob.glob(os.path.join(folder, "*.json")):
        with open(path, encoding="utf-8") as source:
            targets.add(json.load(source).get("context", {}).get("vector_target", "unknown"))
    return f"{model}, {os.cpu_count()} logical processors; vector loops: {', '.join(sorted(targets))}"


def read_targets(path):
    rows = []
    with open(path, encoding="utf-8") as targets:
        for line in targets:
            if line.startswith("#") or not line.strip():
                continue
            case, pair, peer, target = line.rstrip("\n").split("\t")
            rows.append((case, pair, peer, None if target == "-" else float(target)))
    return rows


def print_table(rows, pairs, with_targets):
    header = ("case", "ours", "peer", "peer median", "ours/peer")
    if with_targets:
        header += ("target", "")
    table = [header]
    met = 0
    counted = 0
    for case, pair, peer, target in rows:
        entry = pairs.get(pair)
        ours = f"{entry['ours_ms']:.2f} ms" if entry else "-"
        theirs = f"{entry['peer_ms']:.2f} ms" if entry else "-"
        ratio = f"{entry['ratio']:.2f}" if entry else "-"
        row = (case, ours, peer, theirs, ratio)
        if with_targets:
            if target is None:
                row += ("-", "(informational)")
            else:
                counted += 1
                ok = entry is not None and entry["ratio"] <= target
                met += ok
                row += (f"≤ {target:g}", "met" if ok else ("missed" if entry else "missed (not measured)"))
        table.append(row)
    widths = [max(len(str(row[i])) for row in table) for i in range(len(header))]
    for row in table:
        print("  ".join(str(cell).ljust(width) for cell, width in zip(row, widths)).rstrip())
    return met, counted


def main(targets_path, per_core, multi_thread=None):
    rows = read_targets(targets_path)
    print(f"Machine: {machine(per_core)}")
    print("Per core: every figure is one thread's (the library starts no threads; the peers are held to one).")
    print("Each ratio is the median of ours / peer over rounds that run the two alternately.")
    met, counted = print_table(rows, load_pairs(per_core), True)
    if multi_thread:
        print()
        print("Informational: the same pairs with the peers at their default thread count (ours on one thread).")
        print_table(rows, load_pairs(multi_thread), False)
    print(f"targets met: {met} of {counted}")


if __name__ == "__main__":
    main(*sys.argv[1:])

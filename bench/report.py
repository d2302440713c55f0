#!/usr/bin/env python3
"""Prints the benchmark table from Google Benchmark JSON files and the
Python peers' JSON, against bench/targets.tsv.

Usage: report.py TARGETS RESULT.json...
Each JSON holds either Google Benchmark output (median aggregates) or a
{"benchmarks": [{"name", "median_ns"}]} list from peers.py.
"""
import json
import re
import sys


def load_medians(paths):
    medians = {}
    for path in paths:
        with open(path, encoding="utf-8") as source:
            data = json.load(source)
        for entry in data.get("benchmarks", []):
            if "median_ns" in entry:
                medians[entry["name"]] = entry["median_ns"]
            elif entry.get("aggregate_name") == "median":
                scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[entry.get("time_unit", "ns")]
                # Google Benchmark appends what was fixed for the run
                # ("/iterations:3/real_time"); the targets name the case alone.
                name = re.sub(r"/(iterations:[0-9]+|real_time|manual_time)", "", entry["run_name"])
                medians[name] = entry["real_time"] * scale
    return medians


def show(ns):
    return "-" if ns is None else f"{ns / 1e6:.2f} ms"


def main(targets_path, result_paths):
    medians = load_medians(result_paths)
    rows = []
    with open(targets_path, encoding="utf-8") as targets:
        for line in targets:
            if line.startswith("#") or not line.strip():
                continue
            case, ours, peer, peer_name, target = line.rstrip("\n").split("\t")
            rows.append((case, medians.get(ours), peer, medians.get(peer_name), float(target)))
    header = ("case", "ours", "peer", "peer median", "ours/peer", "target", "")
    table = [header]
    met = 0
    for case, ours, peer, theirs, target in rows:
        if ours is None or theirs is None:
            table.append((case, show(ours), peer, show(theirs), "-", f"≤ {target:g}", "missed (not measured)"))
            continue
        ratio = ours / theirs
        ok = ratio <= target
        met += ok
        table.append((case, show(ours), peer, show(theirs), f"{ratio:.2f}", f"≤ {target:g}", "met" if ok else "missed"))
    widths = [max(len(str(row[i])) for row in table) for i in range(len(header))]
    for row in table:
        print("  ".join(str(cell).ljust(width) for cell, width in zip(row, widths)).rstrip())
    print(f"targets met: {met} of {len(rows)}")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])

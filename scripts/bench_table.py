#!/usr/bin/env python3
"""Prints the table of benchmark figures and their goals.

Usage: bench_table.py GOALS RESULTS_DIR

GOALS lists the rows (see bench/goals.txt for the format); RESULTS_DIR holds the Google
Benchmark JSON files (--benchmark_out) of the benchmark programs. Only the standard library.
"""

import json
import pathlib
import re
import statistics
import sys

TIME_UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
# Parts of a run's name that say how it was run, not what it measures.
RUN_SUFFIX = re.compile(
    r"/(?:iterations|repeats|min_time|min_warmup_time|threads):[^/]*|/(?:manual|real|process)_time"
)
STATS = {
    "median": statistics.median,
    "mean": statistics.mean,
    "min": min,
    "max": max,
}


class RowError(Exception):
    pass


def load_runs(results_dir):
    """The results by benchmark name: every run (repetition), and the aggregates by statistic
    for a benchmark that reports only those."""
    runs, aggregates = {}, {}
    for path in sorted(pathlib.Path(results_dir).glob("*.json")):
        try:
            data = json.loads(path.read_text())
        except (OSError, ValueError) as e:
            print(f"bench: cannot read {path}: {e}", file=sys.stderr)
            continue
        for b in data.get("benchmarks", []):
            name = RUN_SUFFIX.sub("", b.get("run_name", b.get("name", "")))
            if b.get("run_type", "iteration") == "iteration":
                runs.setdefault(name, []).append(b)
            else:
                aggregates[(name, b.get("aggregate_name"))] = b
    return runs, aggregates


def term_value(term, results):
    """The value of 'STAT NAME [of FIELD]': seconds for a time, the counter's value otherwise.

    Returns (value, is_time)."""
    runs, aggregates = results
    words = term.split()
    if len(words) not in (2, 4) or words[0] not in STATS or (len(words) == 4 and words[2] != "of"):
        raise RowError(f"cannot read '{term}'")
    stat, name = words[0], words[1]
    field = words[3] if len(words) == 4 else "real_time"
    is_time = field in ("real_time", "cpu_time")
    chosen = runs.get(name)
    if not chosen:
        # Aggregates only (ReportAggregatesOnly): the statistic must be one of them.
        if (name, stat) in aggregates:
            chosen, stat = [aggregates[(name, stat)]], "mean"
        elif any(key[0] == name for key in aggregates):
            raise RowError(f"only aggregates reported, no {stat}")
        else:
            raise RowError("not run")
    failed = [r for r in chosen if r.get("error_occurred")]
    if failed:
        message = failed[0].get("error_message", "")
        # What a program cannot measure here (a peer that is not installed) is not a failure.
        raise RowError("not run" if message.startswith("not run") else "failed: " + message)
    values = []
    for r in chosen:
        if field not in r:
            raise RowError(f"no {field}")
        value = float(r[field])
        if is_time:
            value *= TIME_UNITS[r.get("time_unit", "ns")]
        values.append(value)
    return STATS[stat](values), is_time


def parse_goal(text):
    """'<= 50 ms' -> ('<=', 50.0, 'ms'); '-' -> None."""
    text = text.strip()
    if text in ("", "-"):
        return None
    m = re.fullmatch(r"(<=|>=)\s*([0-9.eE+-]+)\s*(\S+)", text)
    if not m:
        raise RowError(f"cannot read goal '{text}'")
    return m.group(1), float(m.group(2)), m.group(3)


def format_number(x):
    if x == 0:
        return "0"
    if abs(x) >= 100:
        return f"{x:.0f}"
    if abs(x) >= 10:
        return f"{x:.1f}"
    if abs(x) >= 1:
        return f"{x:.2f}"
    return f"{x:.3g}"


def evaluate(figure, goal, runs):
    """(value text, goal text, ratio text, verdict) for one row."""
    terms = [t.strip() for t in figure.split(" / ")]
    if len(terms) not in (1, 2):
        raise RowError(f"cannot read '{figure}'")
    value, is_time = term_value(terms[0], runs)
    parsed = parse_goal(goal)
    if len(terms) == 2:
        below, _ = term_value(terms[1], runs)
        if below == 0:
            raise RowError("divides by zero")
        value, is_time, unit = value / below, False, "x"
    elif is_time:
        unit = parsed[2] if parsed else "ms"
        if unit not in TIME_UNITS:
            raise RowError(f"'{unit}' is not a time unit")
        value /= TIME_UNITS[unit]
    else:
        unit = parsed[2] if parsed else ""
    value_text = f"{format_number(value)} {unit}".strip()
    if not parsed:
        return value_text, "-", "", ""
    op, limit, _ = parsed
    ratio = value / limit if limit else float("inf")
    met = value <= limit if op == "<=" else value >= limit
    return value_text, goal.strip(), format_number(ratio), "ok" if met else "MISSED"


def read_goals(path):
    rows = []
    for number, line in enumerate(pathlib.Path(path).read_text().splitlines(), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        parts = [p.strip() for p in line.split("|")]
        if len(parts) != 3:
            sys.exit(f"{path}:{number}: expected 'label | figure | goal'")
        rows.append(parts)
    return rows


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__)
    runs = load_runs(argv[2])
    table = [("figure", "value", "goal", "ratio", "")]
    goals = met = 0
    for label, figure, goal in read_goals(argv[1]):
        try:
            row = evaluate(figure, goal, runs)
        except RowError as e:
            row = ("", goal, "", str(e))
        goals += row[1] != "-"
        met += row[3] == "ok"
        table.append((label,) + row)
    widths = [max(len(r[i]) for r in table) for i in range(5)]
    for i, r in enumerate(table):
        cells = [cell.ljust(w) if c in (0, 4) else cell.rjust(w)
                 for c, (cell, w) in enumerate(zip(r, widths))]
        print("  ".join(cells).rstrip())
        if i == 0:
            print("  ".join("-" * w for w in widths))
    print(f"\n{met} of {goals} goals met (ratio = value / goal); results in {argv[2]}")


if __name__ == "__main__":
    main(sys.argv)

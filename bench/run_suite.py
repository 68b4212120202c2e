#!/usr/bin/env python3
"""Runs the container benchmark suite and writes its results.

    bench/run_suite.py [--build build/default] [--out bench/results]
                       [--min-time 0.05] [--filter REGEX]
                       [--from-json FILE]

Writes, in the output folder:
  suite.json  the benchmark's own JSON output
  results.md  a Markdown table: cost per operation through the host, by
              direct call and of the anchor, the ratios direct/anchor and
              host/direct, and heap bytes per element against the anchor
  cost.svg    a log-log chart (gnuplot) of cost per operation against size,
              one line per container operation (direct call) and per anchor

Every run of the suite is named "<Container>.<Operation>/<way>/<size>" and
reports the counter "op" (seconds per operation, from CPU time) or, for
memory runs, "bytes" (heap bytes per element).
"""
import argparse
import collections
import json
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def run_suite(binary, json_path, min_time, pattern):
    command = [binary, "--benchmark_min_time=%s" % min_time, "--benchmark_format=console",
               "--benchmark_out=%s" % json_path, "--benchmark_out_format=json"]
    if pattern:
        command.append("--benchmark_filter=%s" % pattern)
    print(" ".join(command), flush=True)
    subprocess.run(command, check=True)


def load(json_path):
    """{(name, way, size): value} for costs (ns per op) and for memory (bytes)."""
    with open(json_path) as f:
        data = json.load(f)
    costs, memory = {}, {}
    for run in data.get("benchmarks", []):
        if run.get("error_occurred") or run.get("run_type", "iteration") != "iteration":
            continue
        parts = [part for part in run["name"].split("/") if not part.startswith("iterations:")]
        if len(parts) != 3:
            continue
        name, way, size = parts[0], parts[1], int(parts[2])
        if "bytes" in run:
            memory[(name, way, size)] = float(run["bytes"])
        elif "op" in run:
            costs[(name, way, size)] = float(run["op"]) * 1e9
    return data.get("context", {}), costs, memory


def ns(value):
    if value is None:
        return "-"
    if value >= 1e6:
        return "%.2f ms" % (value / 1e6)
    if value >= 1e3:
        return "%.2f us" % (value / 1e3)
    return "%.1f ns" % value


def bytes_text(value):
    if value is None:
        return "-"
    return "%.3f" % value if value < 10 else "%.1f" % value


def ratio(a, b):
    return "-" if a is None or b is None or b == 0 else "%.2f" % (a / b)


def size_text(size):
    exponent = len(str(size)) - 1
    return "10^%d" % exponent if size == 10 ** exponent else str(size)


def table(context, costs, memory):
    lines = []
    lines.append("Cost per operation (CPU time) through the stand-in host, by direct call of the "
                 "registered function, and of the standard anchor; direct/anchor is what the "
                 "plug-in's own work costs against the anchor, host/direct what the host's dispatch adds.")
    lines.append("")
    lines.append("| Operation | Size | Host | Direct | Anchor | Direct/anchor | Host/direct |")
    lines.append("|---|---:|---:|---:|---:|---:|---:|")
    names = sorted({key[0] for key in costs}, key=order_key)
    for name in names:
        sizes = sorted({key[2] for key in costs if key[0] == name})
        for size in sizes:
            host = costs.get((name, "host", size))
            direct = costs.get((name, "direct", size))
            anchor = costs.get((name, "anchor", size))
            lines.append("| %s | %s | %s | %s | %s | %s | %s |" % (
                name, size_text(size), ns(host), ns(direct), ns(anchor), ratio(direct, anchor), ratio(host, direct)))
    if memory:
        lines.append("")
        lines.append("Heap bytes per element (per bit for BitArray, per token for StringTokenizerArray) "
                     "after filling, against the anchor holding the same elements.")
        lines.append("")
        lines.append("| Container | Size | Plug-in | Anchor | Plug-in/anchor |")
        lines.append("|---|---:|---:|---:|---:|")
        for name in sorted({key[0] for key in memory}, key=order_key):
            for size in sorted({key[2] for key in memory if key[0] == name}):
                plugin = memory.get((name, "plugin", size))
                anchor = memory.get((name, "anchor", size))
                lines.append("| %s | %s | %s | %s | %s |" % (
                    name.replace(".Memory", ""), size_text(size), bytes_text(plugin), bytes_text(anchor),
                    ratio(plugin, anchor)))
    if context:
        lines.append("")
        lines.append("Machine: %s CPUs at %s MHz, load average %s when the run started." % (
            context.get("num_cpus", "?"), context.get("mhz_per_cpu", "?"),
            ", ".join("%.1f" % x for x in context.get("load_avg", [])) or "?"))
    return "\n".join(lines) + "\n"


ORDER = ["AVLTree", "ObjectSet", "ObjectQueue", "VariantQueue", "ObjectStack", "VariantStack",
         "StringTokenizerList", "StringTokenizerArray", "StringMultiTokenizerList", "BitArray"]


def order_key(name):
    container = name.split(".")[0]
    return (ORDER.index(container) if container in ORDER else len(ORDER), name)


ANCHOR_NAMES = {
    "AVLTree.Exists(integer)": "std::map::count, integer callbacks",
    "AVLTree.Exists(string)": "std::map::count, string callbacks",
    "ObjectSet.Exists": "std::unordered_set::count",
    "ObjectSet.Remove(item)": "std::vector find+erase",
    "ObjectQueue.Push+Pop": "std::deque push_back+pop_front",
    "ObjectStack.Push+Pop": "std::deque push_back+pop_back",
    "StringTokenizerList.ReadAll": "std::string_view split",
    "StringMultiTokenizerList.ReadAll": "std::string_view split, two delimiters",
    "BitArray.IndexOf(True)": "memchr",
    "BitArray.Insert(0)+Remove(0)": "memmove, twice",
    "BitArray.GetAt": "std::vector<bool>[]",
}


def chart(costs, out_dir, svg_path):
    """One line per container operation (direct call) and one per distinct anchor."""
    gnuplot = shutil.which("gnuplot")
    if gnuplot is None:
        print("gnuplot not found: no chart", file=sys.stderr)
        return False
    series = []  # (title, [(size, ns)], dashed)
    for name in sorted({key[0] for key in costs}, key=order_key):
        points = sorted((key[2], value) for key, value in costs.items() if key[0] == name and key[1] == "direct")
        if points:
            series.append((name, points, False))
    for name in sorted({key[0] for key in costs}, key=order_key):
        if name not in ANCHOR_NAMES:
            continue  # the other queues, stacks and tokenizers share one of these anchors
        points = sorted((key[2], value) for key, value in costs.items() if key[0] == name and key[1] == "anchor")
        if points:
            series.append(("anchor: " + ANCHOR_NAMES[name], points, True))
    data_path = os.path.join(out_dir, "cost.dat")
    with open(data_path, "w") as f:
        for title, points, _ in series:
            f.write("# %s\n" % title)
            for size, value in points:
                f.write("%d %.6g\n" % (size, value))
            f.write("\n\n")
    plots = []
    for index, (title, _, dashed) in enumerate(series):
        style = "linespoints dashtype 2 pointtype 6" if dashed else "linespoints pointtype 7"
        plots.append("'%s' index %d using 1:2 with %s linewidth 1.5 title \"%s\"" % (
            data_path, index, style, title.replace('"', "'")))
    script = "\n".join([
        "set terminal svg size 1100,760 dynamic font 'sans,11' background rgb 'white'",
        "set output '%s'" % svg_path,
        "set title 'Cost per operation against size: plug-ins by direct call (solid), standard anchors (dashed)'",
        "set logscale xy",
        "set format x '10^{%L}'",
        "set format y '10^{%L}'",
        "set xlabel 'elements (bits for BitArray)'",
        "set ylabel 'ns per operation (per token for tokenizers)'",
        "set grid",
        "set key outside right top vertical font ',9'",
        "plot " + ", \\\n     ".join(plots),
        "",
    ])
    subprocess.run([gnuplot], input=script.encode(), check=True)
    os.remove(data_path)
    return True


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "default"),
                        help="build folder holding bench/suite/osk_suite_bench")
    parser.add_argument("--out", default=os.path.join(HERE, "results"), help="folder for the results")
    parser.add_argument("--min-time", default="0.05", help="benchmark minimum time per run, in seconds")
    parser.add_argument("--filter", default="", help="benchmark filter (regular expression)")
    parser.add_argument("--from-json", default="", help="write the table and chart from an earlier suite.json")
    args = parser.parse_args()

    os.makedirs(args.out, exist_ok=True)
    json_path = os.path.join(args.out, "suite.json")
    if args.from_json:
        json_path = args.from_json
    else:
        binary = os.path.join(args.build, "bench", "suite", "osk_suite_bench")
        if not os.path.exists(binary):
            sys.exit("%s not found: build the default preset first" % binary)
        run_suite(binary, json_path, args.min_time, args.filter)
    context, costs, memory = load(json_path)
    md_path = os.path.join(args.out, "results.md")
    with open(md_path, "w") as f:
        f.write(table(context, costs, memory))
    print("wrote", md_path)
    svg_path = os.path.join(args.out, "cost.svg")
    if chart(costs, args.out, svg_path):
        print("wrote", svg_path)


if __name__ == "__main__":
    main()

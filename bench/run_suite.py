#!/usr/bin/env python3
"""Runs the container benchmark suite and writes its results.

    bench/run_suite.py [--build build/default] [--out bench/results]
                       [--min-time 0.05] [--repetitions 3] [--filter REGEX]
                       [--from-json FILE] [--readme README.md | --no-readme]

Writes, in the output folder:
  suite.json  the benchmark's own JSON output
  results.md  Markdown tables: cost per operation through the host, by
              direct call, of the host floor, the plug-in's own work
              (direct - floor) and of the anchor, with the ratios
              direct/anchor, own/anchor and host/direct; the goals checked
              against them; heap bytes per element against the anchor; the
              load average before and after the run
  cost.svg    a log-log chart (gnuplot) of cost per operation against size:
              by direct call beside own work, one line per container
              operation, with the anchors
and puts results.md into the README between its two result markers.

Every run of the suite is named "<Container>.<Operation>/<way>/<size>" and
reports the counter "op" (seconds per operation, from CPU time) or, for
memory runs, "bytes" (heap bytes per element). Each run is repeated and the
smallest figure kept: on a shared machine the smallest is the least disturbed.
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


def load_average():
    try:
        with open("/proc/loadavg") as f:
            return [float(x) for x in f.read().split()[:3]]
    except (OSError, ValueError):
        return []


def run_suite(binary, json_path, min_time, repetitions, pattern):
    command = [binary, "--benchmark_min_time=%s" % min_time, "--benchmark_format=console",
               "--benchmark_out=%s" % json_path, "--benchmark_out_format=json",
               "--benchmark_repetitions=%d" % repetitions]
    if pattern:
        command.append("--benchmark_filter=%s" % pattern)
    print(" ".join(command), flush=True)
    subprocess.run(command, check=True)


def keep_fastest(json_path):
    """Rewrites the benchmark's JSON output with one entry per run: the
    repetition with the smallest figure (what the tables use)."""
    with open(json_path) as f:
        data = json.load(f)
    best = collections.OrderedDict()
    for run in data.get("benchmarks", []):
        if run.get("error_occurred"):
            best.setdefault(run["name"], run)
            continue
        if run.get("run_type", "iteration") != "iteration":
            continue
        figure = run.get("op", run.get("bytes", 0.0))
        kept = best.get(run["name"])
        if kept is None or figure < kept.get("op", kept.get("bytes", 0.0)):
            best[run["name"]] = run
    data["benchmarks"] = list(best.values())
    with open(json_path, "w") as f:
        json.dump(data, f, indent=1)


def load(json_path):
    """{(name, way, size): value} for costs (ns per op) and for memory (bytes),
    the smallest of the repetitions."""
    with open(json_path) as f:
        data = json.load(f)
    costs, memory = {}, {}
    for run in data.get("benchmarks", []):
        if run.get("error_occurred") or run.get("run_type", "iteration") != "iteration":
            continue
        parts = [part for part in run["name"].split("/") if not part.startswith("iterations:")]
        if len(parts) != 3:
            continue
        key = (parts[0], parts[1], int(parts[2]))
        if "bytes" in run:
            memory[key] = min(float(run["bytes"]), memory.get(key, float("inf")))
        elif "op" in run:
            costs[key] = min(float(run["op"]) * 1e9, costs.get(key, float("inf")))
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


def own(costs, name, size):
    """Direct minus floor: the plug-in's own work (None without both)."""
    direct = costs.get((name, "direct", size))
    floor = costs.get((name, "floor", size))
    return None if direct is None or floor is None else max(direct - floor, 0.0)


# The goals, by direct call: (title, operations, sizes, figure, limit), where
# figure is "own" (own/anchor) or "direct" (direct/anchor).
GOALS = [
    ("Tokenizers: own work per token", ["StringTokenizerList.ReadAll", "StringTokenizerArray.ReadAll",
                                        "StringMultiTokenizerList.ReadAll"], (10 ** 3, 10 ** 6), "own", 2.0),
    ("Queues and stacks: own work per Push+Pop", ["ObjectQueue.Push+Pop", "VariantQueue.Push+Pop",
                                                   "ObjectStack.Push+Pop", "VariantStack.Push+Pop"],
     (10 ** 3, 10 ** 6), "own", 3.0),
    ("BitArray Insert(0) against memmove", ["BitArray.Insert(0)"], (10 ** 5, 10 ** 7), "direct", 1.5),
    ("BitArray Remove(0) against memmove", ["BitArray.Remove(0)"], (10 ** 5, 10 ** 7), "direct", 1.5),
    ("BitArray Sort against memset", ["BitArray.Sort(True)"], (10 ** 5, 10 ** 7), "direct", 1.3),
    ("BitArray IndexOf against memchr", ["BitArray.IndexOf(True)"], (10 ** 5, 10 ** 7), "direct", 1.2),
    ("BitArray Append against std::vector<bool>::push_back", ["BitArray.Append"], (10 ** 5, 10 ** 7), "direct",
     1.5),
]


def goals(costs):
    lines = ["| Goal | Limit | Worst | Where | Met |", "|---|---:|---:|---|---|"]
    for title, names, (low, high), figure, limit in GOALS:
        worst, where = None, "-"
        for name in names:
            for size in sorted({key[2] for key in costs if key[0] == name and low <= key[2] <= high}):
                anchor = costs.get((name, "anchor", size))
                value = own(costs, name, size) if figure == "own" else costs.get((name, "direct", size))
                if value is None or not anchor:
                    continue
                if worst is None or value / anchor > worst:
                    worst, where = value / anchor, "%s %s" % (name, size_text(size))
        if worst is None:
            continue
        lines.append("| %s | %.1f | %.2f | %s | %s |" % (title, limit, worst, where, "yes" if worst <= limit else "no"))
    return lines if len(lines) > 2 else []


def table(context, costs, memory, loads):
    lines = []
    lines.append("Cost per operation (CPU time, the smallest of the repetitions) through the stand-in host, "
                 "by direct call of the registered function, of the host floor (the host services that the "
                 "direct call makes, called alone), the plug-in's own work (direct - floor) and the standard "
                 "anchor. Own/anchor is what the plug-in's own work costs against the anchor, host/direct "
                 "what the host's dispatch adds.")
    lines.append("")
    lines.append("| Operation | Size | Host | Direct | Floor | Own | Anchor | Direct/anchor | Own/anchor | Host/direct |")
    lines.append("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    names = sorted({key[0] for key in costs}, key=order_key)
    for name in names:
        sizes = sorted({key[2] for key in costs if key[0] == name})
        for size in sizes:
            host = costs.get((name, "host", size))
            direct = costs.get((name, "direct", size))
            floor = costs.get((name, "floor", size))
            anchor = costs.get((name, "anchor", size))
            mine = own(costs, name, size)
            lines.append("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |" % (
                name, size_text(size), ns(host), ns(direct), ns(floor), ns(mine), ns(anchor),
                ratio(direct, anchor), ratio(mine, anchor), ratio(host, direct)))
    goal_lines = goals(costs)
    if goal_lines:
        lines.append("")
        lines.append("Goals, by direct call (own work for the tokenizers, queues and stacks), in this run:")
        lines.append("")
        lines.extend(goal_lines)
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
        before = loads[0] if loads and loads[0] else context.get("load_avg", [])
        after = loads[1] if loads and len(loads) > 1 else []
        text = "Machine: %s CPUs at %s MHz; load average %s when the run started" % (
            context.get("num_cpus", "?"), context.get("mhz_per_cpu", "?"),
            ", ".join("%.1f" % x for x in before) or "?")
        if after:
            text += ", %s when it ended" % ", ".join("%.1f" % x for x in after)
        if context.get("date"):
            text += " (%s)" % context["date"]
        lines.append("")
        lines.append(text + ".")
    return "\n".join(lines) + "\n"


ORDER = ["AVLTree", "ObjectSet", "ObjectQueue", "VariantQueue", "ObjectStack", "VariantStack",
         "StringTokenizerList", "StringTokenizerArray", "StringMultiTokenizerList", "BitArray"]


def order_key(name):
    container = name.split(".")[0].split("(")[0]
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
    "BitArray.Insert(0)": "memmove",
    "BitArray.Sort(True)": "memset",
    "BitArray.Append": "std::vector<bool>::push_back, per bit",
    "BitArray.GetAt": "std::vector<bool>[]",
}


def chart(costs, out_dir, svg_path):
    """Two panels side by side on the same axes: every container operation by
    direct call (left) and its own work (right), each with the anchors."""
    gnuplot = shutil.which("gnuplot")
    if gnuplot is None:
        print("gnuplot not found: no chart", file=sys.stderr)
        return False
    names = sorted({key[0] for key in costs}, key=order_key)
    direct, mine, anchors = [], [], []  # (title, [(size, ns)])
    for name in names:
        sizes = sorted(key[2] for key in costs if key[0] == name and key[1] == "direct")
        points = [(size, costs[(name, "direct", size)]) for size in sizes]
        if points:
            direct.append((name, points))
        # A zero own cost cannot be drawn on a log scale: it is left out.
        points = [(size, own(costs, name, size)) for size in sizes if own(costs, name, size)]
        if points:
            mine.append((name, points))
        if name in ANCHOR_NAMES:  # the other queues, stacks and tokenizers share one of these anchors
            points = sorted((key[2], value) for key, value in costs.items() if key[0] == name and key[1] == "anchor")
            if points:
                anchors.append(("anchor: " + ANCHOR_NAMES[name], points))
    data_path = os.path.join(out_dir, "cost.dat")
    blocks = []
    with open(data_path, "w") as f:
        for group in (direct, mine, anchors):
            for title, points in group:
                f.write("# %s\n" % title)
                for size, value in points:
                    f.write("%d %.6g\n" % (size, value))
                f.write("\n\n")
                blocks.append(title)
    # Eight colours and, to tell lines of one colour apart, a filled point type per operation.
    colour = {name: index + 1 for index, name in enumerate(names)}
    point = {name: (5, 7, 9, 11, 13, 15)[index // 8 % 6] for index, name in enumerate(names)}
    anchor_colour = {title: len(names) + index + 1 for index, (title, _) in enumerate(anchors)}

    def plot(group, first, keyed):
        parts = []
        for offset, (title, _) in enumerate(group):
            parts.append("'%s' index %d using 1:2 with linespoints pointtype %d linecolor %d linewidth 1.5 %s" % (
                data_path, first + offset, point[title], colour[title],
                'title "%s"' % title.replace('"', "'") if keyed else "notitle"))
        base = len(direct) + len(mine)
        for offset, (title, _) in enumerate(anchors):
            parts.append("'%s' index %d using 1:2 with linespoints dashtype 2 pointtype 6 linecolor %d "
                         "linewidth 1.5 %s" % (data_path, base + offset, anchor_colour[title],
                                               'title "%s"' % title.replace('"', "'") if keyed else "notitle"))
        return "plot " + ", \\\n     ".join(parts)

    script = "\n".join([
        "set terminal svg size 1500,760 dynamic noenhanced font 'sans,11' background rgb 'white'",
        "set output '%s'" % svg_path,
        "set multiplot layout 1,2 title 'Cost per operation against size: plug-ins (solid), standard anchors (dashed)'",
        "set logscale xy",
        "set format x '1e%L'",
        "set format y '1e%L'",
        "set xrange [500:2e7]",
        "set yrange [0.1:*]",
        "set xlabel 'elements (bits for BitArray)'",
        "set ylabel 'ns per operation (per token for tokenizers, per bit for Append)'",
        "set grid",
        "set lmargin 10",
        "set rmargin 1",
        "set title 'By direct call'",
        "unset key",
        plot(direct, 0, False),
        "set title 'Own work: direct call - host floor'",
        "set rmargin 38",
        "set key at screen 0.995, screen 0.93 right top vertical font ',9'",
        plot(mine, len(direct), True),
        "unset multiplot",
        "",
    ])
    subprocess.run([gnuplot], input=script.encode(), check=True)
    os.remove(data_path)
    return True


README_START = "<!-- suite results: written by bench/run_suite.py -->"
README_END = "<!-- end of suite results -->"


def update_readme(readme, text):
    """Replaces what lies between the README's two result markers with text."""
    with open(readme) as f:
        content = f.read()
    start = content.find(README_START)
    end = content.find(README_END)
    if start < 0 or end < start:
        print("%s has no result markers: left alone" % readme, file=sys.stderr)
        return False
    content = content[:start + len(README_START)] + "\n\n" + text + "\n" + content[end:]
    with open(readme, "w") as f:
        f.write(content)
    return True


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "default"),
                        help="build folder holding bench/suite/osk_suite_bench")
    parser.add_argument("--out", default=os.path.join(HERE, "results"), help="folder for the results")
    parser.add_argument("--min-time", default="0.05", help="benchmark minimum time per run, in seconds")
    parser.add_argument("--repetitions", type=int, default=3, help="runs of each benchmark; the smallest counts")
    parser.add_argument("--filter", default="", help="benchmark filter (regular expression)")
    parser.add_argument("--readme", default=os.path.join(ROOT, "README.md"),
                        help="README whose result markers receive the tables")
    parser.add_argument("--no-readme", action="store_true", help="leave the README alone")
    parser.add_argument("--from-json", default="", help="write the table and chart from an earlier suite.json")
    args = parser.parse_args()

    os.makedirs(args.out, exist_ok=True)
    json_path = os.path.join(args.out, "suite.json")
    loads_path = os.path.join(args.out, "loadavg.json")
    if args.from_json:
        json_path = args.from_json
        loads_path = os.path.join(os.path.dirname(os.path.abspath(json_path)), "loadavg.json")
    else:
        binary = os.path.join(args.build, "bench", "suite", "osk_suite_bench")
        if not os.path.exists(binary):
            sys.exit("%s not found: build the default preset first" % binary)
        before = load_average()
        run_suite(binary, json_path, args.min_time, args.repetitions, args.filter)
        keep_fastest(json_path)
        with open(loads_path, "w") as f:
            json.dump([before, load_average()], f)
    loads = []
    if os.path.exists(loads_path):
        with open(loads_path) as f:
            loads = json.load(f)
    context, costs, memory = load(json_path)
    text = table(context, costs, memory, loads)
    md_path = os.path.join(args.out, "results.md")
    with open(md_path, "w") as f:
        f.write(text)
    print("wrote", md_path)
    if not args.no_readme and not args.filter and update_readme(args.readme, text):
        print("wrote", args.readme)
    svg_path = os.path.join(args.out, "cost.svg")
    if chart(costs, args.out, svg_path):
        print("wrote", svg_path)


if __name__ == "__main__":
    main()

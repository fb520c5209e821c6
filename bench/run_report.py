"""The report of bench/run: its benchmark JSON and in-turn timings as tables.

run_report.py BENCHMARK_JSON CPU IN_TURN_JSON
"""
import json, math, statistics, sys

report = json.load(open(sys.argv[1]))
cpu = sys.argv[2]
turns = {entry["file"]: entry for entry in json.load(open(sys.argv[3]))}
results = {}  # (kind, file) -> benchmark entry
for entry in report["benchmarks"]:
    name = entry.get("run_name", entry["name"]).removesuffix("/manual_time")
    if entry.get("run_type") == "aggregate" and entry.get("aggregate_name") != "median":
        continue
    kind, _, file = name.partition("/")
    if entry.get("error_occurred"):
        results.setdefault((kind, file), None)
        continue
    # A median wins over single runs of the same benchmark.
    if entry.get("run_type") == "aggregate" or results.get((kind, file)) is None:
        results[(kind, file)] = entry

def rate(kind, file):
    entry = results.get((kind, file))
    return entry["items_per_second"] / 1e6 if entry and "items_per_second" in entry else None

def ratio(a, b):
    return a / b if a is not None and b is not None and b > 0 else None

def geomean(values):
    values = [v for v in values if v is not None and v > 0]
    return math.exp(sum(math.log(v) for v in values) / len(values)) if values else None

def cell(value, digits=1):
    return "-" if value is None else f"{value:.{digits}f}"

# Files in the order their benchmarks were registered: the corpus, then the
# project's own pictures.
# Each kind's benchmarks were registered as one block, file by file.
families = {}
for entry in report["benchmarks"]:
    kind, _, file = entry.get("run_name", entry["name"]).removesuffix("/manual_time").partition("/")
    if kind in ("decoder", "pipeline", "giflib", "stb"):
        families.setdefault(kind, {})[file] = entry.get("family_index", 0)
order = {}
for kind, indices in families.items():
    start = min(indices.values())
    for file, index in indices.items():
        order[file] = min(order.get(file, index - start), index - start)
files = sorted(order, key=order.get)

print(f"CPU: {cpu}")
# In turn: the median of each file's rounds, giflib's time over the decoder's.
def in_turn(file):
    entry = turns.get(file)
    if not entry or not entry["decoder_ns"] or not entry["giflib_ns"]:
        return None
    return ratio(statistics.median(entry["giflib_ns"]), statistics.median(entry["decoder_ns"]))

def pixels_per_code(file):
    entry = turns.get(file)
    return entry["pixels"] / entry["codes"] if entry and entry["codes"] else None

header = ("file", "pixels", "px/code", "decoder", "pipeline", "giflib", "stb", "dec/gif",
          "in turn", "pipe/gif", "dec/stb")
width = max([len(f) for f in files] + [len("geomean")])
row_format = (f"{{:<{width}}} {{:>9}} {{:>7}} {{:>9}} {{:>9}} {{:>9}} {{:>9}} {{:>8}} {{:>8}} "
              "{:>8} {:>8}")
print(row_format.format(*header))
print(row_format.format("", "", "", "Mpx/s", "Mpx/s", "Mpx/s", "Mpx/s", "(a)/(c)", "(a)/(c)",
                        "(b)/(c)", "(a)/(d)"))
columns = {key: [] for key in ("a", "b", "c", "d", "ac", "turn", "bc", "ad")}
for file in files:
    a, b, c, d = (rate(k, file) for k in ("decoder", "pipeline", "giflib", "stb"))
    entry = results.get(("decoder", file)) or results.get(("giflib", file))
    pixels = int(entry["pixels"]) if entry and "pixels" in entry else None
    values = {"a": a, "b": b, "c": c, "d": d, "ac": ratio(a, c), "turn": in_turn(file),
              "bc": ratio(b, c), "ad": ratio(a, d)}
    for key, value in values.items():
        columns[key].append(value)
    print(row_format.format(file, "-" if pixels is None else pixels,
                            cell(pixels_per_code(file), 1), cell(a), cell(b), cell(c), cell(d),
                            cell(values["ac"], 2), cell(values["turn"], 2),
                            cell(values["bc"], 2), cell(values["ad"], 2)))
means = {key: geomean(values) for key, values in columns.items()}
print(row_format.format("geomean", "", "", cell(means["a"]), cell(means["b"]), cell(means["c"]),
                        cell(means["d"]), cell(means["ac"], 2), cell(means["turn"], 2),
                        cell(means["bc"], 2), cell(means["ad"], 2)))

# Per kind of picture, by decoded pixels per LZW code.
KINDS = (("photographs, < 2.5 px/code", 0, 2.5), ("middle, 2.5-10 px/code", 2.5, 10),
         ("highly compressed, >= 10 px/code", 10, math.inf), ("all", 0, math.inf))
print()
kind_format = "{:<34} {:>5} {:>9} {:>9} {:>9}"
print(kind_format.format("kind (geomean of ratios)", "files", "dec/gif", "in turn", "pipe/gif"))
for name, low, high in KINDS:
    chosen = [i for i, f in enumerate(files)
              if pixels_per_code(f) is not None and low <= pixels_per_code(f) < high]
    print(kind_format.format(name, len(chosen),
                             cell(geomean([columns["ac"][i] for i in chosen]), 2),
                             cell(geomean([columns["turn"][i] for i in chosen]), 2),
                             cell(geomean([columns["bc"][i] for i in chosen]), 2)))
print()

slowest = [(r, f) for r, f in zip(columns["ac"], files) if r is not None]
if slowest:
    r, f = min(slowest)
    print(f"slowest decoder/giflib: {r:.2f} ({f})")
for (kind, file), entry in results.items():
    if kind == "redraw" and entry:
        seconds = entry["real_time"] * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1}[entry["time_unit"]]
        print(f"redraw {file}: {seconds * 1e3:.3f} ms per redraw, "
              f"{entry['items_per_second'] / 1e6:.1f} Mpx/s")
if means["ac"] is not None:
    print(f"geomean decoder/giflib: {means['ac']:.2f}")

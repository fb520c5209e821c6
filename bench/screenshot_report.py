"""The report of bench/screenshot: its benchmark JSON as tables.

screenshot_report.py BENCHMARK_JSON CPU CONVERT IMAGEMAGICK_VERSION CORES
"""
import json, sys

report = json.load(open(sys.argv[1]))
cpu, convert, version, cores = sys.argv[2:6]
median = {}
for entry in report["benchmarks"]:
    if entry.get("run_type") == "aggregate" and entry.get("aggregate_name") != "median":
        continue
    if entry.get("error_occurred"):
        continue
    name = entry.get("run_name", entry["name"]).removesuffix("/manual_time")
    unit = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[entry["time_unit"]]
    # The wall time for whole runs (manual time), the CPU time of the
    # in-process parts, both in milliseconds.
    key = "real_time" if name.startswith("run/") else "cpu_time"
    if entry.get("run_type") == "aggregate" or name not in median:
        median[name] = entry[key] * unit

print(f"CPU: {cpu}, {cores} cores; {version} ({convert})")
for name in ("render/640x480", "png/640x480", "png/640x400-as-4:3"):
    if name in median:
        print(f"{name:<22} {median[name]:7.3f} ms")
files = []
for name in median:
    if name.startswith("run/z100/"):
        files.append(name.removeprefix("run/z100/"))
print()
row = "{:<38} {:>9} {:>9} {:>9} {:>8} {:>8}"
print(row.format("file", "z100", "convert", "1 thread", "z100/", "z100/"))
print(row.format("", "ms", "ms", "ms", "convert", "1 thread"))
for file in files:
    z = median.get(f"run/z100/{file}")
    c = median.get(f"run/convert/{file}")
    one = median.get(f"run/convert-1thread/{file}")
    cell = lambda v: "-" if v is None else f"{v:.1f}"
    ratio = lambda a, b: "-" if a is None or not b else f"{a / b:.2f}"
    print(row.format(file, cell(z), cell(c), cell(one), ratio(z, c), ratio(z, one)))

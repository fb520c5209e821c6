"""One row of bench/count: a file's instruction counts per code and per pixel.

count_report.py IN_TURN_JSON FIRST_COUNT BOTH_COUNT
"""
import json, sys
entries = json.load(open(sys.argv[1]))
first, both = int(sys.argv[2]), int(sys.argv[3])
again = both - first
for e in entries[:1]:
    codes, pixels = max(e['codes'], 1), max(e['pixels'], 1)
    print(f"{e['file'][:36]:<36} {e['pixels']:>9} {e['codes']:>8} | {first / codes:>9.1f} "
          f"{first / pixels:>9.2f} | {again / codes:>9.1f} {again / pixels:>9.2f}")

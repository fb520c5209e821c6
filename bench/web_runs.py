"""The page's side of bench/web: times runs in headless Chromium beside the
native times and prints the table.

web_runs.py ROOT PICTURES_DIR NATIVE_TIMES
"""
import base64, statistics, sys, tempfile
from pathlib import Path

root, pictures, native = Path(sys.argv[1]), Path(sys.argv[2]), sys.argv[3]
sys.path.insert(0, str(root / "tools"))
import web_support

RUNS = 11
native_ms = {line.split()[0]: (float(line.split()[1]), float(line.split()[2]))
             for line in native.splitlines()}
server = web_support.start(root / "build-web")
profile = tempfile.TemporaryDirectory()
driver = web_support.start_browser(profile.name)
try:
    driver.get(web_support.address(server) + "index.html")
    print(f"{'':<40} {'native ms':>17} {'web ms':>17} {'web/native':>17}")
    print(f"{'file':<40} {'median':>8} {'fastest':>8} {'median':>8} {'fastest':>8} "
          f"{'median':>8} {'fastest':>8}")
    for name, (native_median, native_fastest) in native_ms.items():
        data = base64.b64encode((pictures / name).read_bytes()).decode()
        times = []
        for _ in range(RUNS):
            code = driver.execute_async_script(
                "const done = arguments[arguments.length - 1];"
                "const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));"
                "plax.run(bytes, [arguments[1]], {keys: ''})"
                "    .then((r) => done([r.exitCode, plax.runMilliseconds()]));",
                data, name[:-4])
            if code[0] != 0:
                sys.exit(f"bench/web: the page's run of {name} ended with {code[0]}")
            times.append(code[1])
        web_median, web_fastest = statistics.median(times), min(times)
        print(f"{name:<40} {native_median:>8.1f} {native_fastest:>8.1f} {web_median:>8.1f} "
              f"{web_fastest:>8.1f} {web_median / native_median:>8.2f} "
              f"{web_fastest / native_fastest:>8.2f}")
finally:
    driver.quit()
    server.shutdown()
    profile.cleanup()

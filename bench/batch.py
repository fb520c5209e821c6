"""Times a batch of build/z100 against single runs and ImageMagick (see bench/batch)."""
import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROUNDS = 3
PICTURES = 200
MANY = 1000


def imagemagick(name):
    """The real ImageMagick binary `name` (one a Debian package installed)."""
    for folder in os.environ.get("PATH", "").split(os.pathsep):
        candidate = Path(folder) / name
        if not candidate.exists():
            continue
        real = candidate.resolve()
        owned = subprocess.run(["dpkg-query", "-S", str(real)], capture_output=True)
        version = subprocess.run([str(real), "-version"], capture_output=True, text=True)
        if owned.returncode == 0 and "ImageMagick" in version.stdout.split("\n")[0]:
            return str(real)
    sys.exit(f"bench/batch: ImageMagick's {name} is not installed (Debian package imagemagick)")


def archive(corpus, folder, count):
    """`count` corpus GIFs linked into `folder` as p0001.gif ... in turn."""
    sources = sorted((corpus / "real").glob("*.gif")) + sorted((corpus / "malformed").glob("*.gif"))
    folder.mkdir()
    for i in range(count):
        (folder / f"p{i + 1:04}.gif").symlink_to(sources[i % len(sources)].resolve())
    return sorted(folder.glob("*.gif"))


def timed(command, cwd, shell=False):
    out = cwd / "out"
    shutil.rmtree(out, ignore_errors=True)
    out.mkdir()
    start = time.perf_counter()
    subprocess.run(command, cwd=cwd, shell=shell, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, env={**os.environ, "DISPLAY": "", "WAYLAND_DISPLAY": ""})
    return time.perf_counter() - start


def peak_rss_kib(command, cwd):
    """The largest resident set of any one process of the command (KiB)."""
    code = ("import resource, subprocess, sys;"
            "subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL);"
            "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
    result = subprocess.run([sys.executable, "-c", code, *command], cwd=cwd, capture_output=True,
                            text=True, env={**os.environ, "DISPLAY": "", "WAYLAND_DISPLAY": ""})
    return int(result.stdout.strip())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--z100", required=True)
    parser.add_argument("--corpus", required=True)
    args = parser.parse_args()
    z100 = str(Path(args.z100).resolve())
    corpus = Path(args.corpus).resolve()
    mogrify, convert = imagemagick("mogrify"), imagemagick("convert")
    jobs = os.cpu_count() or 1
    with tempfile.TemporaryDirectory() as temp:
        temp = Path(temp)
        pictures = archive(corpus, temp / "pics", PICTURES)
        names = "\n".join(p.name for p in pictures)
        (temp / "names.txt").write_text(names + "\n")
        single = f"{z100} --headless --keys= --screenshot out/$(basename $f .gif).png -- pics/$f /D8"
        commands = {
            "batch": ([z100, "--keys=", "--jobs", str(jobs), "--screenshot", "out/", "--", "pics",
                       "/D8"], False),
            "loop": (f"for f in $(cat names.txt); do {single}; done", True),
            "xargs": (f"xargs -P {jobs} -I@ sh -c 'f=@; {single}' < names.txt", True),
            "mogrify": (f"{mogrify} -path out -format png -ordered-dither o8x8 pics/*.gif", True),
            "convert": (f"xargs -P {jobs} -I@ {convert} 'pics/@[0]' -ordered-dither o8x8 out/@.png"
                        " < names.txt", True),
        }
        times = {name: [] for name in commands}
        for _ in range(ROUNDS):
            for name, (command, shell) in commands.items():
                times[name].append(timed(command, temp, shell))
        medians = {name: statistics.median(values) for name, values in times.items()}
        print(f"{PICTURES} corpus pictures to screenshots, {jobs} processors, "
              f"medians of {ROUNDS} (s):")
        for name, median in medians.items():
            print(f"  {name:8} {median:8.3f}   batch is {median / medians['batch']:6.2f} x faster")

        many = archive(corpus, temp / "many", MANY)
        one = peak_rss_kib([z100, "--keys=", "--", str(many[0].with_suffix(""))], temp)
        batch = peak_rss_kib([z100, "--keys=", "--jobs", str(jobs), "--", "many", "/D8"], temp)
        print(f"peak memory of one process: a single run {one} KiB, a batch of {MANY} "
              f"{batch} KiB ({batch / one:.2f} x)")


if __name__ == "__main__":
    main()

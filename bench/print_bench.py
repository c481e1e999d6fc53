#!/usr/bin/env python3
"""Whole-command benchmark of `rh5k print`.

Prints a dense 20-page A4 text PDF to a file with `rh5k print` and, in the
same run, pushes the same PDF through the reference pipeline of poppler and
JBIG-KIT (`pdftoppm -mono -r 600`, then `pbmtojbg` page by page), and reports
pages per minute for both. The same document is then printed 4-up and with a
centred image watermark (examples/stamp.png), with 3 collated copies and
two-sided, next to the plain job. Last, a
100-page job gives the peak resident memory of `rh5k print`.

    bench/print_bench.py [--rh5k build/hosts/cli/rh5k] [--pages 20]
                         [--memory-pages 100] [--runs 3] [--options OPTS]

Each figure is the best of --runs runs. Needs poppler-utils and jbigkit-bin.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent
A4_HEIGHT_600 = 7016  # lines of an A4 page at 600 dpi, the stripe height for pbmtojbg


def run(cmd, **kw):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, **kw)


def timed(fn, runs):
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        fn()
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def peak_rss_mb(cmd, env):
    """Peak resident set size of one child command, in MB."""
    pid = os.fork()
    if pid == 0:
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, 1)
        os.execvpe(cmd[0], cmd, env)
    _, status, usage = os.wait4(pid, 0)
    if status != 0:
        sys.exit(f"{' '.join(cmd)} failed with status {status}")
    return usage.ru_maxrss / 1024


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rh5k", default=str(ROOT / "build" / "hosts" / "cli" / "rh5k"))
    parser.add_argument("--pages", type=int, default=20)
    parser.add_argument("--memory-pages", type=int, default=100)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--options", default="TwinColor=false QualityMode=0",
                        help="print options of the timed jobs (default: bi-level drawing, "
                             "the road the reference pipeline takes)")
    args = parser.parse_args()
    for tool in ("pdftoppm", "pbmtojbg"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is missing: ./run setup installs it")

    with tempfile.TemporaryDirectory(prefix="rh5k-bench-") as tmp:
        tmp = Path(tmp)
        env = dict(os.environ, RH5K_ROOT=str(tmp / "root"))
        doc = tmp / "dense.pdf"
        run([sys.executable, str(ROOT / "examples" / "make_examples.py"), "--dense",
             str(args.pages), str(doc)])

        out = tmp / "dense.prn"
        ours = timed(lambda: run([args.rh5k, "print", str(doc), "--output", str(out), "--quiet",
                                  "-o", args.options],
                                 env=env), args.runs)

        def reference():
            pages = tmp / "ref"
            shutil.rmtree(pages, ignore_errors=True)
            pages.mkdir()
            run(["pdftoppm", "-mono", "-r", "600", str(doc), str(pages / "p")])
            for pbm in sorted(pages.glob("p*.pbm")):
                run(["pbmtojbg", "-q", "-s", str(A4_HEIGHT_600), "-o", "0", "-p", "8", "-m", "0",
                     str(pbm), str(pbm.with_suffix(".jbg"))])

        ref = timed(reference, args.runs)

        def with_options(extra):
            return timed(lambda: run([args.rh5k, "print", str(doc), "--output", str(out),
                                      "--quiet", "-o", args.options, "-o", extra], env=env),
                         args.runs)

        four_up = with_options("number-up=4")
        run([args.rh5k, "watermark", "add-image", "Bench", str(ROOT / "examples" / "stamp.png"),
             "--position", "center"], env=env)
        watermarked = with_options("Watermark=Bench")
        collated = with_options("copies=3 collate=true")
        two_sided = with_options("sides=two-sided-long-edge")

        big = tmp / "big.pdf"
        run([sys.executable, str(ROOT / "examples" / "make_examples.py"), "--dense",
             str(args.memory_pages), str(big)])
        rss = peak_rss_mb([args.rh5k, "print", str(big), "--output", str(tmp / "big.prn"),
                           "--quiet", "-o", args.options], env)

    ppm = lambda seconds: args.pages / seconds * 60
    print(f"machine: {os.cpu_count()} cores; rh5k print -o '{args.options}'")
    print(f"rh5k print, {args.pages} dense A4 text pages: {ours:.2f} s, {ppm(ours):.0f} pages/min")
    print(f"pdftoppm -mono -r 600 + pbmtojbg per page:   {ref:.2f} s, {ppm(ref):.0f} pages/min")
    print(f"speed-up: {ref / ours:.2f}x")
    sheets = (args.pages + 3) // 4
    print(f"rh5k print 4-up ({sheets} sheets):             {four_up:.2f} s, {ppm(four_up):.0f} pages/min")
    print(f"rh5k print, centred image watermark:        {watermarked:.2f} s, "
          f"{ppm(watermarked):.0f} pages/min")
    print(f"rh5k print, 3 collated copies:              {collated:.2f} s, "
          f"{ppm(collated):.0f} document pages/min ({3 * ppm(collated):.0f} printed pages/min)")
    print(f"rh5k print, two-sided:                      {two_sided:.2f} s, "
          f"{ppm(two_sided):.0f} pages/min")
    print(f"peak memory of rh5k print, {args.memory_pages} pages: {rss:.0f} MB")


if __name__ == "__main__":
    main()

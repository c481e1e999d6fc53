#!/usr/bin/env python3
"""Whole-command benchmark of `rh5k print`.

Prints a dense 20-page A4 text PDF (or --document) to a file with
`rh5k print` in three roads - the default settings (two colours, quality
mode), two-colour off with quality mode, bi-level (two-colour and quality
off) - and pairs every run with one of the plain pipeline of poppler and
JBIG-KIT (`pdftoppm -mono -r 600`, then `pbmtojbg` page by page): road and
plain pipeline run in turn, and each figure is the median over the runs of
the ratio within a pair, so a drift of the machine's speed during the
benchmark cancels. Wall time, CPU time (user + system of the process and
its children) and peak resident memory of each road are reported.

The same document is then printed (bi-level, as the plain pipeline draws)
4-up, with a centred image watermark (examples/stamp.png), with 3 collated
copies and two-sided; last, a 100-page job gives the peak resident memory
of `rh5k print` in the default settings.

    bench/print_bench.py [--rh5k build/hosts/cli/rh5k] [--pages 20]
                         [--document FILE.pdf] [--memory-pages 100]
                         [--runs 5] [--no-extras]

Needs poppler-utils and jbigkit-bin.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent
A4_HEIGHT_600 = 7016  # lines of an A4 page at 600 dpi, the stripe height for pbmtojbg

BILEVEL = "TwinColor=false QualityMode=0"
ROADS = (
    ("default (two colours, quality)", None),
    ("two-colour off, quality on", "TwinColor=false QualityMode=1"),
    ("bi-level (two-colour off, quality off)", BILEVEL),
)


def run(cmd, **kw):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, **kw)


class Sample:
    """Wall and CPU seconds and peak resident MB of one or more commands run in turn."""

    def __init__(self):
        self.wall = self.cpu = self.peak = 0.0


def measure(commands, env):
    sample = Sample()
    start = time.perf_counter()
    for cmd in commands:
        pid = os.fork()
        if pid == 0:
            devnull = os.open(os.devnull, os.O_WRONLY)
            os.dup2(devnull, 1)
            os.execvpe(cmd[0], cmd, env)
        _, status, usage = os.wait4(pid, 0)
        if status != 0:
            sys.exit(f"{' '.join(cmd)} failed with status {status}")
        sample.cpu += usage.ru_utime + usage.ru_stime
        sample.peak = max(sample.peak, usage.ru_maxrss / 1024)
    sample.wall = time.perf_counter() - start
    return sample


def paired(a, b, runs):
    """Runs a and b in turn; medians of a's figures and of the pairwise ratios a/b."""
    samples = [(a(), b()) for _ in range(runs)]
    med = lambda f: statistics.median(f(x, y) for x, y in samples)
    return {
        "wall": med(lambda x, _: x.wall), "cpu": med(lambda x, _: x.cpu),
        "peak": med(lambda x, _: x.peak),
        "ref_wall": med(lambda _, y: y.wall), "ref_cpu": med(lambda _, y: y.cpu),
        "wall_ratio": med(lambda x, y: x.wall / y.wall),
        "cpu_ratio": med(lambda x, y: x.cpu / y.cpu),
    }


def median_of(fn, runs):
    return statistics.median(fn().wall for _ in range(runs))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rh5k", default=str(ROOT / "build" / "hosts" / "cli" / "rh5k"))
    parser.add_argument("--pages", type=int, default=20)
    parser.add_argument("--document", help="a PDF to print instead of the dense text pages")
    parser.add_argument("--memory-pages", type=int, default=100)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--no-extras", action="store_true",
                        help="only the three roads against the plain pipeline")
    args = parser.parse_args()
    for tool in ("pdftoppm", "pbmtojbg"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is missing: ./run setup installs it")

    with tempfile.TemporaryDirectory(prefix="rh5k-bench-") as tmp:
        tmp = Path(tmp)
        env = dict(os.environ, RH5K_ROOT=str(tmp / "root"))
        if args.document:
            doc = Path(args.document).resolve()
            name = doc.name
        else:
            doc = tmp / "dense.pdf"
            run([sys.executable, str(ROOT / "examples" / "make_examples.py"), "--dense",
                 str(args.pages), str(doc)])
            name = f"{args.pages} dense A4 text pages"
        out = tmp / "job.prn"

        def ours(options, extra=None):
            cmd = [args.rh5k, "print", str(doc), "--output", str(out), "--quiet"]
            if options:
                cmd += ["-o", options]
            if extra:
                cmd += ["-o", extra]
            return lambda: measure([cmd], env)

        def reference():
            pages = tmp / "ref"
            shutil.rmtree(pages, ignore_errors=True)
            pages.mkdir()
            # The page files are listed after pdftoppm has written them.
            sample = measure([["pdftoppm", "-mono", "-r", "600", str(doc), str(pages / "p")]], env)
            rest = measure([["pbmtojbg", "-q", "-s", str(A4_HEIGHT_600), "-o", "0", "-p", "8",
                             "-m", "0", str(pbm), str(pbm.with_suffix(".jbg"))]
                            for pbm in sorted(pages.glob("p*.pbm"))], env)
            sample.wall += rest.wall
            sample.cpu += rest.cpu
            sample.peak = max(sample.peak, rest.peak)
            return sample

        ours(None)()  # warm-up: the data root, the fonts and the page cache
        reference()
        results = [(label, paired(ours(options), reference, args.runs))
                   for label, options in ROADS]

        print(f"machine: {os.cpu_count()} cores; {name}; medians of {args.runs} paired runs")
        ref = results[0][1]
        print(f"{'plain pipeline (pdftoppm -mono -r 600 + pbmtojbg)':44} "
              f"wall {ref['ref_wall']:6.2f} s  cpu {ref['ref_cpu']:6.2f} s")
        for label, r in results:
            print(f"{'rh5k print, ' + label:44} wall {r['wall']:6.2f} s  cpu {r['cpu']:6.2f} s  "
                  f"peak {r['peak']:4.0f} MB  vs plain: wall {r['wall_ratio']:.2f}x "
                  f"cpu {r['cpu_ratio']:.2f}x")
        default, bilevel = results[0][1], results[2][1]
        print(f"default road against the bi-level road: wall {default['wall'] / bilevel['wall']:.2f}x")
        if args.no_extras:
            return

        ppm = lambda seconds: args.pages / seconds * 60
        plain = median_of(ours(BILEVEL), args.runs)
        four_up = median_of(ours(BILEVEL, "number-up=4"), args.runs)
        run([args.rh5k, "watermark", "add-image", "Bench", str(ROOT / "examples" / "stamp.png"),
             "--position", "center"], env=env)
        watermarked = median_of(ours(BILEVEL, "Watermark=Bench"), args.runs)
        collated = median_of(ours(BILEVEL, "copies=3 collate=true"), args.runs)
        two_sided = median_of(ours(BILEVEL, "sides=two-sided-long-edge"), args.runs)

        big = tmp / "big.pdf"
        run([sys.executable, str(ROOT / "examples" / "make_examples.py"), "--dense",
             str(args.memory_pages), str(big)])
        rss = measure([[args.rh5k, "print", str(big), "--output", str(tmp / "big.prn"),
                        "--quiet"]], env).peak

    print(f"bi-level, {name}:")
    print(f"  plain job:               {plain:.2f} s, {ppm(plain):.0f} pages/min")
    sheets = (args.pages + 3) // 4
    print(f"  4-up ({sheets} sheets):          {four_up:.2f} s, {ppm(four_up):.0f} pages/min")
    print(f"  centred image watermark: {watermarked:.2f} s, {ppm(watermarked):.0f} pages/min")
    print(f"  3 collated copies:       {collated:.2f} s, {ppm(collated):.0f} document pages/min "
          f"({3 * ppm(collated):.0f} printed pages/min)")
    print(f"  two-sided:               {two_sided:.2f} s, {ppm(two_sided):.0f} pages/min")
    print(f"peak memory of rh5k print in the default settings, {args.memory_pages} pages: {rss:.0f} MB")


if __name__ == "__main__":
    main()

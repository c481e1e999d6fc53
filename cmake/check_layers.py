#!/usr/bin/env python3
"""Fails when a source file includes a folder its layer may not use.

Every C/C++ source and header under the source root belongs to the folder of
the longest matching row of the layer table (cmake/layers.txt). Each include
is resolved the way the build resolves it (next to the file for quotes, then
from the source root, then from the file's own folder) and the folder it lands
in must be the file's own, one its row lists, or one reachable through those
rows.

usage: check_layers.py --root SRC [--table FILE] [--exclude DIR]...
                       [--stamp FILE --depfile FILE]
"""

import argparse
import os
import re
import sys

SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')
STAR = "*"


class TableError(Exception):
    pass


def read_table(path):
    """Returns (rows, allowed files): rows maps a folder to the folders it
    lists; allowed files is a set of (file, included file) pairs."""
    rows = {}
    allowed = set()
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            where = f"{path}:{number}"
            if line.startswith("allow "):
                parts = line[len("allow "):].split("->")
                if len(parts) != 2 or not parts[0].strip() or not parts[1].strip():
                    raise TableError(f"{where}: expected 'allow FILE -> INCLUDED FILE'")
                allowed.add((parts[0].strip(), parts[1].strip()))
                continue
            folder, colon, uses = line.partition(":")
            folder = folder.strip().strip("/")
            if not colon or not folder:
                raise TableError(f"{where}: expected 'folder: folders it builds on'")
            if folder in rows:
                raise TableError(f"{where}: second row for {folder}")
            rows[folder] = uses.split()
    for folder, uses in rows.items():
        for used in uses:
            if used != STAR and used not in rows:
                raise TableError(f"{path}: {folder} builds on {used}, which has no row")
    return rows, allowed


def reachable(rows):
    """The folders each folder may include: its row, followed through. "*"
    is every row written before the folder's own."""
    order = list(rows)
    direct = {}
    for i, folder in enumerate(order):
        direct[folder] = set()
        for used in rows[folder]:
            direct[folder].update(order[:i] if used == STAR else [used])
    result = {}
    for folder in rows:
        seen = set()
        todo = list(direct[folder])
        while todo:
            used = todo.pop()
            if used not in seen:
                seen.add(used)
                todo.extend(direct[used])
        seen.discard(folder)
        result[folder] = seen
    return result


def folder_of(rel, rows):
    """The longest table folder that holds rel (a '/'-separated path)."""
    best = None
    for folder in rows:
        if rel.startswith(folder + "/") and (best is None or len(folder) > len(best)):
            best = folder
    return best


def source_files(root, excluded):
    """Every source under root, skipping hidden folders and build trees."""
    for top, dirs, files in os.walk(root):
        keep = []
        for d in sorted(dirs):
            path = os.path.join(top, d)
            if d.startswith(".") or os.path.realpath(path) in excluded:
                continue
            if os.path.exists(os.path.join(path, "CMakeCache.txt")):
                continue
            keep.append(d)
        dirs[:] = keep
        yield top, None
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield top, name


def resolve(root, rel, included, quoted, own_folder):
    """The root-relative path an include names, or None for one outside the
    tree (a header of another library)."""
    candidates = [os.path.join(os.path.dirname(rel), included)] if quoted else []
    candidates.append(included)
    if own_folder:
        candidates.append(os.path.join(own_folder, included))
    for candidate in candidates:
        candidate = os.path.normpath(candidate)
        if candidate.startswith(".."):
            continue
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate.replace(os.sep, "/")
    return None


def check(root, rows, allowed, excluded):
    """Returns (problems, scanned paths) for the tree under root."""
    may = reachable(rows)
    problems = []
    scanned = []
    for top, name in source_files(root, excluded):
        if name is None:
            scanned.append(top)
            continue
        path = os.path.join(top, name)
        scanned.append(path)
        rel = os.path.relpath(path, root).replace(os.sep, "/")
        if "/" not in rel:
            continue  # loose files at the top are no folder's code
        folder = folder_of(rel, rows)
        if folder is None:
            problems.append(f"{rel}: error: folder {os.path.dirname(rel)} has no row in the layer table")
            continue
        with open(path, encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                quoted = match.group(1) is not None
                included = match.group(1) if quoted else match.group(2)
                target = resolve(root, rel, included, quoted, folder)
                if target is None and not quoted:
                    continue  # a system or library header
                if target is None:
                    # Not in the tree: a missing file names its folder by its
                    # first parts, anything else is someone else's header.
                    target = os.path.normpath(os.path.join(os.path.dirname(rel), included)) \
                        if included.startswith(".") else included
                    if folder_of(target, rows) is None:
                        continue
                used = folder_of(target, rows)
                if used is None or used == folder or used in may[folder]:
                    continue
                if (rel, target) in allowed:
                    continue
                builds_on = " ".join(rows[folder]) or "nothing"
                problems.append(
                    f"{rel}:{number}: error: {folder} may not include {used} "
                    f'("{included}"); its row in the layer table: "{folder}: {builds_on}"')
    return problems, scanned


def write_depfile(depfile, stamp, inputs):
    def escape(p):
        return p.replace("\\", "\\\\").replace(" ", "\\ ").replace("$", "$$").replace("#", "\\#")
    with open(depfile, "w", encoding="utf-8") as f:
        f.write(escape(stamp) + ":")
        for p in inputs:
            f.write(" \\\n  " + escape(p))
        f.write("\n")


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description="Checks the include layering of the tree.")
    parser.add_argument("--root", required=True, help="the source tree")
    parser.add_argument("--table", default=os.path.join(here, "layers.txt"))
    parser.add_argument("--exclude", action="append", default=[], help="a folder not to scan")
    parser.add_argument("--stamp", help="file to touch when the tree passes")
    parser.add_argument("--depfile", help="Make-style list of everything read, for the build")
    args = parser.parse_args(argv)

    root = os.path.abspath(args.root)
    try:
        rows, allowed = read_table(args.table)
    except (OSError, TableError) as e:
        print(f"check_layers: {e}", file=sys.stderr)
        return 2
    excluded = {os.path.realpath(p) for p in args.exclude}
    problems, scanned = check(root, rows, allowed, excluded)
    if problems:
        if args.stamp and os.path.exists(args.stamp):
            os.remove(args.stamp)
        for p in problems:
            print(p, file=sys.stderr)
        print(f"check_layers: {len(problems)} include(s) break the layering in "
              f"{os.path.relpath(args.table, root) if args.table.startswith(root) else args.table}",
              file=sys.stderr)
        return 1
    if args.depfile and args.stamp:
        write_depfile(args.depfile, os.path.abspath(args.stamp),
                      [os.path.abspath(args.table), os.path.abspath(__file__)] + scanned)
    if args.stamp:
        with open(args.stamp, "w", encoding="utf-8") as f:
            f.write("layers ok\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

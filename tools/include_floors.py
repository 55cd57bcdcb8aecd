#!/usr/bin/env python3
"""Prints how the program's folders include each other, floor by floor.

    tools/include_floors.py [ROOT]

Three parts: the include matrix (row folder includes column folder, by the
number of #include lines), every unit (a source with its header, named
without the extension) that includes a unit of a higher floor, and every
cycle of units that crosses folders (a strongly connected set of units that
lies in more than one folder). Tests and benchmarks are left out: they may
include anything.
"""
import os
import re
import sys
from collections import defaultdict

# Floors bottom-up; a folder may include its own floor's folders and lower.
FLOORS = [
    ("common", ["common", "platform", "platform/headless", "platform/qt", "platform/sdl"]),
    ("records", ["records"]),
    ("blocks", ["cart", "video", "sound", "input"]),
    ("core", ["core"]),
    ("system", ["system"]),
    ("front ends", ["app", "app/dialogs", "tools/headless", "libretro"]),
]
FLOOR_OF = {folder: i for i, (_, folders) in enumerate(FLOORS) for folder in folders}
SOURCE = re.compile(r"\.(cpp|h|cc|hpp)$")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def program_files(root):
    for folder in FLOOR_OF:
        path = os.path.join(root, folder)
        if not os.path.isdir(path):
            continue
        for name in sorted(os.listdir(path)):
            if SOURCE.search(name) and os.path.isfile(os.path.join(path, name)):
                yield f"{folder}/{name}"


def unit(path):
    return SOURCE.sub("", path)


def strongly_connected(graph):
    """Tarjan's algorithm, iterative so deep chains do not hit the stack limit."""
    index, low, on_stack, stack, sets, counter = {}, {}, set(), [], [], [0]
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(sorted(graph[start])))]
        index[start] = low[start] = counter[0]
        counter[0] += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, edges = work[-1]
            advanced = False
            for nxt in edges:
                if nxt not in index:
                    index[nxt] = low[nxt] = counter[0]
                    counter[0] += 1
                    stack.append(nxt)
                    on_stack.add(nxt)
                    work.append((nxt, iter(sorted(graph[nxt]))))
                    advanced = True
                    break
                if nxt in on_stack:
                    low[node] = min(low[node], index[nxt])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                members = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    members.append(member)
                    if member == node:
                        break
                sets.append(sorted(members))
    return sets


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    files = list(program_files(root))
    known = set(files)
    matrix = defaultdict(lambda: defaultdict(int))
    graph = defaultdict(set)
    for path in files:
        graph[unit(path)]
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for target in INCLUDE.findall(text):
            if target not in known:
                continue
            src, dst = os.path.dirname(path), os.path.dirname(target)
            if src != dst:
                matrix[src][dst] += 1
            if unit(target) != unit(path):
                graph[unit(path)].add(unit(target))

    folders = [f for f in FLOOR_OF if any(p.startswith(f + "/") and os.path.dirname(p) == f
                                          for p in files)]
    width = max(len(f) for f in folders)
    print("Include lines, row folder -> column folder (floors bottom-up):")
    print(" " * (width + 2) + " ".join(f"{i:>3}" for i in range(len(folders))))
    for i, src in enumerate(folders):
        cells = " ".join(f"{matrix[src][dst] or '.':>3}" for dst in folders)
        print(f"{src:<{width}} {i:>1} {cells}   [{FLOORS[FLOOR_OF[src]][0]}]")

    print("\nUnits that include a higher floor:")
    upward = 0
    for u in sorted(graph):
        for target in sorted(graph[u]):
            a, b = FLOOR_OF[os.path.dirname(u)], FLOOR_OF[os.path.dirname(target)]
            if b > a:
                print(f"  {u} -> {target}  ({FLOORS[a][0]} -> {FLOORS[b][0]})")
                upward += 1
    if not upward:
        print("  none")

    print("\nCycles of units across folders:")
    cycles = [s for s in strongly_connected(graph)
              if len(s) > 1 and len({os.path.dirname(u) for u in s}) > 1]
    for members in cycles:
        spread = sorted({os.path.dirname(u) for u in members})
        print(f"  {len(members)} units in {', '.join(spread)}: {' '.join(members)}")
    if not cycles:
        print("  none")


if __name__ == "__main__":
    main()

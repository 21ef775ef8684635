#!/usr/bin/python3
"""Reads callgrind output files and prints, per file, where the collected instructions went.

For each file: the total collected instructions, the inclusive count of rand(),
everything executed inside libm (sincosf and what it calls there), the inclusive
count of SDL_MapRGB, and the ratio of the rest ("ours") to those three.

usage: callgrind_counts.py LABEL=FILE [LABEL=FILE ...]
"""
import re
import sys

NAME = re.compile(r"^\((\d+)\)(?: (.*))?$")


def resolve(table, field):
    """callgrind's name compression: "(id) name" defines id, "(id)" refers to it."""
    m = NAME.match(field)
    if not m:
        return field
    ident, name = m.group(1), m.group(2)
    if name is not None:
        table[ident] = name
        return name
    return table[ident]


def parse(path):
    names = {"ob": {}, "fn": {}}
    selfCost = {}       # (object, function) -> instructions executed in the function itself
    callCost = {}       # (object, function) -> instructions of the calls it made (inclusive)
    summary = None
    ob = fn = cob = None
    pendingCall = False
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            if line.startswith("summary:"):
                summary = int(line.split()[1])
                continue
            key, eq, value = line.partition("=")
            if eq and key in ("ob", "fn", "cob", "cfn", "cfi", "cfl", "fl", "fi", "fe", "calls"):
                if key == "ob":
                    ob = resolve(names["ob"], value)
                elif key == "cob":
                    cob = resolve(names["ob"], value)
                elif key == "fn":
                    fn = resolve(names["fn"], value)
                    cob = None
                elif key == "cfn":
                    resolve(names["fn"], value)
                elif key == "calls":
                    pendingCall = True
                continue
            if ":" in line.split()[0]:
                continue   # header lines such as "events: Ir"
            fields = line.split()
            if not (fields[0][0].isdigit() or fields[0][0] in "+-*"):
                continue
            cost = int(fields[1]) if len(fields) > 1 else 0
            target = callCost if pendingCall else selfCost
            target[(ob, fn)] = target.get((ob, fn), 0) + cost
            if pendingCall:
                pendingCall = False
                cob = None
    return summary, selfCost, callCost


def counts(path):
    summary, selfCost, callCost = parse(path)
    total = sum(selfCost.values())
    if summary is not None and summary != total:
        sys.exit(f"{path}: summary {summary} but the functions add up to {total}")

    def inclusive(name):
        return sum(selfCost.get(k, 0) + callCost.get(k, 0) for k in set(selfCost) | set(callCost)
                   if k[1] == name)

    libm = sum(c for (ob, _), c in selfCost.items() if ob and "/libm.so" in ob)
    rand = inclusive("rand")
    mapRgb = inclusive("SDL_MapRGB")
    return total, rand, libm, mapRgb


def main(args):
    if not args:
        sys.exit(__doc__)
    print(f"{'frame':<28} {'total':>13} {'rand':>12} {'libm':>12} {'SDL_MapRGB':>11} "
          f"{'ours':>12} {'ours/inside':>11}")
    for arg in args:
        label, _, path = arg.partition("=")
        total, rand, libm, mapRgb = counts(path)
        inside = rand + libm + mapRgb
        ours = total - inside
        print(f"{label:<28} {total:>13,} {rand:>12,} {libm:>12,} {mapRgb:>11,} "
              f"{ours:>12,} {ours / inside:>11.3f}")


if __name__ == "__main__":
    main(sys.argv[1:])

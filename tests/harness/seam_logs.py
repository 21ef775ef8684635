"""Readers of the files the seam library writes (see tests/seams/segtrace_seams.c for each format)."""
import os


def signed32(value):
    """A clock() difference as the program takes it: the 32-bit wrap-around difference, signed."""
    return (value + 2 ** 31) % 2 ** 32 - 2 ** 31


def read_captions(path):
    """(clock, flips, title, icon) per SDL_WM_SetCaption call; complete lines only, [] before the first."""
    if not os.path.exists(path):
        return []
    with open(path) as log:
        rows = [line.rstrip("\n").split("\t") for line in log if line.endswith("\n")]
    return [(int(clock), int(flips), title, icon) for clock, flips, title, icon in rows]


def read_events(path):
    """What SDL_PollEvent handed the program: ({event type: count}, {"frames": N, "max-frame-events": N, ...})."""
    types, totals = {}, {}
    with open(path) as log:
        for line in log:
            words = line.split()
            if words[0] == "type":
                types[int(words[1])] = int(words[2])
            else:
                totals[words[0]] = int(words[1])
    return types, totals


def read_allocations(path):
    """{frame number or "exit": (allocations outside SDL calls, allocations inside them)}, totals since start."""
    counts = {}
    with open(path) as log:
        for line in log:
            words = line.split()
            key = int(words[1]) if words[0] == "frame" else "exit"
            values = dict(zip(words[-4::2], map(int, words[-3::2])))
            counts[key] = (values["outside"], values["inside"])
    return counts


def read_locks(path):
    """One {"frame": "N", "locks": "L", "failed": ..., "unlocks": ..., "mustlock": ..., "sum": hex} per flip."""
    with open(path) as lines:
        return [dict(zip(words[0::2], words[1::2])) for words in map(str.split, lines)]


def read_motions(path):
    """(frame, xrel, yrel, buttons read after it, -1 for none) per mouse motion handed to the program."""
    if not os.path.exists(path):
        return []
    with open(path) as log:
        return [tuple(int(w) for w in line.split()) for line in log if line.endswith("\n")]

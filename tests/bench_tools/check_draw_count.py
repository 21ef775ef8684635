#!/usr/bin/env python3
"""The benchmarks' draw counter against the window program itself.

For runs of 1, 2 and 17 frames (the quit seam ends each run after exactly that many), the window
program runs under callgrind, which counts its own rand() and SDL_Flip calls; the draws must be the
replay's total and the flips the number of frames asked for.

usage: check_draw_count.py WINDOW DRAW_COUNTER SEAM_LIBRARY
"""
import os
import subprocess
import sys
import tempfile


def calls(profile, names):
    """Calls to each function in `names` made from any other function, read from a callgrind profile
    written with --compress-strings=no."""
    counts = dict.fromkeys(names, 0)
    caller = callee = None
    with open(profile) as f:
        for line in f:
            if line.startswith("fn="):
                caller = line[3:].strip()
            elif line.startswith("cfn="):
                callee = line[4:].strip()
            elif line.startswith("calls=") and callee in counts and caller != callee:
                counts[callee] += int(line.split()[0][len("calls="):])
    return counts


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__.strip().splitlines()[-1])
    window, counter, seams = sys.argv[1:]
    failed = False
    with tempfile.TemporaryDirectory() as folder:
        for frames in (1, 2, 17):
            profile = os.path.join(folder, f"frames-{frames}")
            env = dict(os.environ, SDL_VIDEODRIVER="dummy", LD_PRELOAD=seams, SEGTRACE_SEAM_QUIT_AFTER=str(frames))
            subprocess.run(["valgrind", "--tool=callgrind", "--compress-strings=no", "--compress-pos=no",
                            f"--callgrind-out-file={profile}", window],
                           env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=240)
            counted = calls(profile, ("rand", "SDL_Flip"))
            replay = subprocess.run([counter, str(frames)], check=True, capture_output=True, text=True).stdout
            replay_draws = next(int(line.split()[1]) for line in replay.splitlines() if line.startswith("total_draws"))
            if counted["SDL_Flip"] != frames or counted["rand"] != replay_draws:
                print(f"{frames} frames asked: the window flipped {counted['SDL_Flip']} times and drew "
                      f"{counted['rand']}; the replay drew {replay_draws}", file=sys.stderr)
                failed = True
            else:
                print(f"{frames} frames: {replay_draws} draws")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()

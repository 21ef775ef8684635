"""segtrace-render's command line fuzzed: random argument lists never crash it, and bad ones leave nothing."""
import os
import random
import subprocess

import pytest

from render_tool import executable

RUNS = 400
SEED = 20240611

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
PNG_END = b"IEND\xaeB`\x82"
PFM_SIZE = len(b"PF\n256 256\n-1.0\n") + 256 * 256 * 3 * 4

OPTIONS = ["--frames", "--accumulate", "--drag", "--out", "--float", "--help"]
# getopt_long takes unambiguous prefixes; these are some, with near misses and things that are not options.
SPELLINGS = ["--fr", "--frame", "--acc", "--d", "--dr", "--o", "--ou", "--fl", "--flo", "--he", "--f", "--a",
             "--Frames", "---frames", "-frames", "-f", "-h", "--", "-", "--out=", "--help=yes", "--frames=", "-x",
             "--fr\names", "--\x1b[2J"]
# Counts are small when they are valid, so that what passes renders at most a few frames.
COUNTS = ["1", "2", "3", "0", "-1", "-0", "00", "007", "+2", " 2", "2 ", "2x", "x", "", "0x2", "1e2", "2.0",
          "1000001", "4294967297", "-4294967295", "99999999999999999999999", "\u0662", "\xff", "%n%s",
          "2\n", "\t2", "1\r"]
DRAG_FIELDS = ["1", "2", "3", "4", "0", "-1", "32767", "-32768", "32768", "-32769", "", " 1", "x", "+1",
               "99999999999999999999", "1.5", "1\n"]
# Names inside the test's own folder: plain files, an existing folder, missing folders, odd names.
NAMES = ["a.png", "b.png", "c.pfm", "same.png", "folder", "folder/", ".", "missing/a.png", "a.png/x",
         "keep.txt/a.png", "x" * 300, "-", "--help", "", "folder/inner.png", "sp ace.png"]


def drag_value(rng):
    shape = rng.random()
    if shape < 0.7:
        return ":".join(rng.choice(DRAG_FIELDS) for _ in range(3))
    if shape < 0.85:
        return ":".join(rng.choice(DRAG_FIELDS) for _ in range(rng.choice([1, 2, 4, 5])))
    return rng.choice(["::", ":", "1::2", "1:2:", ":1:2", "1:2:3:"])


def value_for(option, rng):
    if option in ("--frames", "--accumulate"):
        return rng.choice(COUNTS)
    if option == "--drag":
        return drag_value(rng)
    return rng.choice(NAMES)


def random_arguments(rng):
    """A list of command-line arguments, each piece an option with its value (separate or joined with '='),
    a misspelt option, or a stray word."""
    arguments = []
    for _ in range(rng.randint(0, 6)):
        kind = rng.random()
        if kind < 0.6:
            option = rng.choice(OPTIONS)
            if option == "--help":
                arguments.append(option)
            elif rng.random() < 0.3:
                arguments.append(option + "=" + value_for(option, rng))
            elif rng.random() < 0.05:
                arguments.append(option)   # value missing when it comes last
            else:
                arguments += [option, value_for(option, rng)]
        elif kind < 0.85:
            arguments.append(rng.choice(SPELLINGS))
            if rng.random() < 0.5:
                arguments.append(value_for(rng.choice(OPTIONS), rng))
        else:
            arguments.append(rng.choice(COUNTS + NAMES + ["frames", "--frames 1"]))
    return arguments


def snapshot(root):
    """{relative path: file content, or None for a folder}, for everything under root."""
    found = {}
    for folder, folders, files in os.walk(root):
        for name in folders:
            found[os.path.relpath(os.path.join(folder, name), root)] = None
        for name in files:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, root)] = f.read()
    return found


def complete(content):
    """A whole PNG or a whole PFM."""
    if content.startswith(b"PF\n"):
        return content.startswith(b"PF\n256 256\n") and len(content) == PFM_SIZE
    return content.startswith(PNG_SIGNATURE) and content.endswith(PNG_END)


def check_run(renderer, arguments, workdir):
    """Runs the renderer on `arguments` in `workdir` (prepared with a folder and a file to keep) and returns
    (exit status, what is wrong with the outcome or None)."""
    before = snapshot(workdir)
    result = subprocess.run([renderer, *arguments], cwd=workdir, capture_output=True, timeout=120,
                            stdin=subprocess.DEVNULL)
    after = snapshot(workdir)
    return result.returncode, judge(result, before, after)


def judge(result, before, after):
    status = result.returncode
    out, err = result.stdout.decode("utf-8", "replace"), result.stderr.decode("utf-8", "replace")
    if "Sanitizer" in err or "runtime error" in err:
        return "sanitizer report: " + err
    if status not in (0, 1, 2):
        return "exit status %d" % status
    if status != 0:
        if after != before:
            return "exit %d left files behind: %s" % (status, sorted(set(after) ^ set(before)))
        if not (err.startswith("segtrace-render: ") and err.endswith("\n") and err.count("\n") == 1):
            return "exit %d without its one-line message: %r" % (status, err)
        if out:
            return "exit %d printed on stdout: %r" % (status, out)
        return None
    if err:
        return "success with a message: %r" % err
    new = {path: content for path, content in after.items() if path not in before or before[path] != content}
    if out.startswith("Usage: segtrace-render"):
        return "help wrote files: %s" % sorted(new) if new else None
    if any(path not in after for path in before):
        return "a file or folder that was there is gone"
    if not new or any(content is None or not complete(content) for path, content in new.items()):
        return "outputs missing or incomplete: %s" % {p: None if c is None else len(c) for p, c in new.items()}
    if out and out.rstrip("\n") not in new:
        return "printed %r, which was not written" % out
    return None


def prepare(workdir):
    for path in list(snapshot(workdir)):
        full = os.path.join(workdir, path)
        if os.path.isfile(full):
            os.remove(full)
    os.makedirs(os.path.join(workdir, "folder"), exist_ok=True)
    with open(os.path.join(workdir, "keep.txt"), "w") as f:
        f.write("kept\n")


def test_random_argument_lists(tmp_path, record_property):
    renderer = executable()
    rng = random.Random(SEED)
    statuses = {}
    failures = []
    for run in range(RUNS):
        arguments = random_arguments(rng)
        prepare(tmp_path)
        status, problem = check_run(renderer, arguments, tmp_path)
        statuses[status] = statuses.get(status, 0) + 1
        if problem:
            failures.append((run, arguments, problem))
    record_property("exit statuses", statuses)
    assert failures == [], failures[:5]
    # The lists reach both sides: work done and input refused.
    assert statuses.get(0, 0) > RUNS // 20 and statuses.get(2, 0) > RUNS // 2, statuses


@pytest.mark.parametrize("arguments", [["--fr\names"], ["--frames", "1\n2"], ["--drag", "1:2:\n"]])
def test_argument_with_a_newline_still_gets_a_one_line_message(arguments, tmp_path):
    prepare(tmp_path)
    assert check_run(executable(), arguments, tmp_path)[1] is None

"""segtrace-render's outputs when things go wrong: a sibling that cannot be placed, a full disk, a file size limit,
an unusable standard output and exhausted memory.  Every file is either complete or as it was, no temporary file
is left, and the one line on standard error says why."""
import os
import resource
import signal
import subprocess
import time

import pytest

from harness.programs import SANITIZED
from render_tool import executable, pfm_floats, png_size

MEMORY_LINE = "segtrace-render: not enough memory for this picture (try a smaller --size or fewer --threads)\n"


def start(args, cwd, limits=(), **streams):
    """Starts segtrace-render in cwd with resource limits [(RLIMIT_*, bytes)] set in the child."""
    def set_limits():
        for which, value in limits:
            resource.setrlimit(which, (value, value))
    streams.setdefault("stdout", subprocess.PIPE)
    return subprocess.Popen([executable(), *map(str, args)], cwd=cwd, stderr=subprocess.PIPE, text=True,
                            preexec_fn=set_limits, **streams)


def finish(process):
    out, err = process.communicate(timeout=120)
    return process.returncode, out, err


def temporary_files(*folders):
    return [name for folder in folders if folder.is_dir() for name in os.listdir(folder) if name.startswith(".")]


def wait_for_the_work(process):
    """Returns once the process has spent 0.2 s of processor time: far more than starting and checking the paths
    take, so the picture is being made."""
    ticks = os.sysconf("SC_CLK_TCK")
    deadline = time.monotonic() + 60
    while True:
        with open("/proc/%d/stat" % process.pid) as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        if (int(fields[11]) + int(fields[12])) / ticks >= 0.2:   # utime and stime
            return
        assert process.poll() is None and time.monotonic() < deadline
        time.sleep(0.005)


def complete_png(path):
    return png_size(path) == "256 256 8 rgb"


def complete_pfm(path):
    return len(pfm_floats(path)) == 256 * 256 * 3


# ---- a sibling output that cannot be placed ----

def remove_folder(tmp_path):
    subprocess.run(["rm", "-rf", tmp_path / "s"], check=True)


def pfm_becomes_a_folder(tmp_path):
    (tmp_path / "s" / "b.pfm" / "inside").mkdir(parents=True)


def png_becomes_a_folder(tmp_path):
    (tmp_path / "u" / "a.png").unlink()
    (tmp_path / "u" / "a.png" / "inside").mkdir(parents=True)


@pytest.mark.parametrize("change, message, written", [
    (remove_folder, "cannot write 's/b.pfm': No such file or directory; written: 'u/a.png'", "png"),
    (pfm_becomes_a_folder, "cannot write 's/b.pfm': Is a directory; written: 'u/a.png'", "png"),
    (png_becomes_a_folder, "cannot write 'u/a.png': Is a directory; written: 's/b.pfm'", "pfm"),
], ids=["pfm_folder_removed", "pfm_name_becomes_a_folder", "png_name_becomes_a_folder"])
def test_an_output_that_cannot_be_placed_costs_no_other_file(tmp_path, change, message, written):
    """The paths change while the picture is being made: the files still placeable are placed, whole."""
    (tmp_path / "u").mkdir()
    (tmp_path / "s").mkdir()
    (tmp_path / "u" / "a.png").write_bytes(b"OLD")
    process = start(["--accumulate", "100", "--threads", "2", "--out", "u/a.png", "--float", "s/b.pfm"], tmp_path)
    wait_for_the_work(process)
    change(tmp_path)
    status, out, err = finish(process)
    assert (status, out, err) == (1, "", "segtrace-render: " + message + "\n")
    if written == "png":
        assert complete_png(tmp_path / "u" / "a.png")
    else:
        assert complete_pfm(tmp_path / "s" / "b.pfm")
    assert temporary_files(tmp_path / "u", tmp_path / "s") == []


# ---- a full disk (small_disk, tests/conftest.py) ----

def fill(disk):
    """Fills the disk to the last byte."""
    with open(disk / "filler", "wb", buffering=0) as filler:
        try:
            while True:
                filler.write(b"\0" * 4096)
        except OSError:
            pass


NO_SPACE = "No space left on device"


@pytest.mark.parametrize("filled, args, cwd, message, new", [
    # The PNG (about 20 kB) fits, the PFM (768 kB) does not.
    (False, ["--out", "d/a.png", "--float", "d/a.pfm"], ".",
     "cannot write 'd/a.pfm': %s; written: 'd/a.png'" % NO_SPACE, ["a.png"]),
    (True, ["--out", "d/a.png", "--float", "d/a.pfm"], ".",
     "cannot write 'd/a.png': %s; cannot write 'd/a.pfm': %s; nothing written" % (NO_SPACE, NO_SPACE), []),
    # The default name is not printed when its file could not be written.
    (True, [], "d", "cannot write 'segtrace-frame1.png': %s; nothing written" % NO_SPACE, []),
    (True, ["--accumulate", "2", "--reference", "ref.pfm", "--convergence", "d/c.csv", "--out", "a.png"], ".",
     "cannot write 'd/c.csv': %s; written: 'a.png'" % NO_SPACE, []),
], ids=["pfm_does_not_fit", "full_already", "full_already_default_name", "convergence_rows"])
def test_a_full_disk_keeps_older_files_and_names_its_reason(tmp_path, small_disk, filled, args, cwd, message, new):
    for name in ("a.png", "a.pfm", "c.csv", "segtrace-frame1.png"):
        (small_disk / name).write_bytes(b"OLD")
    if "--reference" in args:
        subprocess.run([executable(), "--accumulate", "2", "--float", tmp_path / "ref.pfm", "--out",
                        tmp_path / "ref.png"], check=True)
    if filled:
        fill(small_disk)
    status, out, err = finish(start(args, tmp_path / cwd))
    assert (status, out, err) == (1, "", "segtrace-render: " + message + "\n")
    for name in ("a.png", "a.pfm", "c.csv", "segtrace-frame1.png"):
        if name in new:
            assert complete_png(small_disk / name)
        else:
            assert (small_disk / name).read_bytes() == b"OLD", name
    assert temporary_files(small_disk, tmp_path) == []


def test_a_file_size_limit_is_a_write_error_not_a_signal(tmp_path):
    """SIGXFSZ would end the program with a temporary file behind; the write fails with EFBIG instead."""
    (tmp_path / "a.pfm").write_bytes(b"OLD")
    process = start(["--out", "a.png", "--float", "a.pfm"], tmp_path, limits=[(resource.RLIMIT_FSIZE, 100000)])
    status, out, err = finish(process)
    assert (status, out, err) == (1, "", "segtrace-render: cannot write 'a.pfm': File too large; written: 'a.png'\n")
    assert complete_png(tmp_path / "a.png") and (tmp_path / "a.pfm").read_bytes() == b"OLD"
    assert temporary_files(tmp_path) == []


# ---- the default output's name, printed ----

def closed_pipe():
    reader, writer = os.pipe()
    os.close(reader)
    return writer


@pytest.mark.parametrize("stdout, reason", [
    (lambda: os.open("/dev/full", os.O_WRONLY), "No space left on device"),
    (closed_pipe, "Broken pipe"),
    (None, "Bad file descriptor"),   # closed
], ids=["full", "closed_pipe", "closed"])
def test_a_default_name_that_cannot_be_printed_fails_but_keeps_the_file(tmp_path, stdout, reason):
    if stdout is None:
        process = subprocess.Popen([executable()], cwd=tmp_path, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                   text=True, preexec_fn=lambda: os.close(1))
    else:
        descriptor = stdout()
        process = subprocess.Popen([executable()], cwd=tmp_path, stdout=descriptor, stderr=subprocess.PIPE, text=True)
        os.close(descriptor)
    err = process.communicate(timeout=60)[1]
    assert process.returncode == 1
    assert err == "segtrace-render: wrote 'segtrace-frame1.png' but cannot print its name: %s\n" % reason
    assert os.listdir(tmp_path) == ["segtrace-frame1.png"] and complete_png(tmp_path / "segtrace-frame1.png")


# ---- exhausted memory ----

MiB = 1 << 20


def test_exhausted_memory_anywhere_gives_one_line_and_keeps_every_file_whole(tmp_path):
    """From a limit too small for the images to one with room to spare: every run either writes complete files or
    ends with status 1 and one line, leaving the older files as they were; never a crash, never a temporary file.
    At 1024 x 1024 the sum image alone is 24 MiB, so the smallest limit is too small for it."""
    outcomes = set()
    for limit in [int(12 * MiB * 1.3 ** k) for k in range(14)]:   # 12 MiB to 364 MiB
        (tmp_path / "a.png").write_bytes(b"OLD")
        (tmp_path / "a.pfm").unlink(missing_ok=True)
        process = start(["--size", "1024x1024", "--accumulate", "6", "--threads", "4", "--out", "a.png", "--float",
                         "a.pfm"], tmp_path, limits=[(resource.RLIMIT_AS, limit)])
        status, out, err = finish(process)
        assert status in (0, 1) and out == "", (limit, status, err)
        if status == 0:
            assert err == ""
            assert png_size(tmp_path / "a.png") == "1024 1024 8 rgb"
            assert len(pfm_floats(tmp_path / "a.pfm", 1024, 1024)) == 1024 * 1024 * 3
        else:
            assert err == MEMORY_LINE or (err.startswith("segtrace-render: cannot write") and
                                          err.count("\n") == 1), (limit, err)
            png = (tmp_path / "a.png").read_bytes()
            assert png == b"OLD" or png_size(tmp_path / "a.png") == "1024 1024 8 rgb"
        assert temporary_files(tmp_path) == [], limit
        outcomes.add(status)
    assert outcomes == {0, 1}, "the limits span both outcomes"


def test_threads_that_cannot_start_are_done_without(tmp_path):
    """1024 threads' stacks do not fit in 1 GiB of address space: the threads that started render every pass, and
    the picture is the one any thread count gives."""
    args = ["--size", "16x16", "--accumulate", "1024"]
    limited = start([*args, "--threads", "1024", "--out", "a.png", "--float", "a.pfm"], tmp_path,
                    limits=[(resource.RLIMIT_AS, 1 << 30)])
    assert finish(limited) == (0, "", "")
    assert finish(start([*args, "--threads", "3", "--out", "b.png", "--float", "b.pfm"], tmp_path)) == (0, "", "")
    assert (tmp_path / "a.pfm").read_bytes() == (tmp_path / "b.pfm").read_bytes()


def test_a_large_scene_short_of_memory_names_the_scene_not_the_picture(tmp_path):
    """A million segments (52 MB of text) under address-space limits from too small to enough: each run renders or
    says in one line that the scene does not fit; no limit is told to try a smaller --size."""
    if SANITIZED:
        pytest.skip("the sanitizer's shadow memory defeats limits on the address space")
    scene = tmp_path / "big.json"
    scene.write_text('{"segments": [' + ",".join(['{"from": [0, 0], "to": [1, 0], "color": [1, 1, 1]}'] * 1000000)
                     + "]}")
    outcomes = set()
    for limit in (60 * MiB, 110 * MiB, 150 * MiB, 250 * MiB, 1024 * MiB):
        status, out, err = finish(start(["--scene", scene, "--size", "1x1", "--out", "a.png"], tmp_path,
                                        limits=[(resource.RLIMIT_AS, limit)]))
        if status == 0:
            assert err == "" and png_size(tmp_path / "a.png") == "1 1 8 rgb"
        else:
            assert status == 1 and err.count("\n") == 1 and "--size" not in err, (limit, err)
            assert err.startswith("segtrace-render: %s: not enough memory" % scene), (limit, err)
        outcomes.add(status == 0)
    assert outcomes == {False, True}, "the limits span both outcomes"


# ---- names and signals ----

@pytest.mark.parametrize("length", [248, 251, 255])
def test_a_name_of_any_legal_length_is_written(tmp_path, length):
    """The temporary file beside a name of up to NAME_MAX bytes fits NAME_MAX too."""
    name = "p" * (length - 4) + ".png"
    pfm = "f" * (length - 4) + ".pfm"
    status, out, err = finish(start(["--size", "8x8", "--out", name, "--float", pfm], tmp_path))
    assert (status, out, err) == (0, "", "")
    assert png_size(tmp_path / name) == "8 8 8 rgb" and len(pfm_floats(tmp_path / pfm, 8, 8)) == 8 * 8 * 3
    assert temporary_files(tmp_path) == []


def test_an_ignored_hangup_stays_ignored_while_the_files_are_written(tmp_path):
    """Under nohup (SIGHUP ignored) a hangup during the write phase changes nothing: the files are written whole.
    The write phase is found by the temporary files it creates; a run whose write phase ends before a hangup is
    sent is tried again."""
    def ignore_hangup():
        signal.signal(signal.SIGHUP, signal.SIG_IGN)
    hits = 0
    for attempt in range(20):
        for name in ("a.png", "a.pfm", "a.exr"):
            (tmp_path / name).unlink(missing_ok=True)
        process = subprocess.Popen([executable(), "--size", "2048x2048", "--out", "a.png",
                                    "--float", "a.pfm", "--exr", "a.exr"], cwd=tmp_path, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True, preexec_fn=ignore_hangup)
        while process.poll() is None and not temporary_files(tmp_path):
            time.sleep(0.0005)
        if process.poll() is None:
            process.send_signal(signal.SIGHUP)
            hits += 1
        status, out, err = finish(process)
        assert (status, out, err) == (0, "", ""), (attempt, status, err)
        assert complete_pfm_of(tmp_path / "a.pfm", 2048) and temporary_files(tmp_path) == []
        if hits >= 2:
            return
    pytest.fail("the write phase was never caught")


def complete_pfm_of(path, size):
    return len(pfm_floats(path, size, size)) == size * size * 3

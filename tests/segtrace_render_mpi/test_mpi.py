"""segtrace-render-mpi under mpirun on this machine: the same bytes as segtrace-render on 1, 2 and 4 ranks for every
estimator, rank 0 alone reading the inputs and writing the outputs, its refusals word for word those of
segtrace-render, and a rank that dies, runs out of memory or is interrupted ending the job in one line with nothing
written."""
import json
import os
import pathlib
import signal
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor

import pytest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "segtrace_render"))
from harness import programs  # noqa: E402
from render_tool import SCENES  # noqa: E402
from test_refusals import REFUSED  # noqa: E402

# segtrace-render-mpi is built in the native tree only.
TOOLS = pathlib.Path(programs.BUILD_DIR) / "x86-64" / "tools"
MPI = TOOLS / "segtrace-render-mpi"
OTHER_BUILD = TOOLS / "segtrace-render-mpi-other"
RENDERER = programs.RENDERER
# The native one-process renderer: rough surfaces' pictures are not yet the 32-bit build's bytes.
NATIVE_RENDERER = TOOLS / "segtrace-render"
# Open MPI refuses root without these; -q keeps mpirun's own reports off standard error.
ENV = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
# hwloc in mpirun would otherwise open every X display it finds, and die with the test servers that come and go.
ENV.update(OMPI_ALLOW_RUN_AS_ROOT="1", OMPI_ALLOW_RUN_AS_ROOT_CONFIRM="1", HWLOC_COMPONENTS="-gl")
MPIRUN = ["mpirun", "-q", "--oversubscribe", "--bind-to", "none"]


def mpirun(ranks, args, cwd, timeout=120):
    return subprocess.run([*MPIRUN, "-np", str(ranks), str(MPI), *map(str, args)], cwd=cwd, env=ENV,
                          capture_output=True, text=True, timeout=timeout)


def one_process(args, cwd, renderer=RENDERER):
    return subprocess.run([renderer, *map(str, args)], cwd=cwd, capture_output=True, text=True, timeout=120)


def outputs(folder):
    return {p.name: p.read_bytes() for p in sorted(folder.iterdir())}


def every_kind_of_scene(folder):
    """The lens with every key a scene may set away from its default: rough, absorbing glass, a rough mirror, a
    splitter, a glass circle and a mirror arc, a point light, a spot light and a beam, and numbers that no short
    decimal holds, all of which must reach every rank as rank 0 read them."""
    scene = json.loads((SCENES / "lens.json").read_text())
    for segment in scene["segments"]:
        if segment.get("material") == "glass":
            segment.update(roughness=0.0312, absorption=[0.7, 2.3, 0.1], ior=1.4999999)
    scene["segments"] += [
        {"from": [0.3, -0.4], "to": [0.41, 0.1], "color": [0.9, 0.8, 0.7], "material": "mirror", "roughness": 0.17},
        {"from": [-0.3, 0.3], "to": [0.1, 0.35], "color": [1, 1, 1], "material": "splitter", "reflectance": 0.3},
        {"from": [0.1, 0.45], "to": [0.45, 0.4], "color": [0.1 / 3, 2 / 3, 1 / 7]}]
    scene["shapes"] = [{"type": "circle", "center": [0.25, 0.2], "radius": 0.0712345, "color": [1, 1, 1],
                        "material": "glass", "ior": 1.33},
                       {"type": "arc", "center": [-0.1, -0.35], "radius": 0.1, "start": 200, "end": 340,
                        "color": [0.8, 0.8, 0.8], "material": "mirror"}]
    scene["lights"] = [{"at": [-0.2, 0.4], "power": [0.3, 0.25, 1 / 3]},
                       {"type": "spot", "at": [0.2, -0.3], "angle": 101.3, "spread": 37.7, "power": [0.5, 0.4, 0.3]},
                       {"type": "beam", "from": [-0.45, -0.3], "to": [-0.45, -0.2], "power": [0.2, 0.3, 0.4]}]
    path = folder / "every_kind.json"
    path.write_text(json.dumps(scene))
    return path


# Five blocks of passes, the last not whole: more blocks than ranks, and ranks with several (light's four blocks
# after the first in four parts of their paths: 17 units of work).
PASSES = 37
CASES = [
    ("demo", []),
    ("path", ["--scene", SCENES / "mirror.json", "--pixel-filter", "box"]),
    ("nee", ["--scene", SCENES / "two_lights.json"]),
    ("light", ["--scene", SCENES / "lens.json", "--bounces", "6"]),
    ("path", ["--scene", "every_kind.json"]),
    ("light", ["--scene", "every_kind.json"]),
]


@pytest.mark.parametrize("estimator, extra", CASES, ids=["demo", "path", "nee", "light", "path-every-kind",
                                                         "light-every-kind"])
def test_every_file_is_the_one_process_renderers_bytes_on_1_2_and_4_ranks(tmp_path, estimator, extra):
    renderer = NATIVE_RENDERER if "every_kind.json" in extra else RENDERER
    extra = [str(every_kind_of_scene(tmp_path)) if arg == "every_kind.json" else arg for arg in extra]
    args = ["--accumulate", PASSES, "--size", "40x24", "--estimator", estimator, "--threads", 2, "--seed", 7, *extra,
            "--out", "p.png", "--float", "p.pfm", "--exr", "p.exr"]
    alone = tmp_path / "alone"
    alone.mkdir()
    result = one_process(args, alone, renderer)
    assert result.returncode == 0, result.stderr
    expected, expected_stderr = outputs(alone), result.stderr
    for ranks in (1, 2, 4):
        folder = tmp_path / f"ranks{ranks}"
        folder.mkdir()
        result = mpirun(ranks, args, folder)
        assert result.returncode == 0 and result.stdout == "", result.stderr
        assert result.stderr == expected_stderr
        assert outputs(folder) == expected, f"{ranks} ranks"


def test_convergence_rows_are_rank_0s_on_the_combined_sum(tmp_path):
    reference = tmp_path / "reference.pfm"
    assert one_process(["--accumulate", 64, "--size", "24x16", "--estimator", "path", "--float", reference,
                        "--out", tmp_path / "r.png"], tmp_path).returncode == 0
    args = ["--accumulate", 40, "--size", "24x16", "--estimator", "path", "--reference", reference,
            "--convergence", "rows.csv", "--out", "p.png"]
    (tmp_path / "alone").mkdir()
    (tmp_path / "mpi").mkdir()
    assert one_process(args, tmp_path / "alone").returncode == 0
    result = mpirun(3, args, tmp_path / "mpi")
    assert result.returncode == 0, result.stderr

    def rows(folder):   # passes and RMS; the seconds are the clock's
        lines = (folder / "rows.csv").read_text().splitlines()
        return [line.rsplit(",", 1)[0] for line in lines]

    assert rows(tmp_path / "mpi") == rows(tmp_path / "alone")
    assert [r.split(",")[0] for r in rows(tmp_path / "mpi")[1:]] == ["1", "2", "4", "8", "16", "32", "40"]


def test_more_ranks_than_passes_and_the_windows_frames(tmp_path):
    # Light's 12 passes are block 1 and the second block's four parts of its paths: every rank has a part.
    for args in (["--accumulate", 2, "--size", "16x16", "--estimator", "nee", "--out", "p.png"],
                 ["--accumulate", 12, "--size", "24x16", "--estimator", "light", "--scene", SCENES / "lens.json",
                  "--float", "p.pfm", "--out", "p.png"],
                 ["--frames", 3, "--drag", "2:5:-4", "--out", "p.png"]):
        (tmp_path / "alone").mkdir()
        (tmp_path / "mpi").mkdir()
        assert one_process(args, tmp_path / "alone").returncode == 0
        result = mpirun(4, args, tmp_path / "mpi")
        assert result.returncode == 0, result.stderr
        assert outputs(tmp_path / "mpi") == outputs(tmp_path / "alone")
        for folder in ("alone", "mpi"):
            for p in (tmp_path / folder).iterdir():
                p.unlink()
            (tmp_path / folder).rmdir()


def test_only_rank_0_reads_the_scene(tmp_path):
    # Rank 1 runs where the relative name is no file: it must take the scene from rank 0.
    here, elsewhere = tmp_path / "here", tmp_path / "elsewhere"
    here.mkdir()
    elsewhere.mkdir()
    (here / "s.json").write_bytes((SCENES / "gap.json").read_bytes())
    args = ["--accumulate", "17", "--size", "20x20", "--estimator", "light", "--scene", "s.json", "--out", "p.png"]
    result = subprocess.run([*MPIRUN, "-np", "1", "--wdir", str(here), str(MPI), *args, ":", "-np", "1", "--wdir",
                             str(elsewhere), str(MPI), *args], env=ENV, capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stderr
    alone = tmp_path / "alone"
    alone.mkdir()
    (alone / "s.json").write_bytes((SCENES / "gap.json").read_bytes())
    assert one_process(args, alone).returncode == 0
    assert (here / "p.png").read_bytes() == (alone / "p.png").read_bytes()
    assert sorted(p.name for p in elsewhere.iterdir()) == []


def test_a_scene_rank_0_cannot_read_is_its_one_line_and_nothing_is_written(tmp_path):
    scene = tmp_path / "locked.json"
    scene.write_bytes((SCENES / "demo.json").read_bytes())
    scene.chmod(0)
    args = ["--accumulate", 9, "--estimator", "path", "--scene", scene, "--out", "p.png"]
    if os.geteuid() == 0:   # root reads any file: a folder in its place cannot be read as one
        scene.chmod(0o644)
        scene.unlink()
        scene.mkdir()
    alone = one_process(args, tmp_path)
    mpi = mpirun(3, args, tmp_path)
    assert alone.returncode == 2 and len(alone.stderr.splitlines()) == 1
    assert (mpi.returncode, mpi.stdout, mpi.stderr) == (alone.returncode, alone.stdout, alone.stderr)
    assert sorted(p.name for p in tmp_path.iterdir()) == ["locked.json"]


def test_another_build_on_a_rank_is_one_line_and_nothing_is_written(tmp_path):
    args = ["--accumulate", "9", "--size", "16x16", "--out", "p.png"]
    result = subprocess.run([*MPIRUN, "-np", "2", str(MPI), *args, ":", "-np", "1", str(OTHER_BUILD), *args],
                            cwd=tmp_path, env=ENV, capture_output=True, text=True, timeout=120)
    assert result.returncode == 2
    lines = result.stderr.splitlines()
    assert len(lines) == 1 and lines[0].startswith("segtrace-render: rank 2 runs another build"), result.stderr
    assert list(tmp_path.iterdir()) == []


# Every refusal under the soak run (SEGTRACE_MPI_EVERY_REFUSAL=1, label soak: a minute and more); the everyday run
# takes every eighth of the table, and every refusal that comes after the command line is read (of the scene,
# the outputs' paths, the reference, the sweep), where rank 0 must tell the other ranks to stop.
AFTER_PARSING = ("missing-folder", "--scene", "--reference", "--sweep", ".tmp")
CHOSEN_REFUSALS = REFUSED if os.environ.get("SEGTRACE_MPI_EVERY_REFUSAL") == "1" else [
    case for index, case in enumerate(REFUSED)
    if index % 8 == 0 or any(word in str(arg) for arg in case[0] for word in AFTER_PARSING)]


def test_every_refusal_is_the_one_process_renderers_word_for_word(tmp_path):
    def both(case):
        index, (args, _) = case
        folders = [tmp_path / f"{index}-alone", tmp_path / f"{index}-mpi"]
        for folder in folders:
            folder.mkdir()
        alone = one_process(args, folders[0])
        mpi = mpirun(2, args, folders[1])
        return args, alone, mpi, [sorted(p.name for p in f.iterdir()) for f in folders]

    with ThreadPoolExecutor(max_workers=4) as pool:
        for args, alone, mpi, files in pool.map(both, enumerate(CHOSEN_REFUSALS)):
            assert alone.returncode == 2, args
            assert (mpi.returncode, mpi.stdout, mpi.stderr) == (alone.returncode, alone.stdout, alone.stderr), args
            assert files[1] == files[0] == [], args


def rank_pids(mpirun_process, ranks):
    """The ranks' process ids by rank, once all have started."""
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        found = {}
        for child in subprocess.run(["pgrep", "-P", str(mpirun_process.pid)], capture_output=True,
                                    text=True).stdout.split():
            try:
                environ = open(f"/proc/{child}/environ", "rb").read().split(b"\0")
            except OSError:
                continue
            for entry in environ:
                if entry.startswith(b"OMPI_COMM_WORLD_RANK="):
                    found[int(entry.split(b"=")[1])] = int(child)
        if len(found) == ranks:
            return found
        if mpirun_process.poll() is not None:
            raise AssertionError(f"mpirun ended with status {mpirun_process.returncode} before its ranks started")
        time.sleep(0.05)
    raise AssertionError("the ranks did not start")


def wait_until_working(pids, seconds_each=0.3, timeout=60):
    """Waits until every rank has spent `seconds_each` of processor time: past MPI's start, which mostly waits, and
    into the passes, however slow the machine."""
    ticks = os.sysconf("SC_CLK_TCK")
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        used = []
        for pid in pids.values():
            with open(f"/proc/{pid}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            used.append((int(fields[11]) + int(fields[12])) / ticks)   # utime and stime
        if min(used) >= seconds_each:
            return
        time.sleep(0.05)
    raise AssertionError("the ranks did not start working")


LONG = ["--accumulate", "4000", "--size", "64x64", "--estimator", "path", "--threads", "1", "--out", "p.png",
        "--float", "p.pfm"]


# How a job is ended, and mpirun's status then: the dead rank's, or after Ctrl-C Open MPI's 1 (it forwards no SIGINT
# to the ranks and exits 1 whatever they exit with).
ENDINGS = {"rank 1 killed": 128 + signal.SIGKILL, "rank 2 crashes": 128 + signal.SIGSEGV,
           "rank 0 killed": 128 + signal.SIGKILL, "Ctrl-C to mpirun": 1}


def end_a_job(folder, how, stderr_file=None, cpus=None):
    """Starts a long job of 3 ranks in `folder`, ends it `how` once every rank works, and returns mpirun's status,
    its standard output and its standard error (a pipe, or the file `stderr_file`)."""
    (folder / "p.png").write_bytes(b"the old picture")
    errors = open(stderr_file, "w+") if stderr_file else subprocess.PIPE
    process = subprocess.Popen([*MPIRUN, "-np", "3", str(MPI), *LONG], cwd=folder, env=ENV, stdout=subprocess.PIPE,
                               stderr=errors, text=True,
                               preexec_fn=(lambda: os.sched_setaffinity(0, cpus)) if cpus else None)
    pids = rank_pids(process, 3)
    wait_until_working(pids)
    watchers = subprocess.run(["pgrep", "-P", str(pids[0])], capture_output=True, text=True).stdout.split()
    assert len(watchers) == 1, "rank 0 has no watcher"
    if how == "Ctrl-C to mpirun":
        process.send_signal(signal.SIGINT)
    else:
        rank = int(how.split()[1])
        os.kill(pids[rank], signal.SIGSEGV if how.endswith("crashes") else signal.SIGKILL)
    out, err = process.communicate(timeout=60)
    # Into a file nothing waits for the watcher, which may write a moment after mpirun has ended.
    deadline = time.monotonic() + 30
    while pathlib.Path(f"/proc/{watchers[0]}").exists() and time.monotonic() < deadline:
        time.sleep(0.02)
    if stderr_file:
        errors.seek(0)
        err = errors.read()
        errors.close()
    return process.returncode, out, err


def assert_one_line_and_the_files_left(folder, how, status, out, err):
    what = f"{folder.name}: status {status}, standard error {err!r}"
    assert status == ENDINGS[how], what
    lines = err.splitlines()
    assert len(lines) == 1, what
    assert lines[0].startswith("segtrace-render: the job was ended after ") and lines[0].endswith(
        " of 4000 passes (interrupted, or a rank stopped); no file written"), what
    assert out == "", what
    assert outputs(folder) == {"p.png": b"the old picture"}, what


@pytest.mark.parametrize("how, into", [(how, "a pipe") for how in ENDINGS] + [("rank 1 killed", "a file")])
def test_a_rank_that_dies_or_an_interrupt_ends_the_job_in_one_line_and_leaves_the_files(tmp_path, how, into):
    # Rank 0's watcher says the line once rank 0 is gone, however it went (a SIGKILL of rank 0 too), into mpirun's
    # own standard error: a file's line lands after what mpirun wrote there, not over it.
    folder = tmp_path / "job"
    folder.mkdir()
    result = end_a_job(folder, how, stderr_file=tmp_path / "stderr.txt" if into == "a file" else None)
    assert_one_line_and_the_files_left(folder, how, *result)


# The benchmark entry benchmark.segtrace_render_mpi_job_end_under_load (SEGTRACE_MPI_UNDER_LOAD=repeats, several
# minutes): every ending, into a pipe and into a file, that many times, on the last two processors this test may
# use with three busy loops on each.  Without the watcher a third of the jobs there ended with no line: mpirun's
# SIGKILL came microseconds after its SIGTERM, before rank 0 had run.
UNDER_LOAD = int(os.environ.get("SEGTRACE_MPI_UNDER_LOAD", "0"))


@pytest.mark.skipif(UNDER_LOAD == 0, reason="the benchmark entry's (SEGTRACE_MPI_UNDER_LOAD=repeats)")
def test_under_load_every_ending_is_one_line(tmp_path):
    cpus = sorted(os.sched_getaffinity(0))[-2:]
    busy = [subprocess.Popen([sys.executable, "-c", "while True: pass"],
                             preexec_fn=lambda: os.sched_setaffinity(0, cpus)) for _ in range(3 * len(cpus))]
    try:
        for repeat in range(UNDER_LOAD):
            for how in ENDINGS:
                for into in ("a pipe", "a file"):
                    folder = tmp_path / f"{repeat}-{how}-{into}".replace(" ", "_")
                    folder.mkdir()
                    stderr_file = folder.with_suffix(".stderr") if into == "a file" else None
                    result = end_a_job(folder, how, stderr_file=stderr_file, cpus=cpus)
                    assert_one_line_and_the_files_left(folder, how, *result)
    finally:
        for process in busy:
            process.kill()
            process.wait()


def test_a_rank_out_of_memory_ends_the_job_in_its_one_line(tmp_path):
    (tmp_path / "p.png").write_bytes(b"the old picture")
    # 4096 x 1024 pixels need 100 MB for the sum; rank 1's address space is limited to 200 MB, MPI's included.
    args = ["--accumulate", "9", "--size", "4096x1024", "--threads", "4", "--out", "p.png"]
    limited = f"ulimit -v 200000; exec {MPI} {' '.join(args)}"
    result = subprocess.run([*MPIRUN, "-np", "1", str(MPI), *args, ":", "-np", "1", "sh", "-c", limited],
                            cwd=tmp_path, env=ENV, capture_output=True, text=True, timeout=120)
    assert result.returncode == 1
    assert result.stderr == ("segtrace-render: rank 1: not enough memory for this picture (try a smaller --size or "
                             "fewer --threads)\n")
    assert outputs(tmp_path) == {"p.png": b"the old picture"}


def test_a_sweeps_frames_spread_over_the_ranks_are_the_one_process_sweeps(tmp_path):
    # A light position that no six decimals hold, in a frame of rank 1: it must reach it as rank 0 read it.
    lines = "mirror\nlight 0.31234567,0.6\ngap\nlight 0.7,0.4\nlens\n"
    args = ["--accumulate", "10", "--size", "20x12", "--estimator", "light", "--sweep", "sweep.txt",
            "--out", "s.png", "--exr", "s.exr"]
    expected = None
    for ranks in (None, 2, 3):
        folder = tmp_path / f"ranks{ranks}"
        folder.mkdir()
        (folder / "sweep.txt").write_text(lines)
        result = one_process(args, folder) if ranks is None else mpirun(ranks, args, folder)
        assert result.returncode == 0, result.stderr
        expected = expected or outputs(folder)
        assert outputs(folder) == expected and len(expected) == 11, ranks
    (tmp_path / "ranks3" / "sweep.txt").write_text(lines + "light x,1\n")
    for p in (tmp_path / "ranks3").glob("s-*"):
        p.unlink()
    alone = one_process(args, tmp_path / "ranks3")
    mpi = mpirun(3, args, tmp_path / "ranks3")
    assert alone.returncode == 2
    assert (mpi.returncode, mpi.stdout, mpi.stderr) == (alone.returncode, alone.stdout, alone.stderr)
    assert outputs(tmp_path / "ranks3") == {"sweep.txt": (lines + "light x,1\n").encode()}

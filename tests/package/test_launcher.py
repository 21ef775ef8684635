"""The segtrace launcher: the build it picks for a processor's flags, its options, no display, a real start."""
import os
import subprocess

import pytest

from harness import programs
from harness.window import WindowRun

BUILD_DIR = os.path.dirname(programs.LAUNCHER)


def launch(args=(), env=None, cpuinfo=None, tmp_path=None):
    env = dict(os.environ if env is None else env)
    if cpuinfo is not None:
        path = tmp_path / "cpuinfo"
        path.write_text(cpuinfo)
        env["SEGTRACE_CPUINFO"] = str(path)
    return subprocess.run([programs.LAUNCHER, *args], env=env, capture_output=True, text=True, timeout=60)


def cpuinfo_with(flags):
    return "processor\t: 0\nvendor_id\t: GenuineIntel\nflags\t\t: %s\nbugs\t\t: none\n\nprocessor\t: 1\n" % flags


@pytest.mark.parametrize("flags, expected", [
    ("fpu vme de pse tsc msr pae mce cx8 sep mtrr pge mmx fxsr sse sse2 ss ht pni ssse3 sse4_1", "sse3"),
    ("pni", "sse3"),
    ("fpu mmx fxsr sse sse2 ht", "sse2"),
    ("sse2 sse", "sse2"),
    ("fpu mmx fxsr sse", "sse"),
    # Words that only contain a flag's name do not count.
    ("fpu sse pnix sse2x", "sse"),
])
def test_which_names_the_best_build_for_the_flags(tmp_path, flags, expected):
    result = launch(["--which"], cpuinfo=cpuinfo_with(flags), tmp_path=tmp_path)
    assert (result.returncode, result.stdout, result.stderr) == (0, os.path.join(BUILD_DIR, "segtrace-" + expected)
                                                                 + "\n", "")


@pytest.mark.parametrize("cpuinfo", [cpuinfo_with("fpu mmx 3dnow sse4a"), "processor\t: 0\n", ""])
def test_a_processor_without_sse_is_one_line_and_status_1(tmp_path, cpuinfo):
    for args in (["--which"], []):
        result = launch(args, cpuinfo=cpuinfo, tmp_path=tmp_path)
        assert (result.returncode, result.stdout) == (1, "")
        assert result.stderr == "segtrace: this processor has no SSE; every build of segtrace needs at least SSE\n"


@pytest.mark.parametrize("make, reason", [
    (lambda path: None, "No such file or directory"),
    (os.mkfifo, "not a regular file"),   # opened, it would wait for a writer
    (os.mkdir, "not a regular file"),
], ids=["missing", "fifo", "folder"])
def test_a_processor_description_that_cannot_be_read_is_said_so(tmp_path, make, reason):
    path = tmp_path / "cpuinfo"
    make(path)
    env = dict(os.environ, SEGTRACE_CPUINFO=str(path))
    result = subprocess.run([programs.LAUNCHER, "--which"], env=env, capture_output=True, text=True, timeout=10)
    assert (result.returncode, result.stdout) == (1, "")
    assert result.stderr == "segtrace: cannot read the processor's features from '%s': %s\n" % (path, reason)



def test_this_machines_choice_is_a_build_that_exists():
    result = launch(["--which"])
    assert result.returncode == 0 and os.access(result.stdout.strip(), os.X_OK)
    assert os.path.dirname(result.stdout.strip()) == BUILD_DIR


@pytest.mark.parametrize("args, status, stdout, stderr", [
    (["--version"], 0, "segtrace %s\n" % programs.VERSION, ""),
    (["--frames"], 2, "", "segtrace: unknown option '--frames' (see --help)\n"),
    (["window"], 2, "", "segtrace: unexpected argument 'window' (see --help)\n"),
    (["--help", "--version"], 2, "", "segtrace: too many arguments (see --help)\n"),
])
def test_options(args, status, stdout, stderr):
    result = launch(args)
    assert (result.returncode, result.stdout, result.stderr) == (status, stdout, stderr)


def test_help_fits_80_columns_and_names_its_options():
    result = launch(["--help"])
    assert result.returncode == 0 and result.stderr == ""
    assert max(map(len, result.stdout.splitlines())) <= 80
    for option in ("--which", "--help", "--version", "DISPLAY"):
        assert option in result.stdout


def test_without_a_display_it_says_so_in_one_line(tmp_path):
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    result = launch(env=env)
    assert (result.returncode, result.stdout) == (1, "")
    assert result.stderr == ("segtrace: no X display (DISPLAY is not set); run it in an X session, or make pictures "
                             "with segtrace-render\n")


def test_an_unreachable_display_fails_at_once_instead_of_drawing_on_the_terminal():
    # Display :7333 has no server.  SDL must report it, not fall back to a text-mode driver.
    env = {k: v for k, v in os.environ.items() if k != "SDL_VIDEODRIVER"}
    env["DISPLAY"] = ":7333"
    result = launch(env=env)
    assert result.returncode == 1
    assert result.stdout.startswith("Unable to init SDL: ") and result.stdout.count("\n") == 1
    assert "\x1b" not in result.stdout + result.stderr


def test_it_starts_the_chosen_build_on_a_real_display(xserver):
    chosen = os.path.basename(launch(["--which"]).stdout.strip())
    run = WindowRun(xserver, programs.LAUNCHER, pause_frames=(1,))
    try:
        run.wait_paused(1)
        # SDL names the window's class after the executable: the window is the chosen build's.
        [window] = xserver.xdotool("search", "--classname", "^%s$" % chosen).split()
        run.window = int(window)
        run.request_close()
        run.resume(1)
        status, stdout, stderr = run.wait_exit()
        # The seam library is preloaded into the launcher's 64-bit shell and tools too, which ld.so reports.
        assert (status, stdout) == (0, "Exited cleanly\n")
        assert [line for line in stderr.splitlines() if "wrong ELF class" not in line] == []
    finally:
        run.kill()


@pytest.mark.parametrize("args", [[], ["--which"]])
def test_without_the_window_programs_it_says_so_in_one_line(tmp_path, args):
    # The launcher alone, as the amd64 package installs it when the i386 one is not: a display and SSE3 are there.
    alone = tmp_path / "bin" / "segtrace"
    alone.parent.mkdir()
    alone.write_bytes(open(programs.LAUNCHER, "rb").read())
    alone.chmod(0o755)
    (tmp_path / "cpuinfo").write_text(cpuinfo_with("fpu sse sse2 pni"))
    env = dict(os.environ, DISPLAY=":7333", SEGTRACE_CPUINFO=str(tmp_path / "cpuinfo"))
    result = subprocess.run([alone, *args], env=env, capture_output=True, text=True, timeout=60)
    assert (result.returncode, result.stdout) == (1, "")
    assert result.stderr == ("segtrace: the window programs are not installed (package segtrace-window, i386); "
                             "segtrace-view and segtrace-render work without them\n")

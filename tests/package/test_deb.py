"""cpack -G DEB from the build folder: two packages, segtrace (amd64) and segtrace-window (i386); lintian finds
nothing, each holds and declares what it must, and apt resolves them against the real package lists, on this
machine and in an empty amd64 root."""
import gzip
import os
import re
import subprocess

import pytest

from harness import programs
from harness.constants import EXITED_CLEANLY
from harness.viewer import ViewerRun
from harness.window import WindowRun

LEVELS = programs.LEVELS
TOOLS = "segtrace_%s-1_amd64.deb" % programs.VERSION
WINDOW = "segtrace-window_%s-1_i386.deb" % programs.VERSION


@pytest.fixture(scope="module")
def debs(tmp_path_factory):
    folder = tmp_path_factory.mktemp("deb")
    subprocess.run(["cpack", "-G", "DEB", "--config", os.path.join(programs.BUILD_DIR, "CPackConfig.cmake"),
                    "-B", folder], check=True, capture_output=True, cwd=folder)
    assert sorted(p for p in os.listdir(folder) if p.endswith(".deb")) == sorted([TOOLS, WINDOW])
    return {"segtrace": folder / TOOLS, "segtrace-window": folder / WINDOW}


def test_lintian_reports_no_error_warning_or_information(debs):
    # --info adds the informational tags; an override (packaging/lintian-overrides) must state its reason.
    result = subprocess.run(["lintian", "--info", "--fail-on", "none", *debs.values()], capture_output=True,
                            text=True, timeout=240)
    tags = [line for line in result.stdout.splitlines() if line[:2] in ("E:", "W:", "I:")]
    assert tags == [], result.stdout
    assert "running with root" in result.stderr or result.stderr == "", result.stderr


def fields(deb):
    names = ["Package", "Version", "Architecture", "Multi-Arch", "Maintainer", "Depends", "Recommends", "Suggests"]
    out = subprocess.run(["dpkg-deb", "-f", deb, *names], capture_output=True, text=True, check=True).stdout
    return dict(line.split(": ", 1) for line in out.splitlines())


def relations(field):
    return {d.split()[0] for d in field.split(", ")}


def test_versions_architectures_and_dependencies(debs):
    tools, window = fields(debs["segtrace"]), fields(debs["segtrace-window"])
    version = programs.VERSION + "-1"
    assert (tools["Package"], tools["Architecture"], tools["Version"]) == ("segtrace", "amd64", version)
    assert (window["Package"], window["Architecture"], window["Version"]) == ("segtrace-window", "i386", version)
    # Either satisfies the other's relation from its own architecture.
    assert tools["Multi-Arch"] == window["Multi-Arch"] == "foreign"
    for package in (tools, window):
        assert "@" in package["Maintainer"] and "localhost" not in package["Maintainer"]
        # The libraries the executables link, as dpkg-shlibdeps found them for each architecture.
        assert {"libc6", "libsdl1.2debian", "libpng16-16", "libopenexr-3-1-30", "libstdc++6"} <= \
            relations(package["Depends"])
    # The plot script's Python, its matplotlib only recommended; the window programs only suggested.
    assert "python3" in relations(tools["Depends"]) and "python3-matplotlib" not in relations(tools["Depends"])
    # segtrace-render-mpi's library and mpirun (with the daemon a job of one rank starts), for the tools alone.
    assert {"libopenmpi3", "openmpi-bin"} <= relations(tools["Depends"])
    assert not {"libopenmpi3", "openmpi-bin"} & relations(window["Depends"])
    assert tools["Recommends"] == "python3-matplotlib"
    assert tools["Suggests"] == "segtrace-window (= %s)" % version
    assert "segtrace (= %s)" % version in window["Depends"].split(", ")


def listing(deb):
    out = subprocess.run(["dpkg-deb", "-c", deb], capture_output=True, text=True, check=True).stdout
    return {line.split()[5][1:]: line for line in out.splitlines()}


def test_each_package_holds_its_programs_with_their_pages_and_completions(debs, tmp_path):
    tools, window = listing(debs["segtrace"]), listing(debs["segtrace-window"])
    assert set(tools) & set(window) <= {"/", "/usr/", "/usr/bin/", "/usr/share/", "/usr/share/man/",
                                       "/usr/share/man/man1/", "/usr/share/doc/", "/usr/share/lintian/",
                                       "/usr/share/lintian/overrides/", "/usr/share/bash-completion/",
                                       "/usr/share/bash-completion/completions/"}
    in_bin = {name: sorted(p[len("/usr/bin/"):] for p in files if p.startswith("/usr/bin/") and p != "/usr/bin/")
              for name, files in (("segtrace", tools), ("segtrace-window", window))}
    assert in_bin["segtrace"] == ["segtrace", "segtrace-render", "segtrace-render-mpi", "segtrace-view"]
    assert in_bin["segtrace-window"] == sorted(["segtrace-%s" % level for level in LEVELS]
                                               + ["segtrace-render-" + level for level in LEVELS]
                                               + ["segtrace-view-" + level for level in LEVELS])
    both = {**tools, **window}
    for program in in_bin["segtrace"] + in_bin["segtrace-window"]:
        assert "/usr/share/man/man1/%s.1.gz" % program in both, program
        if program.startswith(("segtrace-render", "segtrace-view")):
            assert "/usr/share/bash-completion/completions/" + program in both, program
    for path in ("/usr/share/segtrace/scene.schema.json", "/usr/share/segtrace/scenes/demo.json",
                 "/usr/share/segtrace/convergence_plot.py", "/usr/share/man/man5/segtrace-scene.5.gz"):
        assert path in tools, path
    # The executables' ELF class and machine: x86-64 for the tools, 32-bit x86 for the window package's.
    for name, deb in debs.items():
        root = tmp_path / name
        subprocess.run(["dpkg-deb", "-x", deb, root], check=True)
        for program in in_bin[name]:
            head = (root / "usr" / "bin" / program).read_bytes()[:20]
            if program == "segtrace":
                assert head.startswith(b"#!/bin/sh\n")
                continue
            assert head[:4] == b"\x7fELF", program
            elf_class, machine = head[4], int.from_bytes(head[18:20], "little")
            assert (elf_class, machine) == ((2, 62) if name == "segtrace" else (1, 3)), program


def test_changelog_names_this_version_and_the_copyright_file_is_machine_readable(debs, tmp_path):
    license_words = open(os.path.join(programs.SOURCE_ROOT, "LICENSE")).read().split()
    for name, deb in debs.items():
        subprocess.run(["dpkg-deb", "-x", deb, tmp_path / name], check=True)
        doc = tmp_path / name / "usr" / "share" / "doc" / name
        with gzip.open(doc / "changelog.Debian.gz", "rt") as f:
            first = f.readline()
        assert first.startswith("segtrace (%s-1) " % programs.VERSION)
        copyright_text = (doc / "copyright").read_text()
        assert copyright_text.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
        assert "License: Expat" in copyright_text
        # The same licence as the repository's LICENSE, word for word.
        body = copyright_text.split("License: Expat\n", 2)[2]
        assert body.replace("\n .\n", "\n").split() == license_words[license_words.index("Permission"):]


def apt_simulate(debs, *names, architectures=None, empty_root=None):
    """apt-get install -s of the packages `names` against the real package lists: on this machine, or as if into a
    root where nothing is installed yet (an empty dpkg status) with only `architectures` enabled.  Returns
    (status, {package: architecture} to install, packages to remove, output)."""
    options = []
    if empty_root is not None:
        status = empty_root / "status"
        status.write_text("")
        options += ["-o", "Dir::State::status=%s" % status]
    # Given on the command line, the list replaces the one apt reads from dpkg (this machine's i386 too).
    for architecture in architectures or ():
        options += ["-o", "APT::Architectures::=" + architecture]
    result = subprocess.run(["apt-get", "install", "-s", "-q", *options, *map(str, (debs[n] for n in names))],
                            capture_output=True, text=True, timeout=120, env=dict(os.environ, LC_ALL="C"))
    installs = {}
    removes = []
    for line in result.stdout.splitlines():
        words = line.split()
        if words[:1] == ["Inst"]:
            # "Inst NAME[:ARCH] [OLD] (VERSION ARCHIVES [ARCH]) [...]"
            installs[words[1].partition(":")[0]] = re.findall(r"\[([a-z0-9]+)\]\)", line)[-1]
        elif words[:1] == ["Remv"]:
            removes.append(words[1])
    return result.returncode, installs, removes, result.stdout + result.stderr


def test_apt_installs_both_packages_here_removing_nothing(debs):
    status, installs, removes, out = apt_simulate(debs, "segtrace", "segtrace-window")
    assert status == 0, out
    assert (installs["segtrace"], installs["segtrace-window"], removes) == ("amd64", "i386", []), out


def test_apt_installs_the_tools_into_an_empty_amd64_root_without_i386(debs, tmp_path):
    status, installs, removes, out = apt_simulate(debs, "segtrace", architectures=["amd64"], empty_root=tmp_path)
    assert status == 0, out
    assert removes == [] and installs["segtrace"] == "amd64", out
    # Nothing of another architecture: the tools need neither i386 nor anything but Debian 12's own packages.
    assert {arch for arch in installs.values()} <= {"amd64", "all"}, out
    assert {"libsdl1.2debian", "libopenexr-3-1-30", "python3", "python3-matplotlib"} <= set(installs), out
    # The window programs ask for the i386 architecture; with it enabled both install.
    refused = apt_simulate(debs, "segtrace", "segtrace-window", architectures=["amd64"], empty_root=tmp_path)
    assert refused[0] != 0 and "segtrace-window" not in refused[1]
    status, installs, removes, out = apt_simulate(debs, "segtrace", "segtrace-window",
                                                  architectures=["amd64", "i386"], empty_root=tmp_path)
    assert status == 0 and removes == [] and installs["segtrace-window"] == "i386", out


@pytest.fixture(scope="module")
def root(debs, tmp_path_factory):
    """Both packages installed by dpkg into an empty root (--force-depends: the libraries they depend on are
    this machine's, which the programs run with)."""
    root = tmp_path_factory.mktemp("root")
    admin = root / "var" / "lib" / "dpkg"
    for folder in ("info", "updates", "triggers"):
        (admin / folder).mkdir(parents=True)
    for name in ("status", "available"):
        (admin / name).write_text("")
    subprocess.run(["dpkg", "--root", root, "--add-architecture", "i386"], check=True)
    result = subprocess.run(["dpkg", "--root", root, "--force-depends", "-i", debs["segtrace"],
                             debs["segtrace-window"]], capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stderr
    return root


def dpkg_status(root, package):
    return subprocess.run(["dpkg-query", "--root", root, "-W", "-f", "${Status}", package], capture_output=True,
                          text=True).stdout


# Open MPI refuses root without these, and its hwloc would open whatever X display it finds.
MPI_ENV = dict({k: v for k, v in os.environ.items() if k != "DISPLAY"}, OMPI_ALLOW_RUN_AS_ROOT="1",
               OMPI_ALLOW_RUN_AS_ROOT_CONFIRM="1", HWLOC_COMPONENTS="-gl")


def run_in(root, program, *args, cwd, env=None):
    if env is None and program.endswith("-mpi"):
        env = MPI_ENV
    return subprocess.run([root / "usr" / "bin" / program, *map(str, args)], cwd=cwd, capture_output=True,
                          text=True, timeout=120, env=env)


def test_every_installed_program_runs(root, tmp_path):
    assert dpkg_status(root, "segtrace") == dpkg_status(root, "segtrace-window:i386") == "install ok installed"
    in_bin = sorted(os.listdir(root / "usr" / "bin"))
    window_programs = ["segtrace-" + level for level in LEVELS]
    for program in in_bin:
        if program in window_programs:
            continue   # no command line: started on a display below
        name = "segtrace-render" if "render" in program else "segtrace-view" if "view" in program else "segtrace"
        result = run_in(root, program, "--version", cwd=tmp_path)
        assert (result.returncode, result.stdout) == (0, "%s %s\n" % (name, programs.VERSION)), program
    # Every renderer finds the root's scenes by name; the native one writes the SSE2 build's bytes.
    renderers = [p for p in in_bin if p.startswith("segtrace-render")]
    for program in renderers:
        result = run_in(root, program, "--scene", "lens", "--estimator", "nee", "--accumulate", "3", "--size",
                        "32x24", "--float", "%s.pfm" % program, "--out", "%s.png" % program, cwd=tmp_path)
        assert result.returncode == 0, (program, result.stderr)
    assert (tmp_path / "segtrace-render.pfm").read_bytes() == (tmp_path / "segtrace-render-sse2.pfm").read_bytes()
    assert (tmp_path / "segtrace-render-mpi.pfm").read_bytes() == (tmp_path / "segtrace-render.pfm").read_bytes()
    # The installed MPI build on three ranks of mpirun: the one process's bytes, with more blocks than ranks.
    args = ["--scene", "lens", "--estimator", "light", "--accumulate", "19", "--size", "32x24"]
    assert run_in(root, "segtrace-render", *args, "--float", "alone.pfm", "--out", "alone.png",
                  cwd=tmp_path).returncode == 0
    result = subprocess.run(["mpirun", "-q", "--oversubscribe", "--bind-to", "none", "-np", "3",
                             root / "usr" / "bin" / "segtrace-render-mpi", *args, "--float", "ranks.pfm", "--out",
                             "ranks.png"], cwd=tmp_path, capture_output=True, text=True, timeout=120, env=MPI_ENV)
    assert (result.returncode, result.stderr) == (0, ""), result.stderr
    assert (tmp_path / "ranks.pfm").read_bytes() == (tmp_path / "alone.pfm").read_bytes()
    listed = run_in(root, "segtrace-render", "--list-scenes", cwd=tmp_path).stdout.split("\n")
    assert [line.split(" ")[0] for line in listed if line] == sorted(
        name[:-5] for name in os.listdir(root / "usr" / "share" / "segtrace" / "scenes"))


def test_the_installed_viewer_and_window_programs_open_on_a_display(root, xserver, tmp_path):
    lens = root / "usr" / "share" / "segtrace" / "scenes" / "lens.json"
    for viewer in ["segtrace-view"] + ["segtrace-view-" + level for level in LEVELS]:
        run = ViewerRun(xserver, root / "usr" / "bin" / viewer, [lens, "--estimator", "path", "--size", "64x64"],
                        cwd=tmp_path)
        try:
            run.wait_passes(2)
            status, out, _ = run.quit()
            assert (status, out) == (0, EXITED_CLEANLY), viewer
        finally:
            run.kill()
    # The installed launcher starts this processor's build from the root; every build opens its window.
    chosen = run_in(root, "segtrace", "--which", cwd=tmp_path).stdout.strip()
    assert os.path.dirname(chosen) == str(root / "usr" / "bin")
    for program in [root / "usr" / "bin" / "segtrace"] + [root / "usr" / "bin" / ("segtrace-" + level)
                                                          for level in LEVELS]:
        run = WindowRun(xserver, program, pause_frames=(1,))
        try:
            run.wait_paused(1)
            run.window = int(xserver.xdotool("search", "--classname", "^%s$" % os.path.basename(
                chosen if program.name == "segtrace" else program)).split()[0])
            run.request_close()
            run.resume(1)
            status, out, _ = run.wait_exit()
            assert (status, out) == (0, EXITED_CLEANLY), program
        finally:
            run.kill()


def test_removing_the_window_package_leaves_working_tools_and_a_launcher_that_says_so(root, tmp_path):
    # The last test of the root: it removes both packages.
    subprocess.run(["dpkg", "--root", root, "-P", "segtrace-window"], check=True, capture_output=True)
    env = dict(os.environ, DISPLAY=":7333")
    result = run_in(root, "segtrace", cwd=tmp_path, env=env)
    assert (result.returncode, result.stdout, result.stderr) == (1, "", (
        "segtrace: the window programs are not installed (package segtrace-window, i386); segtrace-view and "
        "segtrace-render work without them\n"))
    result = run_in(root, "segtrace-render", "--scene", "demo", "--accumulate", "2", "--out", "x.png", cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    subprocess.run(["dpkg", "--root", root, "-P", "segtrace"], check=True, capture_output=True)
    left = [os.path.join(folder, name) for folder, _, names in os.walk(root) for name in names
            if not folder.startswith(str(root / "var" / "lib" / "dpkg"))]
    assert left == []
    assert dpkg_status(root, "segtrace") == dpkg_status(root, "segtrace-window:i386") == ""

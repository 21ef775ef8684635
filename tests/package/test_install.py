"""cmake --install into a temporary prefix: the programs, their versions and manual pages, scenes by name."""
import gzip
import json
import os
import re
import subprocess

import pytest

from harness import png_chunks, programs

LEVELS = programs.LEVELS


def stored_rgb(png):
    """A PNG's stored pixel bytes ("-set colorspace sRGB": not converted by the gAMA chunk of a linear PNG)."""
    return subprocess.run(["convert", str(png), "-set", "colorspace", "sRGB", "-depth", "8", "rgb:-"], check=True,
                          capture_output=True).stdout
WINDOW_PROGRAMS = {"segtrace-" + level for level in LEVELS}
RENDERERS = {"segtrace-render"} | {"segtrace-render-" + level for level in LEVELS}
# segtrace-render-mpi, built in the native tree when Open MPI is installed.
if os.path.exists(os.path.join(programs.BUILD_DIR, "x86-64", "tools", "segtrace-render-mpi")):
    RENDERERS |= {"segtrace-render-mpi"}
VIEWERS = {"segtrace-view"} | {"segtrace-view-" + level for level in LEVELS}
SCENES = ("aberration", "beam_lens", "beam_mirror", "comb", "demo", "doorway", "gap", "lamps", "lens", "mirror",
          "prism", "spectrum", "spotlight", "two_lights")


@pytest.fixture(scope="module")
def prefix(tmp_path_factory):
    prefix = tmp_path_factory.mktemp("prefix")
    subprocess.run(["cmake", "--install", programs.BUILD_DIR, "--prefix", prefix], check=True, capture_output=True)
    return prefix


def run(command, cwd, **kwargs):
    return subprocess.run(list(map(str, command)), cwd=cwd, capture_output=True, text=True, timeout=120, **kwargs)


def test_bin_holds_every_program_and_the_plain_names_are_the_native_builds(prefix, tmp_path):
    bin_dir = prefix / "bin"
    assert set(os.listdir(bin_dir)) == {"segtrace"} | WINDOW_PROGRAMS | RENDERERS | VIEWERS
    assert all(os.access(bin_dir / name, os.X_OK) for name in os.listdir(bin_dir))
    for name in ("segtrace-render", "segtrace-view"):
        head = (bin_dir / name).read_bytes()[:20]
        # A 64-bit x86-64 ELF file, not a link to a 32-bit build, with the SSE2 build's help.
        assert (head[:5], int.from_bytes(head[18:20], "little")) == (b"\x7fELF\x02", 62), name
        assert not os.path.islink(bin_dir / name)
        native, sse2 = (run([bin_dir / program, "--help"], tmp_path) for program in (name, name + "-sse2"))
        assert (native.returncode, native.stdout) == (sse2.returncode, sse2.stdout) and native.stdout, name


@pytest.mark.parametrize("program, name", [("segtrace", "segtrace")] + [
    (renderer, "segtrace-render") for renderer in sorted(RENDERERS)] + [
    (viewer, "segtrace-view") for viewer in sorted(VIEWERS)])
def test_programs_with_a_command_line_print_the_projects_version(prefix, tmp_path, program, name):
    result = run([prefix / "bin" / program, "--version"], tmp_path)
    assert (result.returncode, result.stdout, result.stderr) == (0, "%s %s\n" % (name, programs.VERSION), "")


def manual_page(prefix, program):
    path = prefix / "share" / "man" / "man1" / (program + ".1.gz")
    with gzip.open(path, "rt") as page:
        return page.read()


def test_every_installed_program_has_a_manual_page_naming_it_and_the_version(prefix):
    for program in os.listdir(prefix / "bin"):
        page = manual_page(prefix, program)
        assert page.count(".TH ") == 1 and programs.VERSION in page.split(".TH ")[1].splitlines()[0], program
        name_section = page.split(".SH NAME")[1].split(".SH")[0]
        # A link's page is the page of the program it stands for, which names it.
        assert program in name_section.replace("\\-", "-"), program


@pytest.mark.parametrize("program, at_least", [("segtrace-render", 12), ("segtrace-view", 7)])
def test_the_manual_page_documents_every_option_of_its_help(prefix, tmp_path, program, at_least):
    help_text = run([prefix / "bin" / program, "--help"], tmp_path).stdout
    # The first word of an option's line: "--name" or "-h,--help".
    options = {name for line in help_text.splitlines() for word in line.split()[:1] for name in word.split(",")
               if name.startswith("--")}
    assert len(options) >= at_least, help_text
    page = manual_page(prefix, program).replace("\\-", "-")
    assert [option for option in sorted(options) if option not in page] == []


def test_the_scene_format_has_its_page_in_section_5(prefix):
    with gzip.open(prefix / "share" / "man" / "man5" / "segtrace-scene.5.gz", "rt") as page:
        text = page.read()
    assert text.count(".TH SEGTRACE-SCENE 5 ") == 1 and programs.VERSION in text.split(".TH ")[1].splitlines()[0]


def test_the_window_programs_page_describes_the_window_the_keys_and_the_four_builds(prefix):
    page = manual_page(prefix, "segtrace").replace("\\-", "-")
    for section in (".SH KEYS AND MOUSE", ".SH THE FOUR BUILDS", ".SH ENVIRONMENT", ".SH EXIT STATUS"):
        assert section in page
    for words in ["Escape", "left mouse button", "Exited cleanly", "DISPLAY"] + sorted(WINDOW_PROGRAMS):
        assert words in page


def test_the_viewers_page_describes_its_keys_and_mouse_its_exit_status_and_builds(prefix):
    page = manual_page(prefix, "segtrace-view").replace("\\-", "-")
    for section in ('.SH "KEYS AND MOUSE"', '.SH "EXIT STATUS"', ".SH ENVIRONMENT", ".SH BUILDS"):
        assert section in page
    keys = page.split('.SH "KEYS AND MOUSE"')[1].split(".SH")[0]
    for words in ("left-drag", "Ctrl + left-drag", "Shift + drag", "right-drag", "wheel", "Space", "Escape", "Exited cleanly",
                  "segtrace-view-NNNN.png"):
        assert words in keys.replace("\\fI", "").replace("\\fB", "").replace("\\fR", ""), words
    # Every key the viewer answers, in bold as the term of an entry.
    for key in ("E", "D", "G", "O", "R", "S"):
        assert re.search(r'^\.TP\n\.BR? (.* )?"?%s"?( |$)' % key, keys, re.M), key
    for build in sorted(VIEWERS):
        assert build in page


def test_the_installed_renderer_finds_installed_scenes_by_name_from_any_folder(prefix, tmp_path):
    renderer = prefix / "bin" / "segtrace-render"
    built = tmp_path / "built.png"
    assert run([programs.RENDERER, "--frames", "2", "--out", built], tmp_path).returncode == 0
    for name in ("demo", "demo.json"):
        out = tmp_path / ("by-name-%s.png" % name)
        result = run([renderer, "--scene", name, "--frames", "2", "--out", out], tmp_path)
        assert result.returncode == 0, result.stderr
        # The same picture; only the text naming the scene file differs.
        same = png_chunks.chunks_without_text(out, "Scene") == png_chunks.chunks_without_text(built, "Scene")
        assert same, name


def test_a_scene_path_comes_before_the_installed_scene_of_that_name(prefix, tmp_path):
    # A file "demo.json" here holds a lone light: the renderer must take it, not the installed demo scene.
    (tmp_path / "demo.json").write_text('{"segments": [{"from": [-0.1, 0], "to": [0.1, 0], "color": [1, 1, 1], '
                                        '"emissive": true}]}')
    renderer = prefix / "bin" / "segtrace-render"
    local, installed = tmp_path / "local.png", tmp_path / "installed.png"
    assert run([renderer, "--scene", "demo.json", "--out", local], tmp_path).returncode == 0
    assert run([renderer, "--scene", "demo", "--out", installed], tmp_path).returncode == 0
    assert local.read_bytes() != installed.read_bytes()


@pytest.mark.parametrize("name, message", [
    ("nothing", "nothing: No such file or directory, and no installed scene has that name (see --list-scenes)"),
    ("demo.json.json", "demo.json.json: No such file or directory, and no installed scene has that name "
                       "(see --list-scenes)"),
    # A name with a folder in it is a path only: the scene folder is not searched.
    ("sub/demo", "sub/demo: No such file or directory"),
    ("./demo", "./demo: No such file or directory"),
])
def test_a_scene_found_nowhere_is_one_line_and_status_2(prefix, tmp_path, name, message):
    result = run([prefix / "bin" / "segtrace-render", "--scene", name, "--out", tmp_path / "x.png"], tmp_path)
    assert (result.returncode, result.stderr) == (2, "segtrace-render: " + message + "\n")
    assert os.listdir(tmp_path) == []


def test_list_scenes_prints_every_installed_scene_with_its_description(prefix, tmp_path):
    scenes = prefix / "share" / "segtrace" / "scenes"
    result = run([prefix / "bin" / "segtrace-render", "--list-scenes"], tmp_path)
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    assert [line.split()[0] for line in lines] == list(SCENES)
    for name, line in zip(SCENES, lines):
        with open(scenes / (name + ".json")) as f:
            description = json.load(f)["description"]
        assert description and line.split(None, 1)[1] == description
        assert line.index(description) == max(map(len, SCENES)) + 2   # descriptions in one column
        assert len(line) <= 80


def renderer_copy(root):
    """A copy of segtrace-render in root/bin: it looks for scenes in root/share/segtrace/scenes."""
    copy = root / "bin" / "segtrace-render"
    copy.parent.mkdir(parents=True)
    copy.write_bytes(open(programs.RENDERER, "rb").read())
    copy.chmod(0o755)
    return copy


def test_list_scenes_shows_an_unreadable_scene_and_an_empty_folder(tmp_path):
    renderer = renderer_copy(tmp_path / "copy")
    scenes = tmp_path / "copy" / "share" / "segtrace" / "scenes"
    scenes.mkdir(parents=True)
    result = run([renderer, "--list-scenes"], tmp_path)
    assert (result.returncode, result.stdout, result.stderr) == (0, "", "")
    (scenes / "broken.json").write_text('{"segments": [')
    (scenes / "plain.json").write_text('{"segments": []}')
    (scenes / "notes.txt").write_text("not a scene")
    result = run([renderer, "--list-scenes"], tmp_path)
    # What cannot be read is left out, with one line saying why.
    assert (result.returncode, result.stdout) == (0, "plain\n"), result.stderr
    assert result.stderr.startswith("segtrace-render: not listed: %s: not JSON: " % (scenes / "broken.json"))
    assert result.stderr.count("\n") == 1


def test_list_scenes_without_a_scene_folder_says_so(tmp_path):
    result = run([renderer_copy(tmp_path), "--list-scenes"], tmp_path)
    assert result.returncode == 1
    assert result.stderr == ("segtrace-render: cannot list the scenes in %s: No such file or directory\n"
                             % (tmp_path / "share" / "segtrace" / "scenes"))


@pytest.mark.parametrize("args, status, out_lines", [
    (["--version"], 0, 1),
    (["--help"], 0, None),
    (["--bogus"], 2, 0),
    (["--version=1"], 2, 0),
    (["--help=yes"], 2, 0),
    (["--version", "--bogus"], 2, 0),
    (["--bogus", "--help"], 2, 0),
])
def test_the_viewer_answers_and_refuses_help_and_version_as_the_renderer_does(prefix, tmp_path, args, status,
                                                                              out_lines):
    for program in ("segtrace-render", "segtrace-view"):
        result = run([prefix / "bin" / program] + args, tmp_path)
        assert result.returncode == status, (program, result.stderr)
        if status == 0:
            assert result.stderr == "" and result.stdout.endswith("\n"), program
            assert out_lines is None or len(result.stdout.splitlines()) == out_lines, program
            assert max(map(len, result.stdout.splitlines())) <= 80, program
        else:
            assert result.stdout == "", program
            lines = result.stderr.splitlines()
            assert len(lines) == 1 and lines[0].startswith(program + ": "), (program, lines)

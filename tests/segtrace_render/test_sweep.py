"""--sweep: a numbered picture of each line of a file, the same bytes as that frame rendered alone, its bad lines
refused in one line naming the file and line, before any file is written."""
import pytest

from render_tool import SCENES, refused, run

COMMON = ["--accumulate", "11", "--size", "24x16", "--estimator", "path", "--seed", "3"]


def test_each_frame_is_the_picture_of_its_line_rendered_alone(tmp_path):
    (tmp_path / "sweep.txt").write_text(f"# a moving light, then two scene files\n\nlight 0.5,0.5\nmirror\n"
                                        f"{SCENES / 'lens.json'}\n")
    result = run([*COMMON, "--sweep", "sweep.txt", "--out", "s.png", "--float", "s.pfm"], cwd=tmp_path)
    assert result.returncode == 0 and result.stdout == "" and result.stderr == "", result.stderr
    alone = [[], ["--scene", "mirror"], ["--scene", SCENES / "lens.json"]]
    for frame, scene in enumerate(alone, start=1):
        assert run([*COMMON, *scene, "--out", "a.png", "--float", "a.pfm"], cwd=tmp_path).returncode == 0
        for ending in ("png", "pfm"):
            assert (tmp_path / f"s-{frame:04d}.{ending}").read_bytes() == (tmp_path / f"a.{ending}").read_bytes()
    assert sorted(p.name for p in tmp_path.iterdir()) == sorted(
        ["sweep.txt", "a.png", "a.pfm"] + [f"s-{f:04d}.{e}" for f in (1, 2, 3) for e in ("png", "pfm")])


def test_the_default_names_are_numbered_and_printed(tmp_path):
    (tmp_path / "sweep.txt").write_text("light 0.2,0.7\nlight 0.8,0.7\n")
    result = run(["--accumulate", "2", "--size", "8x8", "--sweep", "sweep.txt"], cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert result.stdout == "segtrace-accumulate2-0001.png\nsegtrace-accumulate2-0002.png\n"
    assert (tmp_path / "segtrace-accumulate2-0001.png").read_bytes() != (
        tmp_path / "segtrace-accumulate2-0002.png").read_bytes()


@pytest.mark.parametrize("lines, estimator, named", [
    ("mirror\nno-such-scene\n", "path", "sweep.txt:2: "),
    ("light 0.5\n", "path", "sweep.txt:1: 'light 0.5' is not of the form 'light X,Y'"),
    ("light 0.5,nan\n", "path", "sweep.txt:1: 'light 0.5,nan' is not of the form 'light X,Y'"),
    ("light 1,2 \n", "path", "is not of the form 'light X,Y'"),
    ("# only a comment\n\n", "path", "--sweep: 'sweep.txt' names no frame"),
    ("demo\nmirror\n", "demo", "sweep.txt:2: "),
])
def test_a_bad_line_is_refused_before_any_frame(tmp_path, lines, estimator, named):
    (tmp_path / "sweep.txt").write_text(lines)
    result = run(["--accumulate", "2", "--size", "8x8", "--estimator", estimator, "--sweep", "sweep.txt",
                  "--out", "s.png"], cwd=tmp_path)
    refused(result, tmp_path, named, keep=["sweep.txt"])

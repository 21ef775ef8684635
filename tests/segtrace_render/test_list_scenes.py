"""--list-scenes over a folder of hostile files: what it prints stays one line a scene with no control character,
what it cannot read is left out with one line on standard error, and a large scene is listed in little memory."""
import json
import resource
import subprocess

import pytest

from harness import programs

MiB = 1 << 20
SEGMENT = '{"from": [0, 0], "to": [1, 0], "color": [1, 1, 1]}'


def renderer_in(root):
    """A copy of segtrace-render in root/bin, which lists root/share/segtrace/scenes; returns (program, scenes)."""
    program = root / "bin" / "segtrace-render"
    program.parent.mkdir(parents=True)
    program.write_bytes(open(programs.RENDERER, "rb").read())
    program.chmod(0o755)
    scenes = root / "share" / "segtrace" / "scenes"
    scenes.mkdir(parents=True)
    return program, scenes


def list_scenes(program, limit=None):
    def set_limit():
        if limit:
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    return subprocess.run([program, "--list-scenes"], capture_output=True, timeout=120, preexec_fn=set_limit)


def test_descriptions_are_escaped_and_unreadable_files_skipped_with_one_line_each(tmp_path):
    program, scenes = renderer_in(tmp_path)
    describe = lambda text: json.dumps({"description": text, "segments": []})
    (scenes / "plain.json").write_text(describe("A light above a floor"))
    # A newline, a terminal's retitling sequence (ESC ] 0 ; ... BEL), a C1 CSI and DEL.
    (scenes / "hostile.json").write_text(describe("one\ntwo\x1b]0;retitled\x07 \u009b31m red\x7f"), encoding="utf-8")
    (scenes / "ctl\x1bname.json").write_text(describe("its name holds an escape"))
    (scenes / "none.json").write_text('{"segments": []}')
    (scenes / "broken.json").write_text('{"description": ')
    (scenes / "array.json").write_text("[]")
    (scenes / "folder.json").mkdir()
    result = list_scenes(program)
    assert result.returncode == 0, result.stderr
    assert result.stdout.decode("ascii").splitlines() == [
        "ctl\\x1bname  its name holds an escape",
        "hostile      one\\ntwo\\x1b]0;retitled\\x07 \\xc2\\x9b31m red\\x7f",
        "none",
        "plain        A light above a floor",
    ]
    skipped = result.stderr.decode().splitlines()
    assert len(skipped) == 3, skipped
    for name, reason in zip(("array", "broken", "folder"),
                            ("a scene must be an object", "not JSON", "is a folder, not a scene file")):
        line = next(line for line in skipped if "/%s.json" % name in line)
        assert line.startswith("segtrace-render: not listed: %s/%s.json: " % (scenes, name)) and reason in line, line


def test_a_large_scene_is_listed_in_little_memory(tmp_path):
    """128 MiB of segments before the description, under a 48 MiB address-space limit: the file is read through,
    not held."""
    if programs.SANITIZED:
        pytest.skip("the sanitizer's shadow memory defeats limits on the address space")
    program, scenes = renderer_in(tmp_path)
    count = 128 * MiB // (len(SEGMENT) + 2)
    with open(scenes / "large.json", "w") as f:
        f.write('{"segments": [' + ", ".join([SEGMENT] * count) + '], "description": "the last key"}')
    (scenes / "small.json").write_text('{"description": "beside it", "segments": []}')
    result = list_scenes(program, limit=48 * MiB)
    assert (result.returncode, result.stderr) == (0, b"")
    assert result.stdout.decode().splitlines() == ["large  the last key", "small  beside it"]

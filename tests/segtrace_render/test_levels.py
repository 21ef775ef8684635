"""The SSE2, SSE3 and SSE3-alt builds of segtrace-render write byte-identical files."""
import pytest

from harness.programs import EXACT_LEVELS
from render_tool import render


@pytest.mark.parametrize("args", [
    ["--frames", "1"],
    ["--frames", "17"],
    ["--frames", "40", "--drag", "9:25:-14", "--drag", "9:-3:30", "--drag", "30:-60:5"],
    ["--accumulate", "3", "--drag", "1:-20:10"],
], ids=["frame1", "frame17", "drags", "accumulate"])
def test_exact_levels_agree_byte_for_byte(tmp_path, args):
    outputs = {level: render(tmp_path, args, level, name=level) for level in EXACT_LEVELS}
    png, pfm = outputs["sse2"]
    for level in EXACT_LEVELS[1:]:
        assert outputs[level][0].read_bytes() == png.read_bytes(), level
        assert outputs[level][1].read_bytes() == pfm.read_bytes(), level

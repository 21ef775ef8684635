"""A long session of segtrace-view: 10 000 presented frames of scripted real X input, with resident memory that
stays flat and a clean exit."""
import json
import os
import random
import threading
import time

from harness import programs
from harness.constants import EXITED_CLEANLY
from harness.viewer import ViewerRun

FRAMES = 10000
SAMPLE_EVERY = 1000
SIZE = 64
# Resident memory may differ by this much between the sample after frame 1000 and any later one.
GROWTH_LIMIT = 128 * 1024
# Keys that change the picture but neither save, pause nor quit.
KEYS = ("e", "d", "g", "o", "r", "a", "Shift_L")


class Script(threading.Thread):
    """Seeded real X input until stopped: left-drags (some with Shift), right-drag pans, wheel notches, keys."""

    def __init__(self, run):
        super().__init__(daemon=True)
        self.run_ = run
        self.rng = random.Random(17)
        self.stopping = threading.Event()
        self.actions = 0
        self.error = None

    def point(self):
        return self.rng.randrange(0, SIZE), self.rng.randrange(0, SIZE)

    def run(self):
        try:
            while not self.stopping.is_set():
                kind = self.rng.randrange(5)
                if kind == 0:
                    self.run_.drag(1, self.point(), self.point(), steps=8,
                                   key="Shift_L" if self.rng.random() < 0.3 else None)
                elif kind == 1:
                    self.run_.drag(3, self.point(), self.point(), steps=8)
                elif kind == 2:
                    self.run_.wheel(self.point(), self.rng.choice((-2, -1, 1, 2)))
                else:
                    self.run_.press(self.rng.choice(KEYS))
                self.actions += 1
        except Exception as e:  # reported by the test
            self.error = e


def presented_frames(log):
    """The flips counted at the last caption update (the seam library's caption log)."""
    try:
        with open(log) as f:
            lines = f.read().splitlines()
    except FileNotFoundError:
        return 0
    return int(lines[-1].split("\t")[1]) if lines else 0


def test_ten_thousand_frames_of_input_with_flat_memory(xserver, tmp_path, level, record_property):
    log = tmp_path / "captions.log"
    run = ViewerRun(xserver, programs.VIEWER[level], ["--size", "%dx%d" % (SIZE, SIZE), "--threads", "1"],
                    cwd=tmp_path, seams={"SEGTRACE_SEAM_CAPTION_LOG": str(log)})
    with run:
        run.wait_passes(1)
        script = Script(run)
        script.start()
        samples = []
        deadline = time.monotonic() + 900
        try:
            while True:
                frames = presented_frames(log)
                if frames >= SAMPLE_EVERY * (len(samples) + 1):
                    samples.append((frames, run.resident_kib()))
                if frames >= FRAMES:
                    break
                assert run.process.poll() is None, run.process.stderr.read()
                assert script.error is None, script.error
                assert time.monotonic() < deadline, "only %d frames presented" % frames
                time.sleep(0.05)
        finally:
            script.stopping.set()
            script.join(timeout=30)
        record_property("resident_kib", samples)
        record_property("actions", script.actions)
        assert script.actions > 100
        first = samples[0][1]
        for frames, kib in samples[1:]:
            assert abs(kib - first) * 1024 <= GROWTH_LIMIT, "resident %d KiB after frame %d, %d after %d" % (
                kib, frames, first, samples[0][0])
        status, out, err = run.quit()
        assert (status, out) == (0, EXITED_CLEANLY), err


EDITS = 1000
EDIT_GROWTH_LIMIT = 256 * 1024   # resident memory after a second round of edits and undos against the first


def test_a_thousand_edits_and_a_thousand_undos_with_flat_memory(xserver, tmp_path, level, record_property):
    """Ctrl-D a thousand times (each copy of the last, selected), then Ctrl-Z a thousand times, twice: the scene is
    back as it was, and the second round leaves resident memory where the first did."""
    scene = tmp_path / "wall.json"
    scene.write_text('{"segments": [{"from": [-0.3, 0], "to": [0.3, 0], "color": [1, 1, 1]},\n'
                     '  {"from": [-0.1, 0.4], "to": [0.1, 0.4], "color": [4, 4, 4], "emissive": true}]}\n')
    run = ViewerRun(xserver, programs.VIEWER[level], ["--size", "%dx%d" % (SIZE, SIZE), "--threads", "1", str(scene)],
                    cwd=tmp_path)
    with run:
        run.wait_passes(1)
        original = (tmp_path / run.save()["json"]).read_text()
        run.move(SIZE // 2, SIZE // 2)   # on the wall: selected by the click
        run.button(1, True)
        run.button(1, False)
        samples = []
        for round_ in range(2):
            run.key("Control_L", True)
            for _ in range(EDITS):
                run.key("d", True)
                run.key("d", False)
            run.key("Control_L", False)
            if round_ == 0:
                copies = json.loads((tmp_path / run.save()["json"]).read_text())["segments"]
                assert len(copies) == 2 + EDITS, len(copies)
            run.key("Control_L", True)
            for _ in range(EDITS):
                run.key("z", True)
                run.key("z", False)
            run.key("Control_L", False)
            assert (tmp_path / run.save()["json"]).read_text() == original
            samples.append(run.resident_kib())
        record_property("resident_kib", samples)
        assert abs(samples[1] - samples[0]) * 1024 <= EDIT_GROWTH_LIMIT, samples
        status, out, err = run.quit()
        assert (status, out) == (0, EXITED_CLEANLY), err

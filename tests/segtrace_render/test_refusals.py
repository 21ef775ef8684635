"""segtrace-render's refusals of its command line, in one table: one line on standard error naming the problem,
exit status 2, nothing on standard output and no file anywhere."""
import pytest

from render_tool import SCENES, refused, run

DEMO = SCENES / "demo.json"

REFUSED = [
    # Options and their values
    (["--bogus"], "--bogus"),
    (["-x"], "-x"),
    (["--help=yes"], "--help"),
    (["--version=1"], "--version takes no value"),
    (["--list-scenes=all"], "--list-scenes takes no value"),
    # Abbreviations of more than one option name them all.
    (["--f", "2"], "option '--f' is ambiguous: --float, --frames"),
    (["--s=64x64"], "option '--s' is ambiguous: --scene, --size"),
    (["--fl"], "--fl: a value is missing"),
    (["stray"], "stray"),
    (["--frames"], "--frames"),
    (["--frames", "abc"], "'abc' is not a whole number"),
    (["--frames", "12x"], "'12x' is not a whole number"),
    (["--frames", ""], "--frames"),
    (["--frames", " 5"], "not a whole number"),
    (["--frames", "-3"], "-3 is out of range"),
    (["--frames", "0"], "0 is out of range"),
    (["--frames", "1000001"], "1000001 is out of range"),
    (["--frames", "99999999999999999999"], "out of range"),
    (["--accumulate", "0"], "--accumulate"),
    (["--accumulate", "1000001"], "--accumulate"),
    (["--accumulate", "1.5"], "not a whole number"),
    (["--frames", "2", "--accumulate", "2"], "cannot be combined"),
    (["--drag"], "--drag"),
    (["--drag", "1:2"], "FRAME:DX:DY"),
    (["--drag", "1:2:3:4"], "FRAME:DX:DY"),
    (["--drag", "1::3"], "DX"),
    (["--drag", "a:1:1"], "frame 'a'"),
    (["--drag", "0:1:1"], "frame 0 is out of range"),
    (["--drag", "1:1:40000"], "DY 40000 is out of range"),
    (["--drag", "1:-32769:0"], "DX -32769 is out of range"),
    (["--frames", "4", "--drag", "5:1:1"], "after the last frame"),
    (["--out", ""], "--out"),
    (["--out", "missing-folder/x.png"], "missing-folder/x.png"),
    (["--out", "."], "does not end in .png"),
    (["--out", "ok.png", "--float", "missing-folder/x.pfm"], "missing-folder/x.pfm"),
    (["--out", "same", "--float", "same"], "'same' does not end in .png"),
    (["--float", "segtrace-frame1.png"], "does not end in .pfm"),
    # Scenes, threads, the convergence rows and the outputs' names
    (["--scene", str(DEMO), "--drag", "1:5:5"], "cannot be combined with --scene"),
    (["--scene", ""], "--scene: the file name is empty"),
    (["--threads", "2"], "--threads needs --accumulate"),
    (["--accumulate", "2", "--threads", "0"], "--threads: 0 is out of range (1 to 1024)"),
    (["--accumulate", "2", "--threads", "1025"], "--threads: 1025 is out of range"),
    (["--accumulate", "2", "--threads", "two"], "--threads: 'two' is not a whole number"),
    # Estimators
    (["--accumulate", "2", "--estimator", "nee"], "--estimator: 'nee' is not an estimator (demo or path)"),
    (["--accumulate", "2", "--estimator", ""], "--estimator: '' is not an estimator"),
    (["--estimator", "path"], "--estimator path needs --accumulate"),
    (["--accumulate", "2", "--bounces", "4"], "--bounces needs --estimator path"),
    (["--accumulate", "2", "--estimator", "demo", "--bounces", "4"], "--bounces needs --estimator path"),
    (["--accumulate", "2", "--estimator", "path", "--bounces", "0"], "--bounces: 0 is out of range (1 to 1000)"),
    (["--accumulate", "2", "--estimator", "path", "--bounces", "1001"], "--bounces: 1001 is out of range"),
    (["--reference", "r.pfm", "--convergence", "c.csv"], "--reference needs --accumulate"),
    (["--accumulate", "2", "--reference", "r.pfm"], "--reference needs --convergence"),
    (["--accumulate", "2", "--convergence", "c.csv"], "--convergence needs --reference"),
    (["--accumulate", "2", "--reference", "r.pfm", "--convergence", "c.txt"], "'c.txt' does not end in .csv"),
    (["--accumulate", "2", "--reference", "missing.pfm", "--convergence", "c.csv"],
     "--reference: 'missing.pfm': No such file or directory"),
    (["--out", "picture"], "--out: 'picture' does not end in .png"),
    (["--out", "picture.png.tmp"], "does not end in .png"),
    (["--out", "picture.pfm"], "does not end in .png"),
    (["--float", "linear.png"], "--float: 'linear.png' does not end in .pfm"),
    (["--float", "linear.pfmx"], "does not end in .pfm"),
    # Sizes
    (["--size", "0x5"], "segtrace-render: --size: width 0 is out of range (1 to 4096)"),
    (["--size", "5x0"], "segtrace-render: --size: height 0 is out of range (1 to 4096)"),
    (["--size", "4097x1"], "segtrace-render: --size: width 4097 is out of range"),
    (["--size", "1x4097"], "segtrace-render: --size: height 4097 is out of range"),
    (["--size", "99999999999999999999x2"], "segtrace-render: --size: width 99999999999999999999 is out of range"),
    (["--size", "-1x5"], "segtrace-render: --size: '-1x5' is not of the form WIDTHxHEIGHT"),
    (["--size", "256"], "segtrace-render: --size: '256' is not of the form WIDTHxHEIGHT"),
    (["--size", "256x"], "segtrace-render: --size: '256x' is not of the form WIDTHxHEIGHT"),
    (["--size", "x256"], "segtrace-render: --size: 'x256' is not of the form WIDTHxHEIGHT"),
    (["--size", "2x3x4"], "segtrace-render: --size: '2x3x4' is not of the form WIDTHxHEIGHT"),
    (["--size", "256X256"], "segtrace-render: --size: '256X256' is not of the form WIDTHxHEIGHT"),
    (["--size", " 2x3"], "segtrace-render: --size: ' 2x3' is not of the form WIDTHxHEIGHT"),
    (["--size", "2x3 "], "segtrace-render: --size: '2x3 ' is not of the form WIDTHxHEIGHT"),
    (["--size", "2.0x3"], "segtrace-render: --size: '2.0x3' is not of the form WIDTHxHEIGHT"),
    (["--size", "+2x3"], "segtrace-render: --size: '+2x3' is not of the form WIDTHxHEIGHT"),
]


@pytest.mark.parametrize("args, named", REFUSED)
def test_bad_command_lines_are_refused_with_one_line_and_leave_nothing(tmp_path, args, named):
    refused(run(args, cwd=tmp_path), tmp_path, named)

"""segtrace-render and segtrace-view read their command lines the one way (cli/): the same mistake gets the same
line from both, word for word, exit status 2 and nothing on standard output; the same abbreviations work in both."""
import os
import subprocess

import pytest

from harness import programs

# Options both programs take, each mistake with the line both must give.  The renderer runs with --accumulate 1
# first, which its sampling options need; the viewer never opens a window (no DISPLAY), so a line it accepted
# would end in another message and status 1.
SAME_LINE = [
    (["--size", "10y10"], "--size: '10y10' is not of the form WIDTHxHEIGHT (say 640x360)"),
    (["--size", "5000x10"], "--size: width 5000 is out of range (1 to 4096)"),
    (["--size", "10x0"], "--size: height 0 is out of range (1 to 4096)"),
    (["--size", "-1x5"], "--size: '-1x5' is not of the form WIDTHxHEIGHT (say 640x360)"),
    (["--size", ""], "--size: '' is not of the form WIDTHxHEIGHT (say 640x360)"),
    (["--siz=10y10"], "--size: '10y10' is not of the form WIDTHxHEIGHT (say 640x360)"),
    (["--si", "5000x10"], "--size: width 5000 is out of range (1 to 4096)"),
    (["--seed", "-1"], "--seed: '-1' is not a whole number from 0 to 18446744073709551615"),
    (["--seed", "18446744073709551616"], "--seed: 18446744073709551616 is out of range (0 to 18446744073709551615)"),
    (["--seed", "+1"], "--seed: '+1' is not a whole number from 0 to 18446744073709551615"),
    (["--threads", "0"], "--threads: 0 is out of range (1 to 1024)"),
    (["--threads", "two"], "--threads: 'two' is not a whole number"),
    (["--thr=1025"], "--threads: 1025 is out of range (1 to 1024)"),
    (["--estimator", "Path"], "--estimator: 'Path' is not an estimator (demo, path, nee or light)"),
    (["--est", ""], "--estimator: '' is not an estimator (demo, path, nee or light)"),
    (["--estimator", "path", "--bounces", "0"], "--bounces: 0 is out of range (1 to 1000)"),
    (["--estimator", "path", "--bounces", "4x"], "--bounces: '4x' is not a whole number"),
    (["--estimator", "nee", "--bou", "+4"], "--bounces: '+4' is not a whole number"),
    (["--bounces", "3"], "--bounces needs --estimator path, nee or light"),
    (["--transfer", "1"], "--transfer: '1' is neither 'linear' nor 'srgb'"),
    (["--transfer", "srgbx"], "--transfer: 'srgbx' is neither 'linear' nor 'srgb'"),
    (["--transfer", "SRGB"], "--transfer: 'SRGB' is neither 'linear' nor 'srgb'"),
    (["--tr=gamma"], "--transfer: 'gamma' is neither 'linear' nor 'srgb'"),
    (["--exposure", "200"], "--exposure: 200 is out of range (-126 to 127)"),
    (["--exposure", "nan"], "--exposure: 'nan' is not a finite number"),
    (["--exposure", " 1"], "--exposure: ' 1' is not a number"),
    (["--exp", "1e"], "--exposure: '1e' is not a number"),
    # Names, values and words out of place.
    (["--siz"], "--siz: a value is missing"),
    (["--seed"], "--seed: a value is missing"),
    (["--frobnicate"], "unknown option '--frobnicate'"),
    (["--sizes=3x3"], "unknown option '--sizes=3x3'"),
    (["-x"], "unknown option '-x'"),
    (["-h"], "unknown option '-h'"),
    (["--help=yes"], "--help takes no value"),
    (["--vers=1"], "--version takes no value"),
    (["--size", "1\n2"], "--size: '1\\n2' is not of the form WIDTHxHEIGHT (say 640x360)"),
]


def refusal(command):
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    result = subprocess.run([str(word) for word in command], env=env, capture_output=True, text=True, timeout=30,
                            cwd=os.path.dirname(programs.RENDERER))
    return result.returncode, result.stdout, result.stderr


@pytest.mark.parametrize("args, line", SAME_LINE, ids=[" ".join(case[0]) for case in SAME_LINE])
def test_the_same_mistake_gets_the_same_line_from_both(args, line):
    viewer = refusal([programs.VIEWER["sse2"], *args])
    renderer = refusal([programs.RENDERER, "--accumulate", "1", *args])
    assert viewer == (2, "", "segtrace-view: %s (see --help)\n" % line)
    assert renderer == (2, "", "segtrace-render: %s (see --help)\n" % line)


# What only one of them takes is still refused in the words of the other's like mistake.
@pytest.mark.parametrize("args, line", [
    ([""], "SCENE: the file name is empty"),
    (["a.json", "b.json"], "unexpected argument 'b.json'"),
    (["--s", "3"], "option '--s' is ambiguous: --size, --seed"),
    (["--e", "path"], "option '--e' is ambiguous: --exposure, --estimator"),
])
def test_the_viewers_own_refusals(args, line):
    assert refusal([programs.VIEWER["sse2"], *args]) == (2, "", "segtrace-view: %s (see --help)\n" % line)


# A unique abbreviation is the option in both: abbreviated or whole, the line is accepted alike (the viewer then
# stops for want of a display) and a later mistake is judged alike.
@pytest.mark.parametrize("abbreviated, whole", [
    (["--si", "64x48", "--th", "2", "--se", "9"], ["--size", "64x48", "--threads", "2", "--seed", "9"]),
    (["--est=nee", "--bo", "3", "--tr", "srgb", "--exp", "1"],
     ["--estimator", "nee", "--bounces", "3", "--transfer", "srgb", "--exposure", "1"]),
])
def test_a_unique_abbreviation_is_the_option_in_both(abbreviated, whole):
    for program, extra in ((programs.VIEWER["sse2"], []), (programs.RENDERER, ["--accumulate", "1"])):
        short = refusal([program, *extra, *abbreviated, "--bogus"])
        full = refusal([program, *extra, *whole, "--bogus"])
        assert short == full and short[0] == 2 and "unknown option '--bogus'" in short[2], (short, full)
    viewer = refusal([programs.VIEWER["sse2"], *abbreviated])
    assert viewer[0] == 1 and "DISPLAY" in viewer[2], viewer

"""scripts/estimator_comparison.sh on a stand-in renderer whose convergence rows are exact: which references it makes
and compares against, and the bias its check reads from a shared reference's rows."""
import math
import os
import pathlib
import re
import subprocess

import pytest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "estimator_comparison.sh"

# The stand-in: it logs its command lines, lists path, nee and light, writes a reference holding its pass count, and
# writes rows rms(K)^2 = s^2 / K + q^2 + b^2 exactly, q^2 = s_light^2 / R of the reference it is given (a shared
# light reference, or the estimator's own, whose bias is then 0).
VARIANCE = {"light": 1e-3, "path": 4e-2, "nee": 2e-2}
BIAS = {"light": 0.0, "path": 0.0, "nee": 3e-3}
FAKE = r'''#!/usr/bin/python3
import os, sys
args = sys.argv[1:]
with open(os.environ["FAKE_LOG"], "a") as log:
    log.write(" ".join(args) + "\n")
def value(name):
    return args[args.index(name) + 1] if name in args else None
if value("--estimator") == "":
    sys.exit("segtrace-render: '' is not an estimator (demo, path, nee or light)")
if "--help" in args:
    print("--estimator NAME  --pixel-filter box|tent")
    sys.exit(0)
estimator, passes = value("--estimator"), int(value("--accumulate"))
variance, bias = %(variance)r, %(bias)r
if value("--float"):
    open(value("--float"), "w").write("%%s %%d\n" %% (estimator, passes))
if value("--convergence"):
    by, r = open(value("--reference")).read().split()
    q2 = variance[by] / int(r)
    b2 = 0.0 if by == estimator else bias[estimator] ** 2
    with open(value("--convergence"), "w") as f:
        f.write("passes,rms,seconds\n")
        k = 1
        while True:
            f.write("%%d,%%.12g,%%g\n" %% (k, (variance[estimator] / k + q2 + b2) ** 0.5, 0.01 * k))
            if k == passes:
                break
            k = min(2 * k, passes)
open(value("--out"), "w").close()
''' % {"variance": VARIANCE, "bias": BIAS}


def compare(tmp_path, **environment):
    tools = tmp_path / "build" / "tools"
    tools.mkdir(parents=True)
    (tools / "segtrace-render").write_text(FAKE)
    (tools / "segtrace-render").chmod(0o755)
    log = tmp_path / "log"
    log.write_text("")
    env = dict(os.environ, FAKE_LOG=str(log), PASSES="64", REFERENCE_PASSES="16", THREADS="2",
               OUT=str(tmp_path / "figure.png"), **environment)
    result = subprocess.run(["bash", str(SCRIPT), str(tmp_path / "build"), "gap"], capture_output=True, text=True,
                            env=env)
    runs = [line.split() for line in log.read_text().splitlines()]
    return result, runs


def option(run, name):
    return run[run.index(name) + 1]


@pytest.mark.parametrize("shared", ["light", None], ids=["one_light_reference", "each_its_own"])
def test_every_estimator_runs_against_the_reference_it_is_given(tmp_path, shared):
    result, runs = compare(tmp_path, **({"REFERENCE_ESTIMATOR": shared} if shared else {}))
    assert result.returncode == 0, result.stderr
    references = [run for run in runs if "--float" in run]
    measured = [run for run in runs if "--convergence" in run]
    assert sorted(option(run, "--estimator") for run in measured) == ["light", "nee", "path"]
    if shared:
        assert [option(run, "--estimator") for run in references] == [shared]
        assert {option(run, "--reference") for run in measured} == {option(references[0], "--float")}
    else:
        assert sorted(option(run, "--estimator") for run in references) == ["light", "nee", "path"]
        for run in measured:
            reference = next(r for r in references if option(r, "--estimator") == option(run, "--estimator"))
            assert option(run, "--reference") == option(reference, "--float")
    assert all(option(run, "--pixel-filter") == "box" for run in references + measured)
    assert (tmp_path / "figure.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    assert ("against light:" in result.stdout) == bool(shared)


def test_the_check_reads_each_estimators_bias_and_noise_from_its_rows(tmp_path):
    """Exact rows: the noise printed is sqrt(s^2 / K + q^2) and the excess is the bias b, 0 for light and path."""
    result, _ = compare(tmp_path, REFERENCE_ESTIMATOR="light")
    assert result.returncode == 0, result.stderr
    q2 = VARIANCE["light"] / 16
    for estimator in ("light", "path", "nee"):
        line = re.search(r"gap, %s against light: rms at 64 passes (\S+), of which noise (\S+); excess (\S+);"
                         % estimator, result.stdout)
        assert line, result.stdout
        rms, noise, excess = map(float, line.groups())
        assert rms == pytest.approx(math.sqrt(VARIANCE[estimator] / 64 + q2 + BIAS[estimator] ** 2), rel=1e-3)
        assert noise == pytest.approx(math.sqrt(VARIANCE[estimator] / 64 + q2), rel=1e-3)
        assert abs(excess - BIAS[estimator]) < 1e-5, (estimator, excess)


def test_a_reference_estimator_the_renderer_lacks_is_refused_in_one_line(tmp_path):
    result, runs = compare(tmp_path, REFERENCE_ESTIMATOR="photon")
    assert result.returncode == 2
    assert result.stderr.count("\n") == 1 and "REFERENCE_ESTIMATOR=photon is not one of path nee light" in result.stderr
    assert not [run for run in runs if "--float" in run or "--convergence" in run]
    assert not (tmp_path / "figure.png").exists()

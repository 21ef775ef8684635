"""The bash completions of segtrace-render and segtrace-view (packaging/*.bash-completion) under bash-completion:
options read from the program's own --help, and their values (the renderer's from --help and --list-scenes)."""
import os
import subprocess

import pytest

from harness import programs

COMPLETIONS = os.path.join(programs.BUILD_DIR, "package", "completions")
BASH_COMPLETION = "/usr/share/bash-completion/bash_completion"

SCRIPT = r'''
source "$BASH_COMPLETION"
source "$COMPLETION"
read -r -a COMP_WORDS <<< "$LINE"
[[ $LINE == *" " ]] && COMP_WORDS+=("")
COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))
COMP_LINE=$LINE
COMP_POINT=${#LINE}
$FUNCTION "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
printf '%s\n' "${COMPREPLY[@]}"
'''


def complete(line, cwd, name="segtrace-render", program=programs.RENDERER):
    """The completions bash offers for the command line `line` of program (the build's), completed as name."""
    env = dict(os.environ, BASH_COMPLETION=BASH_COMPLETION, COMPLETION=os.path.join(COMPLETIONS, name),
               FUNCTION="_" + name.replace("-", "_"), LINE=program + " " + line)
    result = subprocess.run(["bash", "-c", SCRIPT], cwd=cwd, env=env, capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, result.stderr
    return sorted(word for word in result.stdout.splitlines() if word)


@pytest.fixture
def folder(tmp_path):
    for name in ("picture.png", "linear.pfm", "mean.exr", "rows.csv", "mine.json", "notes.txt", "scene.json"):
        (tmp_path / name).write_text("")
    (tmp_path / "sub").mkdir()
    return tmp_path


HELP_OPTIONS = sorted(["--scene", "--drag", "--out", "--float", "--exr", "--exposure", "--transfer", "--size",
                       "--view", "--reference", "--convergence", "--frames", "--accumulate", "--estimator",
                       "--bounces", "--pixel-filter", "--seed", "--threads", "--list-scenes", "--help", "--version"])


@pytest.mark.parametrize("line, expected", [
    ("--ac", ["--accumulate"]),
    ("--f", ["--float", "--frames"]),
    ("--", HELP_OPTIONS),
    ("--frames 3 --li", ["--list-scenes"]),
    # A value's name in --help says what to offer: files by their ending, scenes by name, nothing for a number.
    ("--out ", ["picture.png", "sub"]),
    ("--float ", ["linear.pfm", "sub"]),
    ("--convergence ", ["rows.csv", "sub"]),
    ("--exr ", ["mean.exr", "sub"]),
    ("--scene ", ["comb", "demo", "doorway", "gap", "lens", "mine.json", "mirror", "scene.json", "sub",
                  "two_lights"]),
    ("--scene d", ["demo", "doorway"]),
    ("--estimator ", ["demo", "light", "nee", "path"]),
    ("--estimator=l", ["light"]),
    ("--scene=t", ["two_lights"]),
    ("--frames ", []),
    ("--size 6", []),
    ("--view ", []),
])
def test_completion(folder, line, expected):
    assert complete(line, folder) == expected


VIEWER_OPTIONS = sorted(["--size", "--threads", "--seed", "--exposure", "--transfer", "--estimator", "--bounces",
                         "--help", "--version"])


@pytest.mark.parametrize("line, expected", [
    ("--", VIEWER_OPTIONS),
    ("--s", ["--seed", "--size"]),
    ("--size 64x64 --th", ["--threads"]),
    # The one argument is a scene file; option values are numbers, save --transfer's two words and the
    # estimators' names (the registry's, as the program's refusal lists them).
    ("", ["mine.json", "scene.json", "sub"]),
    ("--seed 3 s", ["scene.json", "sub"]),
    ("--transfer ", ["linear", "srgb"]),
    ("--transfer=s", ["srgb"]),
    ("--size ", []),
    ("--exposure 1", []),
    ("--es", ["--estimator"]),
    ("--estimator ", ["demo", "light", "nee", "path"]),
    ("--estimator n", ["nee"]),
    ("--bounces 1", []),
])
def test_viewer_completion(folder, line, expected):
    assert complete(line, folder, "segtrace-view", programs.VIEWER["sse2"]) == expected

"""The bash completions of segtrace-render and segtrace-view (packaging/*.bash-completion) under bash-completion:
options read from the program's own --help, and their values (the renderer's from --help and --list-scenes); the
words an option takes are the words its help names, each of them accepted by the program."""
import os
import re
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
                       "--bounces", "--pixel-filter", "--seed", "--threads", "--list-scenes", "--help", "--version",
                       "--sweep", "--spectral"])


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
    ("--sweep ", ["notes.txt", "sub"]),
    ("--scene ", ["aberration", "beam_lens", "beam_mirror", "comb", "demo", "doorway", "gap", "lamps", "lens", "mine.json",
                  "mirror", "prism", "scene.json", "spectrum", "spotlight", "sub", "two_lights"]),
    ("--scene d", ["demo", "doorway"]),
    ("--scene=t", ["two_lights"]),
    ("--frames ", []),
    ("--estimator n", ["nee"]),
    ("--estimator=l", ["light"]),
    ("--pixel-filter ", ["box", "point"]),
    ("--transfer s", ["srgb"]),
    ("--accumulate 4 --estimator ", ["demo", "light", "nee", "path"]),
    ("--size 6", []),
    ("--view ", []),
])
def test_completion(folder, line, expected):
    assert complete(line, folder) == expected


VIEWER_OPTIONS = sorted(["--size", "--threads", "--seed", "--exposure", "--transfer", "--estimator", "--bounces", "--picture-only",
                         "--help", "--version"])


@pytest.mark.parametrize("line, expected", [
    ("--", VIEWER_OPTIONS),
    ("--s", ["--seed", "--size"]),
    ("--size 64x64 --th", ["--threads"]),
    # The one argument is a scene file; option values are numbers, save the words of --transfer and --estimator.
    ("", ["mine.json", "scene.json", "sub"]),
    ("--seed 3 s", ["scene.json", "sub"]),
    ("--transfer ", ["linear", "srgb"]),
    ("--transfer=s", ["srgb"]),
    ("--size ", []),
    ("--exposure 1", []),
    ("--es", ["--estimator"]),
    ("--estimator ", ["demo", "light", "nee", "path"]),
    ("--estimator p", ["path"]),
    ("--bounces 1", []),
])
def test_viewer_completion(folder, line, expected):
    assert complete(line, folder, "segtrace-view", programs.VIEWER["sse2"]) == expected


def help_words(help_text, option):
    """The words `option`'s entry in --help offers, as "demo (...), path, nee or light": the entry's text without
    its parentheses, up to a semicolon, after its last colon, split at commas and "or", the single words."""
    entry = re.search(r"^ +%s [A-Z]+ +(.*(?:\n {10,}\S.*)*)" % re.escape(option), help_text, re.M).group(1)
    text = " ".join(entry.split())
    while "(" in text:
        text = re.sub(r"\([^()]*\)", "", text)
    text = text.split(";")[0].rsplit(":", 1)[-1]
    words = (piece.strip(" '") for piece in re.split(r",|\bor\b", text))
    # Only single words: not a remark such as "as segtrace-render's".
    return sorted(word for word in words if re.fullmatch(r"[a-z][a-z0-9-]*", word))


@pytest.mark.parametrize("name, program, option, context", [
    ("segtrace-render", programs.RENDERER, "--estimator", ["--accumulate", "1", "--size", "4x4"]),
    ("segtrace-render", programs.RENDERER, "--transfer", ["--size", "4x4"]),
    ("segtrace-render", programs.RENDERER, "--pixel-filter", ["--accumulate", "1", "--size", "4x4"]),
    ("segtrace-view", programs.VIEWER["sse2"], "--estimator", []),
    ("segtrace-view", programs.VIEWER["sse2"], "--transfer", []),
])
def test_an_options_words_are_its_helps_and_the_program_takes_each(tmp_path, name, program, option, context):
    help_text = subprocess.run([program, "--help"], capture_output=True, text=True, check=True).stdout
    words = help_words(help_text, option)
    assert len(words) >= 2, help_text
    assert complete(option + " ", tmp_path, name, program) == words
    for word in words:
        if name == "segtrace-render":
            result = subprocess.run([program, *context, option, word, "--out", tmp_path / "x.png"],
                                    capture_output=True, text=True, timeout=60)
            assert result.returncode == 0, (word, result.stderr)
        else:
            # Without a display the viewer reads its whole command line, then stops at the window.
            env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
            result = subprocess.run([program, option, word], env=env, capture_output=True, text=True, timeout=60)
            assert result.returncode == 1 and "display" in result.stderr.lower(), (word, result.stderr)
        refused = subprocess.run([program, *context, option, word + "x"], capture_output=True, text=True,
                                 timeout=60)
        assert refused.returncode == 2, word

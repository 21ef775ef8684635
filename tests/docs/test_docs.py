"""The README stays a short guide that opens with the two commands, and every relative link of the README and of
docs/*.md leads somewhere: to a file that exists and, where the link names one, to a heading of it."""
import glob
import os
import re
import subprocess
import urllib.parse

import pytest

from harness import programs

ROOT = programs.SOURCE_ROOT
README = os.path.join(ROOT, "README.md")
PAGES = [README] + sorted(glob.glob(os.path.join(ROOT, "docs", "*.md")))
THE_TWO_COMMANDS = [
    "# segtrace",
    "",
    "```sh",
    "bash scripts/run.sh    # set up (Debian 12, as root), build, and start the program for this processor",
    "bash scripts/test.sh   # set up, build, and run every test",
    "```",
]
# [text](target) and ![alt](target), the target up to a space or the closing parenthesis; and <a href="...">.
LINK = re.compile(r"!?\[[^\]]*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)|href=\"([^\"]+)\"")
FENCE = re.compile(r"^(```|~~~)")


def read_lines(path):
    with open(path, encoding="utf-8") as f:
        return f.read().splitlines()


def prose_lines(lines):
    """The lines outside fenced code blocks, where links are links."""
    fenced = False
    for line in lines:
        if FENCE.match(line.strip()):
            fenced = not fenced
            continue
        if not fenced:
            yield line


def heading_anchors(path):
    """GitHub's anchors of a page's headings: lower case, punctuation dropped, spaces to hyphens, repeats -1, -2."""
    anchors, seen = set(), {}
    for line in prose_lines(read_lines(path)):
        match = re.match(r"^#{1,6}\s+(.*?)\s*#*\s*$", line)
        if not match:
            continue
        text = re.sub(r"`|\*|_(?=\w)|(?<=\w)_", "", match.group(1)).strip().lower()
        slug = re.sub(r"[^\w\- ]", "", text, flags=re.UNICODE).replace(" ", "-")
        count = seen.get(slug, 0)
        seen[slug] = count + 1
        anchors.add(slug if count == 0 else "%s-%d" % (slug, count))
    return anchors


def relative_links(path):
    for number, line in enumerate(prose_lines(read_lines(path)), 1):
        # Inline code is not a link: `[x](y)` inside backticks stays text.
        for match in LINK.finditer(re.sub(r"`[^`]*`", "", line)):
            target = match.group(1) or match.group(2)
            if re.match(r"^[a-z][a-z0-9+.-]*:", target, re.IGNORECASE):
                continue   # http:, https:, mailto: ...
            yield number, target


def broken_links(path, root=ROOT):
    broken = []
    for number, target in relative_links(path):
        file_part, _, anchor = target.partition("#")
        destination = path if file_part == "" else os.path.normpath(
            os.path.join(os.path.dirname(path), urllib.parse.unquote(file_part)))
        where = "%s: %s" % (os.path.relpath(path, root), target)
        if not destination.startswith(root + os.sep):
            broken.append(where + " (outside the tree)")
        elif not os.path.exists(destination):
            broken.append(where + " (no such file)")
        elif anchor and destination.endswith(".md") and anchor not in heading_anchors(destination):
            broken.append(where + " (no such heading)")
    return broken


def test_the_readme_opens_with_the_two_commands():
    assert read_lines(README)[:len(THE_TWO_COMMANDS)] == THE_TWO_COMMANDS


def test_the_readme_is_a_guide_of_at_most_250_lines_none_longer_than_120_characters():
    lines = read_lines(README)
    assert len(lines) <= 250
    assert [(number, len(line)) for number, line in enumerate(lines, 1) if len(line) > 120] == []


def linked_files(page):
    return {os.path.normpath(os.path.join(os.path.dirname(page), target.partition("#")[0]))
            for _, target in relative_links(page)}


def test_the_readme_points_to_the_index_of_docs_and_the_index_to_every_page():
    index = os.path.join(ROOT, "docs", "README.md")
    assert index in linked_files(README)
    pages = set(glob.glob(os.path.join(ROOT, "docs", "*.md"))) - {index}
    assert len(pages) >= 7, "docs/ holds too few pages"
    assert sorted(os.path.relpath(page, ROOT) for page in pages - linked_files(index)) == []


@pytest.mark.parametrize("page", PAGES, ids=lambda path: os.path.relpath(path, ROOT))
def test_every_relative_link_leads_to_a_file_and_heading_that_exist(page):
    assert broken_links(page) == []


@pytest.mark.parametrize("heading, anchor", [
    ("## The viewer", "the-viewer"),
    ("### The estimators' known answers", "the-estimators-known-answers"),
    ("## Materials: how surfaces scatter", "materials-how-surfaces-scatter"),
    ("## `segtrace-view`", "segtrace-view"),
    ("## Size and view", "size-and-view"),
])
def test_anchors_are_githubs(tmp_path, heading, anchor):
    page = tmp_path / "page.md"
    page.write_text("%s\n\ntext\n\n%s\n" % (heading, heading))
    assert heading_anchors(str(page)) == {anchor, anchor + "-1"}


def test_a_broken_link_a_missing_heading_and_a_link_out_of_the_tree_are_found(tmp_path):
    # The checker itself, on a small tree of its own: what it must catch, and what it must let through.
    docs = tmp_path / "docs"
    docs.mkdir()
    (docs / "options.md").write_text("# Options\n\n## Size and view\n")
    (docs / "viewer.png").write_bytes(b"")
    page = docs / "probe.md"
    page.write_text("# Probe\n\n[a](missing.md) [b](options.md#no-such-heading) [c](../../outside.md)\n"
                    "![d](viewer.png) [e](options.md#size-and-view) [f](#probe) [g](https://example.org/x)\n"
                    "`[h](not-a-link.md)`\n\n```\n[i](in-code.md)\n```\n")
    assert broken_links(str(page), str(tmp_path)) == [
        "docs/probe.md: missing.md (no such file)", "docs/probe.md: options.md#no-such-heading (no such heading)",
        "docs/probe.md: ../../outside.md (outside the tree)"]


def json_blocks(path):
    """The text of every ```json block of a page."""
    blocks, block = [], None
    for line in read_lines(path):
        if block is None and line.strip() == "```json":
            block = []
        elif block is not None and FENCE.match(line.strip()):
            blocks.append("\n".join(block))
            block = None
        elif block is not None:
            block.append(line)
    return blocks


@pytest.mark.parametrize("page", [README, os.path.join(ROOT, "docs", "scene-format.md")],
                         ids=lambda path: os.path.relpath(path, ROOT))
def test_the_scenes_the_pages_show_load_and_render(tmp_path, page):
    blocks = json_blocks(page)
    assert blocks, "no scene shown"
    for number, text in enumerate(blocks):
        scene = tmp_path / ("scene%d.json" % number)
        scene.write_text(text)
        # The light estimator renders every kind the format has.
        result = subprocess.run([programs.RENDERER, "--scene", str(scene), "--estimator", "light", "--accumulate",
                                 "1", "--size", "4x4", "--out", str(tmp_path / "scene.png")],
                                capture_output=True, text=True, timeout=60)
        assert (result.returncode, result.stderr) == (0, ""), text

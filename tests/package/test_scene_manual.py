"""segtrace-scene(5) and docs/scene-format.md, both kept by hand, against the schema: every key, every material,
every default and limit the schema gives is in both; and the page is clean man(1) input."""
import json
import os
import re
import subprocess

import pytest

from harness import programs

ROOT = programs.SOURCE_ROOT
SCHEMA = os.path.join(ROOT, "io", "scene_file", "scene.schema.json")
SOURCE_PAGE = os.path.join(ROOT, "packaging", "man", "segtrace-scene.5.in")
BUILT_PAGE = os.path.join(programs.BUILD_DIR, "package", "man", "segtrace-scene.5")
REFERENCE = os.path.join(ROOT, "docs", "scene-format.md")


def load_schema():
    with open(SCHEMA, encoding="utf-8") as f:
        return json.load(f)


def schema_objects(schema):
    """{where: properties} of the scene and of each object the schema defines (segment, light, shape)."""
    objects = {"scene": schema["properties"]}
    objects.update({name: d["properties"] for name, d in schema["$defs"].items() if d.get("type") == "object"})
    return objects


def schema_facts(schema):
    """(where, key, default, enum, maxItems) of every key, what the two pages must say."""
    for where, properties in schema_objects(schema).items():
        for key, declared in properties.items():
            yield where, key, declared.get("default"), declared.get("enum", []), declared.get("maxItems")


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def man_entries(page):
    """{key: the text of its paragraphs}: each .TP entry's bold tag, split at commas, and the lines below it (a key
    of two sections, as a light's and a shape's "type", has both paragraphs)."""
    entries = {}
    for block in re.split(r"^\.TP\n", page, flags=re.MULTILINE)[1:]:
        tag, _, body = block.partition("\n")
        body = re.split(r"^\.(?:SH|TP)", body, flags=re.MULTILINE)[0]
        words = re.sub(r'^\.(?:B[RI]?|I)\s+', "", tag).replace('"', "").replace("\\-", "-")
        for key in re.split(r",\s*|\s+", words):
            if key:
                entries[key] = entries.get(key, "") + body.replace("\\-", "-")
    return entries


def reference_rows(text):
    """{(where, key): (value, default)} from the key table of docs/scene-format.md (a key such as "from" may stand
    in more than one place)."""
    rows = {}
    for line in text.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) == 4 and cells[0] in ("scene", "segment", "light", "shape"):
            for key in re.findall(r"`([^`]+)`", cells[1]):
                rows[(cells[0], key)] = (cells[2], cells[3])
    return rows


def literal(value):
    return json.dumps(value) if isinstance(value, (bool, str)) else ("%g" % value)


def test_the_schema_gives_what_the_pages_are_checked_against():
    facts = list(schema_facts(load_schema()))
    keys = {key for _, key, _, _, _ in facts}
    assert {"segments", "lights", "from", "to", "color", "emissive", "material", "ior", "roughness", "at",
            "power"} <= keys
    assert sum(default is not None for _, _, default, _, _ in facts) >= 4


def man_gaps(page):
    """What the page leaves out of the schema: a key without an entry, or an entry silent on its default, on the
    materials or on the most items."""
    entries = man_entries(page)
    gaps = []
    for where, key, default, enum, most in schema_facts(load_schema()):
        if key not in entries:
            gaps.append("%s: %s" % (where, key))
            continue
        words = ([literal(default).strip('"')] if default is not None else []) + enum + (["%d" % most] if most else [])
        gaps += ["%s: %s says nothing of %s" % (where, key, word) for word in words if word not in entries[key]]
    return gaps


def reference_gaps(text):
    """What the reference's key table leaves out: a key without a row, in the wrong place, without its default or
    its materials."""
    rows = reference_rows(text)
    gaps = []
    for where, key, default, enum, _ in schema_facts(load_schema()):
        if (where, key) not in rows:
            elsewhere = sorted(w for w, k in rows if k == key)
            gaps.append("%s: %s" % (where, key) + (" is listed under %s" % ", ".join(elsewhere) if elsewhere else ""))
            continue
        value, row_default = rows[(where, key)]
        if default is not None and literal(default) not in row_default:
            gaps.append("%s: %s's default %s" % (where, key, literal(default)))
        gaps += ["%s: %s's %s" % (where, key, word) for word in enum if '"%s"' % word not in value]
    return gaps


def test_the_manual_page_has_an_entry_for_every_key_with_its_default_materials_and_limit():
    assert man_gaps(read(SOURCE_PAGE)) == []


def test_the_reference_has_a_row_for_every_key_with_its_default_materials_and_where_it_goes():
    assert reference_gaps(read(REFERENCE)) == []


def test_every_key_the_pages_name_is_one_the_schema_knows():
    keys = {key for _, key, _, _, _ in schema_facts(load_schema())}
    places = {(where, key) for where, key, _, _, _ in schema_facts(load_schema())}
    rows = reference_rows(read(REFERENCE))
    entries = man_entries(read(SOURCE_PAGE))
    # The manual's other entries name files (in FILES), not keys.
    assert sorted(set(rows) - places) == []
    assert sorted(key for key in set(entries) - keys if not key.startswith("/")) == []


def test_the_built_page_carries_the_version_and_man_reads_it_without_a_warning(tmp_path):
    page = read(BUILT_PAGE)
    assert page.count(".TH ") == 1 and programs.VERSION in page.split(".TH ")[1].splitlines()[0]
    assert "@" not in page.split(".TH ")[1].splitlines()[0]
    result = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", BUILT_PAGE], capture_output=True, text=True,
                            env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8"),
                            timeout=60)
    assert (result.returncode, result.stderr) == (0, "")
    shown = re.sub(".\x08", "", result.stdout)   # without the overstrike of bold and underlined text
    assert "SEGTRACE-SCENE(5)" in shown and "GLASS LOOPS" in shown


@pytest.mark.parametrize("page, old, new, found", [
    # (A shape's entry names roughness too, as a segment's: without the segment's the default goes unsaid.)
    ("man", r"\.TP\n\.B roughness\n(?:(?!\.TP|\.SH).*\n)*", "", "segment: roughness says nothing of 0"),
    ("man", r"\(default 1\.5\)", "(default 1.6)", "segment: ior says nothing of 1.5"),
    ("man", r'"mirror"\n', "", "segment: material says nothing of mirror"),
    ("man", r"at most 1024", "at most 1000", "scene: lights says nothing of 1024"),
    ("reference", r"\| segment \| `ior` \|", "| scene | `ior` |", "segment: ior is listed under scene, shape"),
    ("reference", r"\| light \| `power` \|.*\n", "", "light: power"),
    ("reference", r'`"glass"`', "`glas`", "segment: material's glass"),
    ("reference", r"\| `false` \|", "| `true` |", "segment: emissive's default false"),
])
def test_the_checks_catch_a_page_out_of_step(page, old, new, found):
    text = read(SOURCE_PAGE if page == "man" else REFERENCE)
    faulty, count = re.subn(old, new, text, count=1)
    assert count == 1, "the fault no longer applies: %r" % old
    assert (man_gaps if page == "man" else reference_gaps)(faulty) == [found]

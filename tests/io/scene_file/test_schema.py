"""The scene schema (io/scene_file/scene.schema.json) against the loader: the shipped scenes follow it, what it
refuses the loader refuses, and what it accepts the loader accepts (but for the two limits it cannot express); and
against the surface kinds' and the light kinds' declarations, so that a kind or key the schema misses, or a rule it
lacks, fails here."""
import json
import os
import re
import subprocess

import jsonschema
import pytest

from harness import programs

SCHEMA_PATH = os.path.join(programs.SOURCE_ROOT, "io", "scene_file", "scene.schema.json")
SCENES = os.path.join(programs.SOURCE_ROOT, "scenes")
SEGMENT = {"from": [0, 0], "to": [1, 0], "color": [1, 1, 1]}
POINT = {"at": [0, 0], "power": [1, 1, 1]}
SPOT = {"type": "spot", "at": [0, 0], "angle": 45, "spread": 30, "power": [1, 1, 1]}
BEAM = {"type": "beam", "from": [0.5, 0], "to": [0, 0.5], "power": [1, 1, 1]}


@pytest.fixture(scope="module")
def validator():
    with open(SCHEMA_PATH) as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    return jsonschema.Draft202012Validator(schema)


def scene(*segments, **root):
    return json.dumps(dict(root, segments=list(segments)))


def with_segment(**fields):
    return scene(dict(SEGMENT, **fields))


def without(key):
    return scene({k: v for k, v in SEGMENT.items() if k != key})


CIRCLE = {"type": "circle", "center": [0, 0], "radius": 0.2, "color": [1, 1, 1]}
ARC = {"type": "arc", "center": [0, 0], "radius": 0.4, "start": -30, "end": 30, "color": [1, 1, 1], "material": "mirror"}
POLYGON = {"type": "polygon", "points": [[0, 0], [0.1, 0], [0, 0.1]], "color": [1, 1, 1], "material": "glass"}
LENS = {"type": "lens", "center": [0, 0], "angle": 30, "diameter": 0.2, "thickness": 0.05, "r1": 0.3, "r2": -0.5,
        "color": [1, 1, 1], "material": "glass"}


def shapes(*items, **root):
    return json.dumps(dict(root, segments=[], shapes=list(items)))


def load(tmp_path, text):
    """segtrace-render's verdict on a scene text: (status, stderr)."""
    path = tmp_path / "scene.json"
    path.write_text(text)
    result = subprocess.run([programs.RENDERER, "--scene", path, "--size", "1x1", "--out", tmp_path / "out.png"],
                            capture_output=True, text=True, timeout=60)
    return result.returncode, result.stderr


def test_every_shipped_scene_follows_the_schema_and_describes_itself(validator):
    names = sorted(n for n in os.listdir(SCENES) if n.endswith(".json"))
    assert len(names) >= 4
    for name in names:
        with open(os.path.join(SCENES, name)) as f:
            document = json.load(f)
        assert list(validator.iter_errors(document)) == [], name
        assert document["name"] and document["description"], name


REFUSED = {
    "root_array": "[]",
    "segments_missing": '{"name": "x"}',
    "unknown_root_key": scene(SEGMENT, light=[]),
    "segments_object": '{"segments": {}}',
    "name_number": scene(SEGMENT, name=3),
    "description_null": scene(SEGMENT, description=None),
    "schema_object": scene(SEGMENT, **{"$schema": {}}),
    "segment_array": '{"segments": [[0, 0]]}',
    "from_missing": without("from"),
    "to_missing": without("to"),
    "color_missing": without("color"),
    "unknown_segment_key": with_segment(name="bar"),
    "from_one_number": with_segment(**{"from": [0]}),
    "to_three_numbers": with_segment(to=[0, 1, 2]),
    "from_string": with_segment(**{"from": ["0", 0]}),
    "color_two_numbers": with_segment(color=[1, 1]),
    "color_negative": with_segment(color=[1, -0.25, 1]),
    "color_negative_tiny": with_segment(color=[1, -1e-50, 1]),
    "coordinate_beyond": with_segment(to=[1000000.01, 0]),
    "coordinate_below": with_segment(**{"from": [0, -1000001]}),
    "color_beyond": with_segment(color=[2e6, 1, 1]),
    "emissive_string": with_segment(emissive="true"),
    "emissive_number": with_segment(emissive=1),
    "material_unknown": with_segment(material="metal"),
    "ior_on_diffuse": with_segment(ior=1.3),
    "ior_on_mirror": with_segment(material="mirror", ior=1.3),
    "ior_below_one": with_segment(material="glass", ior=0.99),
    "roughness_on_diffuse": with_segment(material="diffuse", roughness=0),
    "roughness_beyond_one": with_segment(material="mirror", roughness=1.5),
    # Judged on the number as written, not on the float it rounds to (-0, 1 and 1).
    "roughness_negative_tiny": with_segment(material="mirror", roughness=-1e-50),
    "roughness_just_beyond_one": with_segment(material="mirror", roughness=1.00000001),
    "ior_just_below_one": with_segment(material="glass", ior=0.99999999),
    "emissive_mirror": with_segment(material="mirror", emissive=True),
    "emissive_glass": with_segment(material="glass", emissive=True),
    "emissive_splitter": with_segment(material="splitter", emissive=True),
    "reflectance_on_glass": with_segment(material="glass", reflectance=0.5),
    "reflectance_on_diffuse": with_segment(reflectance=0.5),
    "reflectance_beyond_one": with_segment(material="splitter", reflectance=1.01),
    "reflectance_negative": with_segment(material="splitter", reflectance=-0.5),
    "absorption_on_mirror": with_segment(material="mirror", absorption=[0, 0, 0]),
    "absorption_on_splitter": with_segment(material="splitter", absorption=[1, 1, 1]),
    "absorption_negative": with_segment(material="glass", absorption=[0, -1e-50, 0]),
    "absorption_two_numbers": with_segment(material="glass", absorption=[1, 1]),
    "ior_on_splitter": with_segment(material="splitter", ior=1.5),
    "ior_unknown_glass": with_segment(material="glass", ior="BK8"),
    "ior_unknown_law": with_segment(material="glass", ior={"abbe": 60}),
    "ior_cauchy_three_numbers": with_segment(material="glass", ior={"cauchy": [1.5, 0.004, 0]}),
    "ior_sellmeier_without_c": with_segment(material="glass", ior={"sellmeier": {"b": [1, 0, 0]}}),
    "spectrum_not_emissive": with_segment(spectrum={"line": 589}),
    "spectrum_line_beyond": with_segment(emissive=True, spectrum={"line": 900}),
    "spectrum_cold": with_segment(emissive=True, spectrum={"blackbody": 0}),
    "spectrum_two_kinds": with_segment(emissive=True, spectrum={"blackbody": 3000, "line": 500}),
    "lights_object": scene(SEGMENT, lights={}),
    "light_power_missing": scene(SEGMENT, lights=[{"at": [0, 0]}]),
    "light_unknown_key": scene(SEGMENT, lights=[{"at": [0, 0], "power": [1, 1, 1], "color": [1, 1, 1]}]),
    "light_power_negative": scene(SEGMENT, lights=[{"at": [0, 0], "power": [1, -1, 1]}]),
    "light_at_beyond": scene(SEGMENT, lights=[{"at": [2e6, 0], "power": [1, 1, 1]}]),
    "light_type_unknown": scene(SEGMENT, lights=[dict(POINT, type="laser")]),
    "point_with_spread": scene(SEGMENT, lights=[dict(POINT, type="point", spread=30)]),
    "spot_spread_zero": scene(SEGMENT, lights=[dict(SPOT, spread=0)]),
    "spot_spread_over": scene(SEGMENT, lights=[dict(SPOT, spread=360.0001)]),
    "spot_angle_missing": scene(SEGMENT, lights=[{k: v for k, v in SPOT.items() if k != "angle"}]),
    "spot_with_from": scene(SEGMENT, lights=[dict(SPOT, **{"from": [0, 0]})]),
    "beam_with_at": scene(SEGMENT, lights=[dict(BEAM, at=[0, 0])]),
    "beam_to_missing": scene(SEGMENT, lights=[{k: v for k, v in BEAM.items() if k != "to"}]),
    "beam_untyped": scene(SEGMENT, lights=[{k: v for k, v in BEAM.items() if k != "type"}]),
    # Shapes: each type's keys and no others, a radius above 0, three points or more, and no glass arc.
    "shapes_object": json.dumps({"segments": [], "shapes": {}}),
    "shape_type_missing": shapes({k: v for k, v in CIRCLE.items() if k != "type"}),
    "shape_type_unknown": shapes(dict(CIRCLE, type="ellipse")),
    "shape_color_missing": shapes({k: v for k, v in CIRCLE.items() if k != "color"}),
    "circle_radius_zero": shapes(dict(CIRCLE, radius=0)),
    "circle_radius_negative": shapes(dict(CIRCLE, radius=-1)),
    "circle_radius_missing": shapes({k: v for k, v in CIRCLE.items() if k != "radius"}),
    "circle_takes_no_points": shapes(dict(CIRCLE, points=POLYGON["points"])),
    "circle_takes_no_from": shapes(dict(CIRCLE, **{"from": [0, 0]})),
    "arc_of_glass": shapes(dict(ARC, material="glass")),
    "arc_end_missing": shapes({k: v for k, v in ARC.items() if k != "end"}),
    "arc_takes_no_angle": shapes(dict(ARC, angle=0)),
    "polygon_two_points": shapes(dict(POLYGON, points=[[0, 0], [1, 0]])),
    "polygon_point_of_three": shapes(dict(POLYGON, points=[[0, 0, 0], [1, 0], [0, 1]])),
    "polygon_takes_no_center": shapes(dict(POLYGON, center=[0, 0])),
    "lens_r2_missing": shapes({k: v for k, v in LENS.items() if k != "r2"}),
    "lens_thickness_zero": shapes(dict(LENS, thickness=0)),
    "lens_diameter_negative": shapes(dict(LENS, diameter=-0.2)),
    "lens_takes_no_radius": shapes(dict(LENS, radius=1)),
    "shape_ior_on_a_mirror": shapes(dict(ARC, ior=1.5)),
    "shape_emissive_glass": shapes(dict(POLYGON, emissive=True)),
    "shape_ior_unknown_glass": shapes(dict(LENS, ior="BK8")),
    "shape_ior_cauchy_three_numbers": shapes(dict(CIRCLE, material="glass", ior={"cauchy": [1.5, 0.004, 0]})),
    "shape_spectrum_not_emissive": shapes(dict(CIRCLE, spectrum={"line": 589})),
    "shape_spectrum_line_beyond": shapes(dict(CIRCLE, emissive=True, spectrum={"line": 900})),
}


@pytest.mark.parametrize("case", sorted(REFUSED))
def test_what_the_schema_refuses_the_loader_refuses(validator, tmp_path, case):
    text = REFUSED[case]
    assert list(validator.iter_errors(json.loads(text))) != [], "the schema accepts " + text
    status, stderr = load(tmp_path, text)
    # The loader's refusal, with line and column (not the estimator's, which names a mirror or glass it cannot render).
    assert status == 2 and re.match(r"segtrace-render: %s:\d+:\d+: " % re.escape(str(tmp_path / "scene.json")),
                                    stderr), stderr
    assert not (tmp_path / "out.png").exists()


ACCEPTED = {
    "no_segments": '{"segments": []}',
    "every_text_key": scene(SEGMENT, **{"$schema": "../scene.schema.json", "name": "", "description": "é"}),
    "keys_in_any_order": '{"segments": [{"color": [0, 0, 0], "emissive": false, "to": [0, 1], "from": [0, 0]}]}',
    "limits_exactly": with_segment(**{"from": [-1000000, 1000000], "color": [0, 1000000, -0.0]}),
    "emissive": with_segment(emissive=True),
    "diffuse_said": with_segment(material="diffuse", emissive=True),
    "no_lights": scene(SEGMENT, lights=[]),
    "emitter_spectra": scene(dict(SEGMENT, color=[2, 2, 2], emissive=True, spectrum={"blackbody": 2700}),
                             dict(SEGMENT, to=[0, 1], color=[1, 1, 1], emissive=True,
                                  spectrum={"lines": [[589, 2], [589.6, 1]]})),
    "no_shapes": scene(SEGMENT, shapes=[]),
    "shape_spectra": shapes(dict(CIRCLE, color=[2, 2, 2], emissive=True, spectrum={"blackbody": 2700}),
                            dict(ARC, material="diffuse", emissive=True, spectrum={"lines": [[589, 2], [589.6, 1]]})),
    # Diffuse, which the window's estimator (the one these renders take) renders.
    "every_shape": shapes(dict(CIRCLE, center=[-0.3, 0.3]), dict(ARC, material="diffuse"),
                          dict(POLYGON, material="diffuse", emissive=True), dict(LENS, center=[0.3, -0.3], material="diffuse")),
}


@pytest.mark.parametrize("case", sorted(ACCEPTED))
def test_what_the_schema_accepts_the_loader_accepts(validator, tmp_path, case):
    text = ACCEPTED[case]
    assert list(validator.iter_errors(json.loads(text))) == []
    assert load(tmp_path, text) == (0, "")


def test_the_loader_refuses_a_zero_length_segment_which_the_schema_cannot_express(validator, tmp_path):
    text = with_segment(to=[0, 0])
    assert list(validator.iter_errors(json.loads(text))) == []
    status, stderr = load(tmp_path, text)
    assert status == 2 and "has zero length" in stderr


@pytest.mark.parametrize("lights", [
    [dict(POINT, type="point")],
    [dict(SPOT, spread=360), dict(SPOT, spread=1e-6, angle=-1000000)],
    [BEAM, {"power": [0, 0, 0], "to": [1, 1], "from": [0, 0], "type": "beam"}],
], ids=["point_typed", "spots_at_the_limits", "beams_keys_in_any_order"])
def test_every_light_type_the_schema_accepts_the_loader_renders(validator, tmp_path, lights):
    """With the light estimator, which renders every kind of light (the window's refuses any)."""
    text = scene(SEGMENT, lights=lights)
    assert list(validator.iter_errors(json.loads(text))) == []
    path = tmp_path / "scene.json"
    path.write_text(text)
    result = subprocess.run([programs.RENDERER, "--scene", path, "--size", "1x1", "--out", tmp_path / "out.png",
                             "--accumulate", "1", "--estimator", "light"], capture_output=True, text=True, timeout=60)
    assert (result.returncode, result.stderr) == (0, "")


def test_dispersive_glass_shapes_the_schema_accepts_the_loader_renders(validator, tmp_path):
    """With the path estimator (the window's renders no glass), spectrally since the glass disperses."""
    text = shapes(dict(LENS, ior="SF11"), dict(CIRCLE, center=[0.3, 0.3], material="glass", ior={"cauchy": [1.5, 0.01]}),
                  dict(POLYGON, points=[[-0.3, -0.3], [-0.2, -0.3], [-0.3, -0.2]],
                       ior={"sellmeier": {"b": [1, 0, 0], "c": [0.01, 0, 0]}}))
    assert list(validator.iter_errors(json.loads(text))) == []
    path = tmp_path / "scene.json"
    path.write_text(text)
    result = subprocess.run([programs.RENDERER, "--scene", path, "--size", "1x1", "--out", tmp_path / "out.png",
                             "--accumulate", "1", "--estimator", "path"], capture_output=True, text=True, timeout=60)
    assert (result.returncode, result.stderr) == (0, "")


def test_the_loader_refuses_a_beam_of_zero_width_which_the_schema_cannot_express(validator, tmp_path):
    text = scene(SEGMENT, lights=[dict(BEAM, to=BEAM["from"])])
    assert list(validator.iter_errors(json.loads(text))) == []
    status, stderr = load(tmp_path, text)
    assert status == 2 and "the beam has zero width" in stderr, stderr


def test_the_schema_and_the_loader_allow_the_same_number_of_segments(tmp_path):
    # The schema library takes minutes over a million segments, so the schema's own bound is read, and the loader
    # is given exactly that many and one more.
    with open(SCHEMA_PATH) as f:
        most = json.load(f)["properties"]["segments"]["maxItems"]
    assert most == 1000000
    assert load(tmp_path, scene(*[SEGMENT] * most)) == (0, "")
    status, stderr = load(tmp_path, scene(*[SEGMENT] * (most + 1)))
    assert status == 2 and stderr.rstrip().endswith(": more than 1000000 segments"), stderr


GLASS_TRIANGLE = [dict(SEGMENT, **{"from": a, "to": b, "material": "glass"})
                  for a, b in (([0, 0], [1, 0]), ([1, 0], [0, 1]), ([0, 1], [0, 0]))]


def test_mirrors_glass_and_point_lights_follow_the_schema_and_load(validator, tmp_path):
    """The loader reads them; the window's estimator, the only one here, then names the first it cannot render."""
    text = scene(dict(SEGMENT, material="mirror", roughness=0.5), *[dict(s, ior=1.33) for s in GLASS_TRIANGLE],
                 lights=[{"at": [0, 0.5], "power": [1, 2, 3]}])
    assert list(validator.iter_errors(json.loads(text))) == []
    status, stderr = load(tmp_path, text)
    assert status == 2 and "segment 1 is a mirror, which the demo estimator cannot render" in stderr, stderr


def test_splitters_and_absorbing_glass_follow_the_schema_and_load(validator, tmp_path):
    """Each at its limits; the demo estimator names the splitter it cannot render, the path estimator renders both."""
    text = scene(dict(SEGMENT, material="splitter"), dict(SEGMENT, material="splitter", reflectance=0),
                 dict(SEGMENT, material="splitter", reflectance=1),
                 *[dict(s, absorption=[0, 1000000, 0.5]) for s in GLASS_TRIANGLE])
    assert list(validator.iter_errors(json.loads(text))) == []
    status, stderr = load(tmp_path, text)
    assert status == 2 and "segment 1 is a splitter, which the demo estimator cannot render" in stderr, stderr
    path = tmp_path / "scene.json"
    result = subprocess.run([programs.RENDERER, "--scene", path, "--size", "1x1", "--out", tmp_path / "out.png",
                             "--accumulate", "1", "--estimator", "path"], capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, result.stderr


def test_the_loader_refuses_an_open_glass_loop_which_the_schema_cannot_express(validator, tmp_path):
    text = scene(*GLASS_TRIANGLE[:2])
    assert list(validator.iter_errors(json.loads(text))) == []
    status, stderr = load(tmp_path, text)
    assert status == 2 and 'segment 2: this glass segment\'s "to" is an open end' in stderr, stderr


def glass_loop(corners, **fields):
    """A glass loop through `corners` (listed counter-clockwise), each segment with `fields`."""
    return [dict(SEGMENT, **{"from": a, "to": b, "material": "glass"}, **fields)
            for a, b in zip(corners, corners[1:] + corners[:1])]


def square(x0, y0, x1, y1):
    return [[x0, y0], [x1, y0], [x1, y1], [x0, y1]]


# Glass loops the schema cannot judge and the loader refuses: a loop is one medium, and no loop meets or holds
# another (the medium outside every loop is air).  Each names the segment (or the later loop) where it stands.
NOT_ONE_MEDIUM = {
    "ior_differs": ([*GLASS_TRIANGLE[:2], dict(GLASS_TRIANGLE[2], ior=1.7)], 1, 3,
                    'segment 3: "ior" differs from the loop\'s'),
    "ior_missing_on_one": ([dict(s, ior=1.33) for s in GLASS_TRIANGLE[:2]] + GLASS_TRIANGLE[2:], 1, 3,
                           'segment 3: "ior" differs'),
    "roughness_differs": ([dict(GLASS_TRIANGLE[0], roughness=0.2), *GLASS_TRIANGLE[1:]], 1, 2,
                          'segment 2: "roughness" differs'),
    "absorption_differs": ([*GLASS_TRIANGLE[:2], dict(GLASS_TRIANGLE[2], absorption=[0, 1, 0])], 1, 3,
                           'segment 3: "absorption" differs from the loop\'s'),
    "absorption_missing_on_one": ([dict(s, absorption=[1, 1, 1]) for s in GLASS_TRIANGLE[:2]] + GLASS_TRIANGLE[2:], 1,
                                  3, 'segment 3: "absorption" differs'),
    "nested": (glass_loop(square(-2, -2, 2, 2)) + glass_loop(square(-1, -1, 1, 1)), 1, 5,
               "segments 5 to 8: this glass loop lies inside the glass loop of segments 1 to 4"),
    "holds": (glass_loop(square(-1, -1, 1, 1)) + glass_loop(square(-2, -2, 2, 2)), 1, 5,
              "segments 5 to 8: this glass loop holds the glass loop of segments 1 to 4"),
    "touching_corners": (glass_loop(square(0, 0, 1, 1)) + glass_loop(square(1, 1, 2, 2)), 1, 5,
                         "segments 5 to 8: this glass loop crosses or touches the glass loop of segments 1 to 4"),
    "sharing_an_edge": (glass_loop(square(0, 0, 1, 1)) + glass_loop(square(1, 0, 2, 1)), 1, 5,
                        "crosses or touches"),
    "crossing": (glass_loop(square(0, 0, 2, 2)) + glass_loop(square(1, 1, 3, 3)), 1, 5, "crosses or touches"),
    # A third loop apart from both: the offence named is the first pair's.
    "third_loop_apart": (glass_loop(square(5, 5, 6, 6)) + glass_loop(square(0, 0, 3, 3)) +
                         glass_loop(square(1, 1, 2, 2)), 1, 9,
                         "segments 9 to 12: this glass loop lies inside the glass loop of segments 5 to 8"),
}


@pytest.mark.parametrize("case", sorted(NOT_ONE_MEDIUM))
def test_the_loader_refuses_glass_loops_that_are_not_one_medium_apart(validator, tmp_path, case):
    segments, line, segment, message = NOT_ONE_MEDIUM[case]
    # One segment a line, so that the line names the segment.
    text = '{"segments": [\n' + ",\n".join(json.dumps(s) for s in segments) + "\n]}"
    assert list(validator.iter_errors(json.loads(text))) == []
    status, stderr = load(tmp_path, text)
    assert status == 2 and message in stderr, stderr
    assert stderr.startswith("segtrace-render: %s:%d:" % (tmp_path / "scene.json", segment + 1)), stderr


def test_glass_loops_apart_and_alike_load(tmp_path):
    """Loops side by side (their boxes overlapping), one loop of one rough medium, and glass beside a mirror that
    touches it: the checks refuse only what they should."""
    text = scene(*glass_loop([[0, 0], [2, 0], [2, 2], [1.9, 2], [1.9, 0.1], [0, 0.1]], ior=1.7, roughness=0.3),
                 *glass_loop(square(0, 0.2, 1.8, 2)),
                 dict(SEGMENT, material="mirror", **{"from": [0, 0], "to": [2, 0]}))
    status, stderr = load(tmp_path, text)
    # The loader took it; the window's estimator, the only one here, then names what it cannot render.
    assert status == 2 and "segment 1 is glass, which the demo estimator cannot render" in stderr, stderr


# ---- the schema against the surface kinds' declarations (render/bsdfs/, printed by segtrace_kind_keys) ----

KINDS = json.loads(subprocess.run([programs.KIND_KEYS], capture_output=True, text=True, check=True).stdout)
EVERY_KEY = {key["name"]: key for kind in KINDS for key in kind["keys"]}


def of_kind(kind, **fields):
    """A scene of one segment of `kind` with `fields`, or of a closed loop of them for a kind that closes loops."""
    if kind["closesLoops"]:
        return scene(*[dict(s, material=kind["name"], **fields) for s in GLASS_TRIANGLE])
    return with_segment(material=kind["name"], **fields)


def value(key, number):
    return [number] * 3 if key["triple"] else number


def declared_cases():
    """(case, scene text, whether the schema and the loader both take it), from every kind's declarations: each
    key at both ends of its range and just beyond them, every key of another kind refused, emission refused where
    the kind gives off no light."""
    for kind in KINDS:
        own = {key["name"] for key in kind["keys"]}
        for key in kind["keys"]:
            name = "%s_%s" % (kind["name"], key["name"])
            yield name + "_least", of_kind(kind, **{key["name"]: value(key, key["least"])}), True
            yield name + "_most", of_kind(kind, **{key["name"]: value(key, key["most"])}), True
            below = key["least"] - max(1e-9, abs(key["least"]) * 1e-9)
            above = key["most"] + max(1e-9, abs(key["most"]) * 1e-9)
            yield name + "_below", of_kind(kind, **{key["name"]: value(key, below)}), False
            yield name + "_above", of_kind(kind, **{key["name"]: value(key, above)}), False
        for other in sorted(set(EVERY_KEY) - own):
            key = EVERY_KEY[other]
            yield "%s_with_%s" % (kind["name"], other), of_kind(kind, **{other: value(key, key["least"])}), False
        if not kind["emits"]:
            yield kind["name"] + "_emissive", of_kind(kind, emissive=True), False


DECLARED = {case: (text, taken) for case, text, taken in declared_cases()}


def test_the_schema_names_exactly_the_declared_kinds_and_keys(validator):
    properties = validator.schema["$defs"]["segment"]["properties"]
    assert properties["material"]["enum"] == [kind["name"] for kind in KINDS]
    plain = {"from", "to", "color", "emissive", "spectrum", "material"}   # "spectrum": an emitter's, no kind's key
    assert set(properties) - plain == set(EVERY_KEY), "the schema's material keys are not the kinds' declared keys"
    for name, key in EVERY_KEY.items():
        declared = properties[name]["items"] if key["triple"] else properties[name]
        assert (declared["minimum"], declared["maximum"]) == (key["least"], key["most"]), name
        if not key["triple"]:
            assert properties[name]["default"] == pytest.approx(key["default"], rel=1e-7), name


@pytest.mark.parametrize("case", sorted(DECLARED))
def test_each_kind_takes_its_own_keys_in_their_ranges_and_no_other(validator, tmp_path, case):
    text, taken = DECLARED[case]
    errors = list(validator.iter_errors(json.loads(text)))
    status, stderr = load(tmp_path, text)
    if taken:
        assert errors == [], text
        # The loader took it: only the window's estimator, the default here, may then name what it cannot render.
        assert status == 0 or "which the demo estimator cannot render" in stderr, stderr
    else:
        assert errors != [], "the schema accepts " + text
        assert status == 2 and re.match(r"segtrace-render: %s:\d+:\d+: " % re.escape(str(tmp_path / "scene.json")),
                                        stderr), stderr


# ---- the schema against the light kinds' declarations (render/lights/, printed by segtrace_kind_keys lights) ----

LIGHT_KINDS = json.loads(subprocess.run([programs.KIND_KEYS, "lights"], capture_output=True, text=True,
                                        check=True).stdout)
EVERY_LIGHT_KEY = {key["name"]: key for kind in LIGHT_KINDS for key in kind["keys"]}


def light_value(key, number=None, place=0):
    """The key's value with each of its numbers `number`, or a value inside its range that keeps a beam's two
    ends apart (a point key's x from its place among its kind's keys)."""
    if number is None:
        if key["numbers"] == 2:
            return [0.1 * (place + 1), 0.2]
        number = 1 if key["numbers"] == 3 else (key["least"] + key["most"]) / 2
    return number if key["numbers"] == 1 else [number] * key["numbers"]


def light_of(kind, **fields):
    """A scene with one light of `kind`: every key it declares inside its range, then `fields` (None drops a key);
    the first kind, the default, names no "type"."""
    light = {} if kind is LIGHT_KINDS[0] else {"type": kind["name"]}
    for place, key in enumerate(kind["keys"]):
        light[key["name"]] = light_value(key, place=place)
    light.update(fields)
    return scene(SEGMENT, lights=[{k: v for k, v in light.items() if v is not None}])


def declared_light_cases():
    """(case, scene text, whether the schema and the loader both take it), from every light kind's declarations:
    each key at both ends of its range and just beyond them, each key left out, every key of another kind."""
    for kind in LIGHT_KINDS:
        own = {key["name"] for key in kind["keys"]}
        for key in kind["keys"]:
            name = "%s_%s" % (kind["name"], key["name"])
            step_least = max(1e-9, abs(key["least"]) * 1e-9)
            step_most = max(1e-9, abs(key["most"]) * 1e-9)
            least = key["least"] + step_least if key["aboveLeast"] else key["least"]
            below = key["least"] if key["aboveLeast"] else key["least"] - step_least
            yield name + "_least", light_of(kind, **{key["name"]: light_value(key, least)}), True
            yield name + "_most", light_of(kind, **{key["name"]: light_value(key, key["most"])}), True
            yield name + "_below", light_of(kind, **{key["name"]: light_value(key, below)}), False
            yield name + "_above", light_of(kind, **{key["name"]: light_value(key, key["most"] + step_most)}), False
            yield name + "_missing", light_of(kind, **{key["name"]: None}), False
        for other in sorted(set(EVERY_LIGHT_KEY) - own):
            yield "%s_with_%s" % (kind["name"], other), light_of(kind, **{other: light_value(EVERY_LIGHT_KEY[other])}), False


DECLARED_LIGHTS = {case: (text, taken) for case, text, taken in declared_light_cases()}


def schema_range(validator, prop):
    """(least, most, whether least is excluded) of a light key's numbers in the schema."""
    defs = validator.schema["$defs"]
    while "$ref" in prop or "items" in prop:
        prop = defs[prop["$ref"].split("/")[-1]] if "$ref" in prop else prop["items"]
    if "exclusiveMinimum" in prop:
        return prop["exclusiveMinimum"], prop["maximum"], True
    return prop["minimum"], prop["maximum"], False


def test_the_schema_names_exactly_the_declared_light_kinds_and_keys(validator):
    properties = validator.schema["$defs"]["light"]["properties"]
    assert properties["type"]["enum"] == [kind["name"] for kind in LIGHT_KINDS]
    assert properties["type"]["default"] == LIGHT_KINDS[0]["name"]
    assert set(properties) - {"type", "spectrum"} == set(EVERY_LIGHT_KEY), "the schema's light keys are not the kinds'"
    for name, key in EVERY_LIGHT_KEY.items():
        assert schema_range(validator, properties[name]) == (key["least"], key["most"], key["aboveLeast"]), name


def test_the_fuzz_dictionary_holds_every_light_kind_and_key():
    with open(os.path.join(programs.SOURCE_ROOT, "fuzz", "scene_file.dict")) as f:
        words = set(line.strip() for line in f)
    for name in [kind["name"] for kind in LIGHT_KINDS] + sorted(EVERY_LIGHT_KEY):
        assert '"\\"%s\\""' % name in words, name


@pytest.mark.parametrize("case", sorted(DECLARED_LIGHTS))
def test_each_light_kind_takes_its_own_keys_in_their_ranges_and_no_other(validator, tmp_path, case):
    text, taken = DECLARED_LIGHTS[case]
    errors = list(validator.iter_errors(json.loads(text)))
    status, stderr = load(tmp_path, text)
    if taken:
        assert errors == [], text
        # The loader took it: only the window's estimator, the default here, may then name what it cannot render.
        assert status == 0 or "which the demo estimator cannot render" in stderr, stderr
    else:
        assert errors != [], "the schema accepts " + text
        assert status == 2 and re.match(r"segtrace-render: %s:\d+:\d+: " % re.escape(str(tmp_path / "scene.json")),
                                        stderr), stderr

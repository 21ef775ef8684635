"""The executables and data files under test, from the file CMake writes into the build folder.

CTest names the file in SEGTRACE_TEST_PROGRAMS; run by hand, the harness reads build/tests/programs.json of
this source tree.
"""
import json
import os

SOURCE_ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
DEFAULT_FILE = os.path.join(SOURCE_ROOT, "build", "tests", "programs.json")


def _load():
    path = os.environ.get("SEGTRACE_TEST_PROGRAMS", DEFAULT_FILE)
    if not os.path.exists(path):
        raise RuntimeError("%s is missing: configure the build (cmake -S . -B build) or name the file in "
                           "SEGTRACE_TEST_PROGRAMS" % path)
    with open(path) as f:
        return json.load(f)


_PROGRAMS = _load()

# The CPU levels, in build order: sse, sse2, sse3, sse3-alt.
LEVELS = tuple(_PROGRAMS["levels"])
# The levels whose builds present bit-identical frames (the SSE-only one may differ in the last bit of a double step).
EXACT_LEVELS = tuple(level for level in LEVELS if level != "sse")
# {level: path} of the window programs and of segtrace-render's builds; RENDERER is the plain segtrace-render.
WINDOW = dict(_PROGRAMS["window"])
RENDERER_OF_LEVEL = dict(_PROGRAMS["renderer"])
RENDERER = _PROGRAMS["default_renderer"]
# Whether the programs are built with AddressSanitizer (scripts/sanitize.sh): their shadow memory defeats limits on
# the address space.
SANITIZED = bool(_PROGRAMS.get("sanitized", False))
# {level: path} of segtrace-view's builds; the scene files.
VIEWER = dict(_PROGRAMS["viewer"])
SCENES = _PROGRAMS["scenes"]
# The native 64-bit segtrace-render and segtrace-view (the x86-64 build, build/x86-64): the amd64 package's.
NATIVE_RENDERER = _PROGRAMS["native_renderer"]
NATIVE_VIEWER = _PROGRAMS["native_viewer"]
# The seam library (tests/seams/segtrace_seams.c) and the helper programs.
SEAMS = _PROGRAMS["seams"]
X_EVENT_FLOOD = _PROGRAMS["x_event_flood"]
LEAK_PROBE = _PROGRAMS["leak_probe"]
EXR_READ = _PROGRAMS["exr_read"]
# Prints the surface kinds of the registry and the keys each declares, as JSON.
KIND_KEYS = _PROGRAMS["kind_keys"]
# The segtrace launcher, the build folder (for cmake --install and cpack) and the project's version.
LAUNCHER = _PROGRAMS["launcher"]
BUILD_DIR = _PROGRAMS["build"]
VERSION = _PROGRAMS["version"]
MEMCHECK_SUPPRESSIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "memcheck.supp")

"""cmake --install and cpack: the installed copy renders the shipped scenes, and the package declares i386 needs."""
import os
import subprocess

from render_tool import chunks_but_scene, run

LEVELS = ("sse", "sse2", "sse3", "sse3-alt")
BUILD = os.environ.get("SEGTRACE_BUILD_DIR", "")


def test_installed_copy_renders_the_installed_scenes(tmp_path):
    prefix = tmp_path / "prefix"
    subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], check=True, capture_output=True)
    programs = {"segtrace-render"} | {"segtrace-" + l for l in LEVELS} | {"segtrace-render-" + l for l in LEVELS}
    assert set(os.listdir(prefix / "bin")) == programs
    assert all(os.access(prefix / "bin" / p, os.X_OK) for p in programs)
    scenes = prefix / "share" / "segtrace" / "scenes"
    assert "demo.json" in os.listdir(scenes) and len(os.listdir(scenes)) >= 4

    # The installed renderer, from another folder, gives the build's bytes (but for the text naming the scene).
    installed = tmp_path / "installed.png"
    result = subprocess.run([prefix / "bin" / "segtrace-render", "--scene", scenes / "demo.json", "--frames", "2",
                             "--out", installed], cwd=tmp_path, capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    built = tmp_path / "built.png"
    assert run(["--frames", "2", "--out", built]).returncode == 0
    assert chunks_but_scene(installed) == chunks_but_scene(built)


def test_debian_package_is_i386_and_declares_its_libraries(tmp_path):
    subprocess.run(["cpack", "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", tmp_path],
                   check=True, capture_output=True, cwd=tmp_path)
    [deb] = [p for p in os.listdir(tmp_path) if p.endswith(".deb")]
    fields = subprocess.run(["dpkg-deb", "-f", tmp_path / deb, "Architecture", "Depends"], capture_output=True,
                            text=True, check=True).stdout
    assert "Architecture: i386" in fields
    for library in ("libc6", "libsdl1.2debian", "libpng16-16", "libopenexr-3-1-30", "libstdc++6"):
        assert library in fields, fields
    listing = subprocess.run(["dpkg-deb", "-c", tmp_path / deb], capture_output=True, text=True, check=True).stdout
    paths = {line.split()[-1] for line in listing.splitlines()}
    assert {"./usr/bin/segtrace-render", "./usr/bin/segtrace-sse2", "./usr/bin/segtrace-render-sse3-alt",
            "./usr/share/segtrace/scenes/demo.json"} <= paths

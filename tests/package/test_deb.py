"""cpack -G DEB from the build folder: lintian finds nothing, and the package holds and declares what it must."""
import gzip
import os
import subprocess

import pytest

from harness import programs

LEVELS = programs.LEVELS


@pytest.fixture(scope="module")
def deb(tmp_path_factory):
    folder = tmp_path_factory.mktemp("deb")
    subprocess.run(["cpack", "-G", "DEB", "--config", os.path.join(programs.BUILD_DIR, "CPackConfig.cmake"),
                    "-B", folder], check=True, capture_output=True, cwd=folder)
    [name] = [p for p in os.listdir(folder) if p.endswith(".deb")]
    return folder / name


def test_lintian_reports_no_error_warning_or_information(deb):
    # --info adds the informational tags; an override (packaging/lintian-overrides) must state its reason.
    result = subprocess.run(["lintian", "--info", "--fail-on", "none", deb], capture_output=True, text=True,
                            timeout=240)
    tags = [line for line in result.stdout.splitlines() if line[:2] in ("E:", "W:", "I:")]
    assert tags == [], result.stdout
    assert "running with root" in result.stderr or result.stderr == "", result.stderr


def test_version_maintainer_and_dependencies(deb):
    fields = dict(line.split(": ", 1) for line in subprocess.run(
        ["dpkg-deb", "-f", deb, "Package", "Version", "Architecture", "Maintainer", "Depends"],
        capture_output=True, text=True, check=True).stdout.splitlines())
    assert fields["Package"] == "segtrace" and fields["Architecture"] == "i386"
    assert fields["Version"] == programs.VERSION + "-1"
    assert deb.name == "segtrace_%s-1_i386.deb" % programs.VERSION
    assert "@" in fields["Maintainer"] and "localhost" not in fields["Maintainer"]
    depends = {d.split()[0] for d in fields["Depends"].split(", ")}
    # the plot script's, then the libraries the executables link, as dpkg-shlibdeps found them
    assert {"python3", "python3-matplotlib", "libc6", "libsdl1.2debian", "libpng16-16", "libopenexr-3-1-30",
            "libstdc++6"} <= depends


def listing(deb):
    out = subprocess.run(["dpkg-deb", "-c", deb], capture_output=True, text=True, check=True).stdout
    return {line.split()[5][1:]: line for line in out.splitlines()}


def test_every_program_has_its_manual_page_and_those_with_options_their_completion(deb):
    files = listing(deb)
    programs_in_bin = [p[len("/usr/bin/"):] for p in files if p.startswith("/usr/bin/") and p != "/usr/bin/"]
    assert sorted(programs_in_bin) == sorted(["segtrace", "segtrace-render", "segtrace-view"]
                                             + ["segtrace-" + l for l in LEVELS]
                                             + ["segtrace-render-" + l for l in LEVELS]
                                             + ["segtrace-view-" + l for l in LEVELS])
    for program in programs_in_bin:
        assert "/usr/share/man/man1/%s.1.gz" % program in files, program
        if program.startswith(("segtrace-render", "segtrace-view")):
            assert "/usr/share/bash-completion/completions/" + program in files, program
    for path in ("/usr/share/segtrace/scene.schema.json", "/usr/share/segtrace/scenes/demo.json",
                 "/usr/share/man/man5/segtrace-scene.5.gz",
                 "/usr/share/doc/segtrace/copyright", "/usr/share/doc/segtrace/changelog.Debian.gz"):
        assert path in files, path


def test_changelog_names_this_version_and_the_copyright_file_is_machine_readable(deb, tmp_path):
    subprocess.run(["dpkg-deb", "-x", deb, tmp_path], check=True)
    doc = tmp_path / "usr" / "share" / "doc" / "segtrace"
    with gzip.open(doc / "changelog.Debian.gz", "rt") as f:
        first = f.readline()
    assert first.startswith("segtrace (%s-1) " % programs.VERSION)
    copyright_text = (doc / "copyright").read_text()
    assert copyright_text.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
    assert "License: Expat" in copyright_text
    # The same licence as the repository's LICENSE, word for word.
    license_words = open(os.path.join(programs.SOURCE_ROOT, "LICENSE")).read().split()
    body = copyright_text.split("License: Expat\n", 2)[2]
    assert body.replace("\n .\n", "\n").split() == license_words[license_words.index("Permission"):]

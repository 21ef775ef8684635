#!/usr/bin/env bash
# Writes the golden fingerprints: the plain core's, printed by a segtrace-fingerprints build, under a header.
# Usage: write_golden.sh FINGERPRINTS_PROGRAM GOLDEN_FILE
set -euo pipefail
program=$1
golden=$2
fingerprints=$("$program" --plain)
{
    echo "# Fingerprints (tests/exactness/fingerprints.cpp) of the plain core (tests/reference/plain_core.cpp), written"
    echo "# by \`cmake --build build --target golden-fingerprints\`.  Every build of the core must print them bit for bit."
    echo "# They also depend on glibc's rand() and sincosf: a C library with other ones changes them."
    echo "$fingerprints"
} >"$golden.tmp"
mv "$golden.tmp" "$golden"

#!/bin/sh
# The fuzz-only configuration of the long runs (`make fuzz`) is built by hand only, so nothing
# else would notice when a CMake file stops configuring it. This configures it in a scratch
# directory with the same options as the Makefile and asks Ninja, without building, for the
# fuzz targets: every target this test tree builds must be among them.
# Usage: fuzz_configure_check.sh SOURCE_DIR TEST_BUILD_DIR
set -eu
src=$1
test_build=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
if ! cmake -S "$src" -B "$scratch" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVX_FUZZ_BUILD=ON >"$scratch/configure.log" 2>&1; then
    cat "$scratch/configure.log" >&2
    echo "the fuzz-only configuration does not configure" >&2
    exit 1
fi
ninja -C "$scratch" -t targets all >"$scratch/targets.txt"
missing=0
for t in "$test_build"/fuzz/*; do
    [ -x "$t" ] || continue
    name=$(basename "$t")
    if ! grep -q "^fuzz/$name:" "$scratch/targets.txt"; then
        echo "fuzz target $name is built by the test tree but not by the fuzz-only configuration" >&2
        missing=1
    fi
done
exit $missing

#!/bin/sh
# build.sh BUILD OPTION...: prog, the loop_pairs and loop_ivrep run fixtures compiled by vxcgen
# with OPTION... and assembled by vxcasm, linked -static with their C twins and effect.c.
set -e
build=$1
shift
here=$(dirname "$0")
fixtures=$here/../../run/fixtures
for f in loop_pairs loop_ivrep; do
    "$build/tests/support/irwrite/mkir" "$fixtures/$f/$f.ir" -o $f.B
    "$build/bin/vxcgen" "$@" -b $f.B -s $f.s
    "$build/bin/vxcasm" -o $f.o $f.s
    powerpc-linux-gnu-gcc -c -O0 -fwrapv -o $f-twin.o "$fixtures/$f/twin.c"
done
powerpc-linux-gnu-gcc -static -Wl,-z,noexecstack -o prog "$here/effect.c" loop_pairs.o loop_ivrep.o \
    loop_pairs-twin.o loop_ivrep-twin.o

#!/bin/sh
# install_test.sh BUILD CMAKE EXAMPLES: installs the build tree into a fresh prefix, checks that
# the prefix holds the programs and their description and link files (and nothing of the build),
# then assembles and links the driver examples with the installed vxcppc reached through a
# symbolic link to the prefix (as /opt/vxc -> /opt/vxc-3.5), once by its path and once through
# PATH, and runs the program under qemu-ppc. The programs find their files from the path they
# were started by, so the link's own bin/ holds the tools that vxcppc runs.
set -eu
build=$1 cmake=$2 examples=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "install_test: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$work/prefix" > "$work/install.log" || { cat "$work/install.log"; fail "install failed"; }
cd "$work/prefix"
for p in vxcgen vxcasm vxcppc vxlink vxlib; do
    [ -x "bin/$p" ] || fail "bin/$p missing"
done
[ "$(ls bin | wc -l)" -eq 5 ] || fail "bin/ holds more than the five programs: $(ls bin)"
for f in default.dvs float.dvs 603.dvs 5554.dvs; do
    [ -f "dvs/$f" ] || fail "dvs/$f missing"
done
[ -z "$(ls dvs | grep -v '\.dvs$')" ] || fail "dvs/ holds more than descriptions: $(ls dvs)"
[ -f lib/pdefault.cmd ] && [ -f lib/vxrthb.lib ] || fail "lib/ lacks the link files"
[ -z "$(find . -name '*.a' -o -name 'CMakeFiles')" ] || fail "build files installed"
[ "$(ls)" = "$(printf 'bin\ndvs\nlib')" ] || fail "the prefix holds more than bin, dvs and lib: $(ls)"

mkdir "$work/run"
ln -s "$work/prefix" "$work/current"
cp "$examples"/fa.s "$examples"/fb.s "$examples"/main.s "$work/run/"
cd "$work/run"
"$work/current/bin/vxcppc" -c fa.s > out.txt 2>&1 || { cat out.txt; fail "vxcppc -c through the link failed"; }
[ -f fa.obj ] || fail "no fa.obj"
powerpc-linux-gnu-readelf -h fa.obj | grep -q "PowerPC" || fail "fa.obj is not a PowerPC object"
powerpc-linux-gnu-nm fa.obj | grep -q " T f$" || fail "fa.obj does not define f"
PATH="$work/current/bin:$PATH" vxcppc -c fb.s > out.txt 2>&1 || { cat out.txt; fail "vxcppc -c through PATH failed"; }
[ -f fb.obj ] || fail "no fb.obj"
PATH="$work/current/bin:$PATH" vxcppc main.s fa.obj fb.obj > out.txt 2>&1 || { cat out.txt; fail "link through PATH failed"; }
status=0
qemu-ppc ./main.abs || status=$?
[ "$status" -eq 42 ] || fail "main.abs exited with $status, not 42"
echo "installed tool chain ran through a link"

#!/bin/sh
# Runs the tool chain on the bundled examples, printing each command and what it gave.
set -u
build=${1:-build-opt}
bin=$(cd "$build/bin" && pwd)
examples=$(cd "$(dirname "$0")/../examples" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$examples"/* "$work"/
cd "$work"

show() {  # show COMMAND...: print the command, run it, print its exit status
    echo "\$ $*"
    "$@"
    echo "[exit status $?]"
    echo
}

echo "=== vxcgen, the code generator"
show "$bin/vxcgen" -V
show "$bin/vxcgen"
show "$bin/vxcgen" -o a.s x.B

echo "=== vxcasm, the assembler"
show "$bin/vxcasm" -V
show "$bin/vxcasm" -P
show "$bin/vxcasm" hello.s
show "$bin/vxcasm" bad.s
show "$bin/vxcasm" -Q w bad.s

echo "=== vxcppc, the driver"
show "$bin/vxcppc"
show "$bin/vxcppc" -Vv
show "$bin/vxcppc" -Rv
show "$bin/vxcppc" -RL
show "$bin/vxcppc" -Vv -c -S x.c
show "$bin/vxcppc" -o nodir/x a.c

#!/bin/sh
# Runs the tool chain on the bundled examples, printing each command and what it gave.
set -u
build=${1:-build-opt}
bin=$(cd "$build/bin" && pwd)
examples=$(cd "$(dirname "$0")/../examples" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

show() {  # show COMMAND...: print the command, run it, print its exit status
    echo "\$ $*"
    "$@"
    echo "[exit status $?]"
    echo
}

show "$bin/vxcgen" -V
show "$bin/vxcgen" -o a.s x.B

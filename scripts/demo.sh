#!/bin/sh
# Runs the tool chain on the bundled examples, printing each command and what it gave.
set -u
build=${1:-build-opt}
bin=$(cd "$build/bin" && pwd)
tools=$(cd "$build/tests/support" && pwd)
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -R "$src"/examples/* "$work"/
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
# No front end writes IR files here; the test tool mkir writes them from a small fixture language.
show "$tools/irwrite/mkir" "$src/tests/core/ir/fixtures/glob.ir" -o glob.B
show "$tools/irdump/irdump" glob.B
show "$bin/vxcgen" -Xreg=9 -XO6 -Xfoo=1 glob.B
show "$bin/vxcgen" -XO3 glob.B
show cat glob.s
# One unit walked through the phase loop; its output assembled by vxcasm and by GNU as.
show "$tools/irwrite/mkir" "$src/tests/core/e2e/one.ir" -o one.B
show "$bin/vxcgen" -tr7 one.B
show cat one.s
show "$bin/vxcasm" -o one.o one.s
show powerpc-linux-gnu-readelf -s one.o
show sh -c "'$src/tests/support/gas-compat' one.s | powerpc-linux-gnu-as -o one-gnu.o"
show powerpc-linux-gnu-readelf -s one-gnu.o

echo "=== the road: an IR file compiled by vxcgen, assembled by vxcasm, called from C under qemu-ppc"
cd road
show "$tools/irwrite/mkir" fact.ir -o fact.B
show "$bin/vxcgen" fact.B
show cat fact.s
show "$bin/vxcasm" -o fact.o fact.s
show powerpc-linux-gnu-objdump -d fact.o
show powerpc-linux-gnu-gcc -static -Wl,-z,noexecstack -o fact main.c fact.o
show qemu-ppc ./fact
cd ..

echo "=== vxcasm, the assembler"
show "$bin/vxcasm" -V
show "$bin/vxcasm" -P
show "$bin/vxcasm" hello.s
show powerpc-linux-gnu-objdump -d hello.obj
show powerpc-linux-gnu-ld -o hello hello.obj
show qemu-ppc ./hello
show "$bin/vxcasm" squares.s
show powerpc-linux-gnu-ld -o squares squares.obj
show qemu-ppc ./squares
# Macros, a repeat block and a built-in macro; the listing shows each expansion line.
show "$bin/vxcasm" -lmacros.lst -f M macros.s
show sed -n '/^27 /,/^29 /p' macros.lst
show powerpc-linux-gnu-ld -o macros macros.obj
show qemu-ppc ./macros
# With -g the object describes the source: addresses map back to its lines.
show "$bin/vxcasm" -g macros.s
show powerpc-linux-gnu-readelf --debug-dump=decodedline -W macros.obj
show powerpc-linux-gnu-ld -o macros macros.obj
put=$(powerpc-linux-gnu-nm macros | awk '$3 == "put" {print "0x" $1}')
show powerpc-linux-gnu-addr2line -e macros "$put"
show "$bin/vxcasm" -ldata.lst data.s
show cat data.lst
show powerpc-linux-gnu-readelf -S -s -r -W data.obj
: > empty.s
echo "\$ $bin/vxcasm -p 603 -f V empty.s | head -24"
"$bin/vxcasm" -p 603 -f V empty.s | head -24
echo
show "$bin/vxcasm" bad.s
show "$bin/vxcasm" -Q w bad.s

echo "=== vxcppc, the driver"
show "$bin/vxcppc"
show "$bin/vxcppc" -Vv
show "$bin/vxcppc" -Rv
show "$bin/vxcppc" -RL
show "$bin/vxcppc" -Vv -c -S x.c
show "$bin/vxcppc" -o nodir/x a.c
show "$bin/vxcppc" -Vd a.c
show "$bin/vxcppc" a.c
# A library and a program from three assembly sources, linked through the driver and run.
cd driver
show "$bin/vxcppc" -c fa.s fb.s
show "$bin/vxcppc" -o libab.lib fa.obj fb.obj
show powerpc-linux-gnu-ar t libab.lib
show "$bin/vxcppc" -Vd main.s libab.lib
show "$bin/vxcppc" main.s libab.lib
show qemu-ppc ./main.abs
show "$bin/vxcppc" -RGL -mmain.map main.s libab.lib
show qemu-ppc ./main.abs
cd ..

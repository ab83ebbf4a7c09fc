#!/bin/sh
# md_asm_check with the mnemonic "luzux" (row 860) or "sm" (row 975) put back, each alone and
# both together, must fail and name every such row. $1 is the md_asm_check program.
fails=0
check() {
    # $1: the --mnemonic arguments; the rest: rows that must be named as failing
    out=$("$prog" $1)
    status=$?
    shift
    echo "$out" | grep -E '^ *(860|975) '
    if [ "$status" -eq 0 ]; then echo "md_asm_check passed with bad mnemonics"; fails=1; fi
    for row in "$@"; do
        echo "$out" | grep -Eq "^ *$row MOP_[a-z]+ .*FAIL" || { echo "row $row not named"; fails=1; }
    done
    if [ "$(echo "$out" | grep -c "FAIL:")" -ne "$#" ]; then echo "other rows failed too"; fails=1; fi
}
prog=$1
check "--mnemonic 860=luzux" 860
check "--mnemonic 975=sm" 975
check "--mnemonic 860=luzux --mnemonic 975=sm" 860 975
exit $fails

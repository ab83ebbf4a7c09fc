#!/bin/sh
# md_asm_check with the mnemonics "luzux" (row 860) and "sm" (row 975) put back must fail and
# name both rows. $1 is the md_asm_check program.
out=$("$1" --mnemonic 860=luzux --mnemonic 975=sm)
status=$?
echo "$out" | grep -E '^ *(860|975) '
if [ "$status" -eq 0 ]; then echo "md_asm_check passed with bad mnemonics"; exit 1; fi
echo "$out" | grep -Eq '^ *860 MOP_lux .*FAIL' || { echo "row 860 not named"; exit 1; }
echo "$out" | grep -Eq '^ *975 MOP_sm .*FAIL' || { echo "row 975 not named"; exit 1; }
exit 0

#!/usr/bin/env python3
"""Writes a unit in the front end's form whose loop holds one dependence chain of N TNs:
for (i = 0; i < n; i++) { t1 = s + i; t2 = t1 + 1; ... tN = t(N-1) + 1; s = tN; } return s;
With N near 20,000 the unit stays below the TN count at which the optimizer lowers mopt, and the
closure of the use lists does its quadratic work (its 'add item' count under -tt10,1).

Usage: ffa_chain.py N OUT.ir
"""
import sys

n, out = int(sys.argv[1]), sys.argv[2]
lines = [
    '# written by ffa_chain.py %d' % n,
    'file "chain.c"',
    'sym f class=func sclass=defined type=I4',
    'unit f stack=16',
    '  tn sp dedicated=Sp_TN',
    '  tn ra dedicated=Rp_TN',
    '  tn ctr dedicated=Ctr_TN',
    '  formal n type=I4 parm=1',
    '  lit k0 value=0',
    '  lit k1 value=1',
    '  tn i flags=0x400 def=none',
    '  tn s flags=0x400 def=none',
    '  local vi type=I4 base=stack ofst=8 copy=i',
    '  local vs type=I4 base=stack ofst=12 copy=s',
    '  tn ti',
    '  tn d1 flags=0x4',
    '  tn d2 flags=0x4',
    '  tn d3 flags=0x4',
    '  tn d4 flags=0x4',
]
lines += ['  tn t%d' % k for k in range(1, n + 1)]
lines += [
    '  block B1 entry=f lines=1..1 logif=PRE..EXIT cond=4 a=i b=n',
    '    ins d1 = OP_REGCOPY k0 s line=1',
    '    ins d2 = OP_REGCOPY k0 i line=1',
    '  block PRE lines=2..2 dohead goto=LOOP dotail=TAIL',
    '  block LOOP lines=3..4 logif=LOOP..TAIL cond=4 a=i b=n',
    '    ins t1 = OP_IADD s i line=3',
]
lines += ['    ins t%d = OP_IADD t%d k1 line=3' % (k, k - 1) for k in range(2, n + 1)]
lines += [
    '    ins d3 = OP_REGCOPY t%d s line=3' % n,
    '    ins ti = OP_IADD i k1 line=4',
    '    ins d4 = OP_REGCOPY ti i line=4',
    '  block TAIL lines=5..5 dotail ivar=i goto=EXIT',
    '  block EXIT lines=6..6 return=s',
]
open(out, 'w').write('\n'.join(lines) + '\n')

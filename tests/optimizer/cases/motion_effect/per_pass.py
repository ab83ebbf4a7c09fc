#!/usr/bin/env python3
"""What one more pass of a loop executes, and where an instruction sits against the loop.

per_pass.py ROUTINE MNEMONIC...: runs ./prog ROUTINE 100 and ./prog ROUTINE 200 under
tests/support/dyncount and prints, after the program's own lines, "MNEMONIC PER-PASS" for each
mnemonic: the executed count at 200 less the count at 100, divided by 100.

per_pass.py --placed ROUTINE MNEMONIC: "MNEMONIC before the loop K of N" from
powerpc-linux-gnu-objdump -d of ./prog: of the routine's N instructions of that mnemonic, the K
that lie before the loop's first block (the lowest target of a branch back within the routine).
"""
import importlib.machinery
import os
import re
import subprocess
import sys
import types

DYNCOUNT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'support', 'dyncount')


def counts(routine, n, mnemonics):
    argv = [sys.executable, DYNCOUNT]
    for m in mnemonics:
        argv += ['-c', m]
    p = subprocess.run(argv + ['-f', routine, './prog', routine, str(n)], stdout=subprocess.PIPE, text=True)
    lines = p.stdout.splitlines()
    if p.returncode != 0 or not lines:
        sys.stdout.write(p.stdout)
        sys.exit(p.returncode or 1)
    fields = dict(f.split('=') for f in lines[-1].split()[2:])
    return lines[:-1], {m: int(fields[m]) for m in mnemonics}


def placed(routine, mnemonic):
    # The routine's range as dyncount takes it: the code generator's block labels do not end it.
    loader = importlib.machinery.SourceFileLoader('dyncount', DYNCOUNT)
    dyncount = types.ModuleType('dyncount')
    loader.exec_module(dyncount)
    start, end = dyncount.ranges_of('prog', [routine], dyncount.code_symbols('prog'))[routine]
    p = subprocess.run(['powerpc-linux-gnu-objdump', '-d', '--start-address=0x%x' % start,
                        '--stop-address=0x%x' % end, 'prog'], stdout=subprocess.PIPE, text=True, check=True)
    found, loop = [], None
    for line in p.stdout.splitlines():
        m = re.match(r'^\s*([0-9a-f]+):\s+(?:[0-9a-f]{2} ){4}\s*(\S+)\s*(.*)$', line)
        if not m:
            continue
        address, op, rest = int(m.group(1), 16), m.group(2), m.group(3)
        found.append((address, op))
        t = re.search(r'\b([0-9a-f]+) <[^>]*>', rest)
        if op.startswith('b') and t and start <= int(t.group(1), 16) <= address:
            target = int(t.group(1), 16)
            loop = target if loop is None else min(loop, target)
    mine = [a for a, op in found if op == mnemonic]
    before = [a for a in mine if loop is not None and a < loop]
    print('%s before the loop %d of %d' % (mnemonic, len(before), len(mine)))


def main(argv):
    if argv and argv[0] == '--placed' and len(argv) == 3:
        placed(argv[1], argv[2])
        return 0
    if len(argv) < 2:
        sys.stderr.write('usage: per_pass.py [--placed] ROUTINE MNEMONIC...\n')
        return 2
    routine, mnemonics = argv[0], argv[1:]
    _, low = counts(routine, 100, mnemonics)
    said, high = counts(routine, 200, mnemonics)
    for line in said:
        print(line)
    for m in mnemonics:
        print('%s %g' % (m, (high[m] - low[m]) / 100.0))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))

#!/usr/bin/env python3
"""Counts instructions per routine in the disassembly of an object, for tests that check the
shape of generated code against GNU objdump rather than against our own assembly text.

    objdump_shapes.py OBJECT COLUMN...

Prints a header line and one line per routine (in the object's order) with one count per column.
A COLUMN is a mnemonic ("bdnz"), or NAME=REGEX with REGEX matched against the whole
"mnemonic operands" text ("sh3=srwi .*,3"); a suffix "@loop" counts only instructions inside a
loop, that is between the target of a backward branch and that branch. The column "ctrloop"
counts the bdnz instructions that close a loop entered after an mtctr of the same routine.
"""
import re
import subprocess
import sys

HEAD = re.compile(r'^[0-9a-f]+ <(.+)>:$')
INSN = re.compile(r'^\s*([0-9a-f]+):\t[0-9a-f ]+\t(\S+)\s*(.*)$')
TARGET = re.compile(r'(?:^|,)([0-9a-f]+) <[^>]*>$')


def routines(path):
    """[(name, [(address, mnemonic, operands)])] from objdump -d."""
    r = subprocess.run(['powerpc-linux-gnu-objdump', '-d', path], capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit(r.stderr)
    out = []
    for line in r.stdout.split('\n'):
        m = HEAD.match(line)
        if m:
            out.append((m.group(1), []))
            continue
        m = INSN.match(line)
        if m and out:
            out[-1][1].append((int(m.group(1), 16), m.group(2), m.group(3).strip()))
    return out


def loops(insns):
    """The (first, last) address ranges closed by backward branches."""
    spans = []
    for addr, mnem, ops in insns:
        m = TARGET.search(ops)
        if mnem.startswith('b') and m and int(m.group(1), 16) <= addr:
            spans.append((int(m.group(1), 16), addr))
    return spans


def count(column, insns):
    spans = loops(insns)
    if column == 'ctrloop':
        starts = [a for a, mnem, _ in insns if mnem == 'mtctr']
        return sum(1 for a, mnem, ops in insns if mnem == 'bdnz' and TARGET.search(ops)
                   and any(s < int(TARGET.search(ops).group(1), 16) <= a for s in starts))
    in_loop = column.endswith('@loop')
    column = column[:-5] if in_loop else column
    name, _, pattern = column.partition('=')
    n = 0
    for addr, mnem, ops in insns:
        text = (mnem + ' ' + ops).strip()
        hit = re.fullmatch(pattern, text) if pattern else mnem == name
        if hit and (not in_loop or any(lo <= addr <= hi for lo, hi in spans)):
            n += 1
    return n


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    columns = sys.argv[2:]
    found = routines(sys.argv[1])
    width = max([len(name) for name, _ in found] + [0])
    labels = [c.partition('=')[0] + ('@loop' if c.endswith('@loop') and '=' in c else '')
              for c in columns]
    print(' ' * width + ''.join(' ' + label for label in labels))
    for name, insns in found:
        print(name.ljust(width) + ''.join(' ' + str(count(c, insns)).rjust(len(label))
                                          for c, label in zip(columns, labels)))


if __name__ == '__main__':
    main()

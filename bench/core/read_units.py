#!/usr/bin/env python3
"""Reading program units: time per unit and memory after each unit's release.

Writes IR files of 500, 1,000 and 2,000 units of a few blocks each (the global part by mkir, the
units laid out here word by word) and reads every unit as vxcgen does (read, release) with
"irdump --bench". Prints the mean time per unit and the heap in use after the releases for each
file: reading time should grow linearly with the file (equal time per unit) and the heap after
each unit should come back to one baseline. Usage: read_units.py [--build build-opt] [--blocks 4]
"""
import argparse
import os
import statistics
import struct
import subprocess
import tempfile

GLOBAL = 'units %d\nsym f class=func sclass=defined\nconst five type=I4 value=5\n'
F_SYM, FIVE_SYM, I4_TY = -9, -10, -3
PARM_RUN = 28  # the reader runs with software floating point


class Unit:
    def __init__(self):
        self.b = bytearray()

    def w(self, *vals):
        for v in vals:
            self.b += struct.pack('<I', v & 0xFFFFFFFF)

    def s(self, text):
        self.b += bytes([len(text) + 1]) + text.encode()


def unit(blocks):
    """int f(int a, int b): blocks - 1 GOTO blocks, then a RETURN; one sum per block."""
    u = Unit()
    first_sum = 2 + PARM_RUN
    u.w(0, 1)
    u.s('f')
    u.w(0, -44, 1, blocks + 1, first_sum + blocks, 2, 0, 0, 0, 0, 0, 3)
    u.w(6, 1, 1, 0, 0, 1, 2, 3, 4, 64, 32, 8, 4, 0, 0)
    for i, name in enumerate(['Stack', 'Frame', 'Formal', 'Frame_Len', 'a', 'b']):
        formal = i >= 4
        flags = ((2 << 4) | (2 << 8) | (2 << 24) | (2 << 20)) if formal else ((1 << 4) | (1 << 20) | (2 << 24))
        u.w(flags, 1, i + 1, 0, 3, 0)
        u.s(name)
        u.b += b'\0'
        u.w(I4_TY if formal else 0, 2 + i - 4 if formal else 0, 0)
    u.w(-61, 7, 0, 0, 0, 6, 0, 0, -62, F_SYM, -90, -63, -31)
    u.w((2 << 16) | 367, 2, 128, 5, 128, 6, -55, -32)  # node 1: OP_IADD over nodes 2 and 3
    for k in range(1, blocks + 1):
        last = k == blocks
        u.w(1 if k == 1 else 0, 0, 4 if last else 1, (k << 16) | k, 0)
        if k == 1:
            u.w(F_SYM, 1, blocks)
        u.w(-1, 1)
        if last:
            u.w(first_sum + k - 1, 0, 0)
        else:
            u.w(k + 1)
    u.w(-33, 0, blocks)
    for k in range(1, blocks + 1):
        u.w(k, (2 << 16) | 367, 0, 2, 3, first_sum + k - 1, 1)
    u.w(-34)
    for k in range(1, blocks + 1):
        u.w(k, k << 16)
    u.w(-35, first_sum)
    u.w(0x3 | (1 << 20), 7)
    for i in range(2, first_sum):
        u.w(1 << 20)
    for k in range(blocks):
        u.w((1 << 20) | (1 << 18), k + 1)
    u.w(-36, 2)
    u.w(*([0] * 17))
    u.w(-99, 2, 5, 6, -98)
    return bytes(u.b)


def mkir(build, text, tmp):
    src = os.path.join(tmp, 'g.ir')
    out = os.path.join(tmp, 'g.B')
    with open(src, 'w') as f:
        f.write(text)
    subprocess.run([os.path.join(build, 'tests/support/irwrite/mkir'), src, '-o', out], check=True)
    with open(out, 'rb') as f:
        return bytearray(f.read())


def ir_file(build, count, blocks, tmp):
    plain = mkir(build, GLOBAL % count, tmp)
    marked = mkir(build, GLOBAL % count + 'glob 0x7A5A5A5A\n', tmp)
    at = next(i for i in range(len(plain)) if plain[i] != marked[i])
    glob = struct.unpack_from('<I', plain, at)[0]
    units = unit(blocks) * count
    struct.pack_into('<I', plain, at, glob + len(units))
    return bytes(plain[:glob]) + units + bytes(plain[glob:])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--build', default='build-opt')
    ap.add_argument('--blocks', type=int, default=4)
    args = ap.parse_args()
    irdump = os.path.join(args.build, 'tests/support/irdump/irdump')
    rows = []
    with tempfile.TemporaryDirectory() as tmp:
        for count in (500, 1000, 2000):
            data = ir_file(args.build, count, args.blocks, tmp)
            path = os.path.join(tmp, 'u%d.B' % count)
            with open(path, 'wb') as f:
                f.write(data)
            out = subprocess.run([irdump, '--bench', '--soft-float', path], check=True,
                                 capture_output=True, text=True).stdout
            times, heaps, marks = [], [], []
            for line in out.splitlines():
                if not line.startswith('unit '):
                    continue
                parts = line.split()
                times.append(float(parts[2]))
                heaps.append(int(parts[5]))
                marks.append(int(parts[9]) + int(parts[13]))
            rows.append((count, len(data), statistics.mean(times), statistics.median(times),
                         min(heaps[10:]), max(heaps[10:]), max(marks)))
    print('%6s %10s %12s %12s %14s %14s %12s' % ('units', 'bytes', 'mean us', 'median us',
                                                 'heap min', 'heap max', 'marks left'))
    for r in rows:
        print('%6d %10d %12.1f %12.1f %14d %14d %12d' % r)
    base = rows[0][3]
    print('median time per unit at 2,000 units / at 500 units: %.2f' % (rows[-1][3] / base))


if __name__ == '__main__':
    main()

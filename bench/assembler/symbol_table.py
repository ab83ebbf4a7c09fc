#!/usr/bin/env python3
"""Symbol table and expression speed of vxcasm against GNU as.

Generates a source with N labels in .data, N equates that refer to them (half of them to
labels defined later, so they are deferred to the end of pass 1) and N .SET updates, and
assembles it with vxcasm and with powerpc-linux-gnu-as. Prints the time and peak memory of
each. Usage: symbol_table.py [--build build-opt] [--count 50000]
"""
import argparse
import os
import shutil
import subprocess
import tempfile
import time


def source(n, vxcasm):
    lines = [' .sect .data' if vxcasm else ' .section .data', ' .set s, 0']
    for i in range(n):
        lines.append(' .equ e%d, lab%d + %d' % (i, (i + n // 2) % n, i % 7))
        lines.append('lab%d: .long %d' % (i, i))
        lines.append(' .set s, s + lab%d - lab%d + %d' % (i, i, i & 15))
    lines.append(' .end' if vxcasm else '')
    return '\n'.join(lines) + '\n'


def measure(argv, cwd):
    start = time.perf_counter()
    err = open(os.path.join(cwd, 'stderr'), 'w+')
    p = subprocess.Popen(argv, cwd=cwd, stdout=subprocess.DEVNULL, stderr=err)
    _, status, usage = os.wait4(p.pid, 0)
    elapsed = time.perf_counter() - start
    err.seek(0)
    return os.waitstatus_to_exitcode(status), elapsed, usage.ru_maxrss, usage.ru_utime + usage.ru_stime, err.read()[:300]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--build', default='build-opt')
    ap.add_argument('--count', type=int, default=50000)
    args = ap.parse_args()
    work = tempfile.mkdtemp(prefix='bench_symbols')
    try:
        open(os.path.join(work, 'v.s'), 'w').write(source(args.count, True))
        open(os.path.join(work, 'g.s'), 'w').write(source(args.count, False))
        vx = measure([os.path.join(os.path.abspath(args.build), 'bin', 'vxcasm'), 'v.s'], work)
        print('%d labels, %d equates, %d sets' % (args.count, args.count, args.count))
        print('vxcasm:               status %d  %.2f s  peak %d KiB %s' % (vx[0], vx[1], vx[2], vx[4]))
        if shutil.which('powerpc-linux-gnu-as'):
            gas = measure(['powerpc-linux-gnu-as', '-o', 'g.o', 'g.s'], work)
            print('powerpc-linux-gnu-as: status %d  %.2f s  peak %d KiB %s' % (gas[0], gas[1], gas[2], gas[4]))
            if gas[1] > 0:
                print('ratio vxcasm / gas:   %.2f' % (vx[1] / gas[1]))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    main()

#!/usr/bin/env python3
"""The instructions executed inside each routine with the whole optimizer, against gcc -O2.

For each kernel of bench/codegen (both forms, KERNEL.ir and KERNEL_fe.ir) and each fixture of the
optimizer's run table (tests/optimizer/run/fixtures), the unit is compiled by vxcgen with every
loop optimization on, at -Xmopt=4 -Xfcm=2 -Xcih=1 -Xivrep=1 (store promotion, loads carried
across passes, loop tests replaced) and at -O3 -Xcih=1 -Xivrep=1, and assembled by vxcasm; the
program (the kernels' harness, or the fixture's harness and twin at gcc -O2) runs once under
qemu-ppc through tests/support/dyncount, which counts the instructions executed inside each
routine. The builds and runs are those of sr_effect.py with these two settings. One line per
routine, with the ratio of each setting to gcc -O2's count of the same routine in C:

    ITEM ROUTINE mopt4-all=N O3-late=N gcc-O2=N   mopt4-all/gcc-O2=R O3-late/gcc-O2=R

Nothing passes or fails on a figure. A program that fails to build, crashes or gives a wrong
result shows "failed" in its column, with the reason once below the table, and the exit status
is 1.

Usage: late_effect.py [--build build-opt] [--check] [--loops]   (--check: small inputs, one
kernel and one fixture; --loops: the loop fixtures alone)
"""
import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import ffa_effect  # noqa: E402
import kernels  # noqa: E402  (put on the path by sr_effect)
import sr_effect  # noqa: E402

SETTINGS = [('mopt4-all', ['-Xmopt=4', '-Xfcm=2', '-Xcih=1', '-Xivrep=1']),
            ('O3-late', ['-O3', '-Xcih=1', '-Xivrep=1'])]


def line(item, routine, counts):
    """One row: the counts by setting and each setting's ratio to gcc -O2."""
    cells = ' '.join('%s=%s' % (s, counts.get(s, 'failed')) for s, _ in SETTINGS + [('gcc-O2', None)])
    base = counts.get('gcc-O2')
    ratios = ' '.join('%s/gcc-O2=%s' % (s, '%.3f' % kernels.ratio(counts[s], base) if base and s in counts else '-')
                      for s, _ in SETTINGS)
    print('%s %s %s   %s' % (item, routine, cells, ratios))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--build', default=os.path.join(sr_effect.ROOT, 'build-opt'))
    ap.add_argument('--check', action='store_true', help='small inputs, one kernel and one fixture')
    ap.add_argument('--loops', action='store_true', help='the loop fixtures alone')
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    tools = ffa_effect.effect_tools(build, 'vxcgen', os.path.join(build, 'bin', 'vxcgen'))
    if not tools:
        return 1
    # The rows of sr_effect.py, made at these settings and printed with these ratios.
    sr_effect.SETTINGS = SETTINGS
    sr_effect.line = line
    folders = ffa_effect.runnable_fixtures('loop_*' if args.loops else '*')
    if args.check:
        folders = folders[:1]
    print('instructions executed inside each routine (dyncount under qemu-ppc), %s inputs' %
          ('small' if args.check else 'full'))
    status = ffa_effect.run_rows('late_effect', tools, folders, args.check, sr_effect.kernel_rows,
                                 sr_effect.fixture_rows)
    for f in sr_effect.FAILURES:
        print('failed: ' + f)
    return 1 if sr_effect.FAILURES else status


if __name__ == '__main__':
    sys.exit(main())

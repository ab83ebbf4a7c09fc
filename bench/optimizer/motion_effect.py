#!/usr/bin/env python3
"""The instructions that loops execute with and without the motion of loop invariants and the
store motion.

For each front-end-form kernel of bench/codegen (KERNEL_fe.ir) and each loop fixture of the
optimizer's run table (tests/optimizer/run/fixtures/loop_*) at -Xmopt=1 (no motion), -Xmopt=3
-Xfcm=0 (invariant motion), -Xmopt=3 -Xfcm=2 (with store motion and promotion): vxcgen compiles
the unit, vxcasm assembles it, and it is linked -static with the kernels' harness or the
fixture's harness, twin and stubs and run under qemu-ppc by tests/support/dyncount, which counts
the instructions executed inside each routine over the harness's calls. The C (the kernel's
KERNEL.c, the fixture's twin c_ROUTINE) compiled by powerpc-linux-gnu-gcc -O2 gives the last
column. One line per routine:

    ITEM ROUTINE mopt1=I mopt3_fcm0=I mopt3_fcm2=I gcc-O2=I

Nothing passes or fails on a figure; a failed build or a wrong result (the harness's own check)
is an error. A benchmark, not a test.

Usage: motion_effect.py [--build build-opt] [--check]   (--check: small inputs, one kernel and
one fixture, so the script keeps working)
"""
import argparse
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, '..', '..')
sys.path.insert(0, os.path.join(ROOT, 'bench', 'codegen'))
sys.path.insert(0, HERE)
import kernels  # noqa: E402
import ffa_effect  # noqa: E402

SETTINGS = [('mopt1', ['-Xmopt=1']), ('mopt3_fcm0', ['-Xmopt=3', '-Xfcm=0']),
            ('mopt3_fcm2', ['-Xmopt=3', '-Xfcm=2'])]
LINK = ['-static', '-Wl,-z,noexecstack']


def compile_unit(tools, ir, stem, options, work):
    """STEM.o from the IR fixture through vxcgen and vxcasm."""
    kernels.run([tools['mkir'], ir, '-o', stem + '.B'], work)
    kernels.run([tools['vxcgen']] + options + ['-b', stem + '.B', '-s', stem + '.s'], work)
    kernels.run([tools['vxcasm'], '-o', stem + '.o', stem + '.s'], work)
    return stem + '.o'


def line(item, routine, figures):
    print('%s %s %s' % (item, routine, ' '.join('%s=%d' % f for f in figures)))


def kernel_rows(tools, chosen, check, work):
    """The front-end form of every kernel at each setting, and gcc -O2 of the C."""
    arguments, names = ffa_effect.kernel_harness(tools, check, work)
    counted = {}
    for setting, options in SETTINGS:
        objects = [compile_unit(tools, os.path.join(kernels.HERE, k + '_fe.ir'), '%s_fe-%s' % (k, setting), options,
                                work) for k in kernels.KERNELS]
        program = 'kern-' + setting
        kernels.run([tools['gcc']] + LINK + ['-o', program, 'harness.o'] + objects, work)
        counted[setting] = ffa_effect.dyncounts(program, names, arguments, work)
    gcc = [kernels.kernel_object(k, 'gcc-O2', tools, work, {}) for k in kernels.KERNELS]
    kernels.run([tools['gcc']] + LINK + ['-o', 'kern-gcc', 'harness.o'] + gcc, work)
    counted['gcc-O2'] = ffa_effect.dyncounts('kern-gcc', names, arguments, work)
    for k in chosen:
        line('bench/codegen/%s_fe' % k, 'k_' + k,
             [(s, counted[s]['k_' + k]) for s in [name for name, _ in SETTINGS] + ['gcc-O2']])


def fixture_rows(tools, folder, work):
    name = os.path.basename(folder)
    ir = os.path.join(folder, name + '.ir')
    routines = ffa_effect.routines_of(ir)
    common = ffa_effect.fixture_common(tools, folder, work)
    counted = {}
    for setting, options in SETTINGS:
        program = '%s-%s' % (name, setting)
        obj = compile_unit(tools, ir, program, options, work)
        kernels.run([tools['gcc']] + LINK + ['-o', program] + common + [obj, '-lm'], work)
        counted[setting] = ffa_effect.dyncounts(program, routines + ['c_' + r for r in routines], [], work)
    for r in routines:
        line(name, r, [(s, counted[s][r]) for s, _ in SETTINGS] + [('gcc-O2', counted[SETTINGS[-1][0]]['c_' + r])])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--build', default=os.path.join(ROOT, 'build-opt'))
    ap.add_argument('--check', action='store_true', help='small inputs, one kernel and one fixture')
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    tools = ffa_effect.effect_tools(build, 'vxcgen', os.path.join(build, 'bin', 'vxcgen'))
    if not tools:
        return 1
    folders = ffa_effect.runnable_fixtures('loop_*')
    if args.check:
        folders = folders[:1]
    print('instructions executed inside each routine (dyncount under qemu-ppc) over the harness\'s '
          'calls, %s inputs' % ('small' if args.check else 'full'))
    return ffa_effect.run_rows('motion_effect', tools, folders, args.check, kernel_rows, fixture_rows)


if __name__ == '__main__':
    sys.exit(main())

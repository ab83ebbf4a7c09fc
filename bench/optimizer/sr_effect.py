#!/usr/bin/env python3
"""The instructions executed inside each loop routine at the optimizer's levels, as a table.

For each kernel of bench/codegen (both forms, KERNEL.ir and KERNEL_fe.ir) and each loop fixture
of the optimizer's run table (tests/optimizer/run/fixtures/loop_*), the unit is compiled by
vxcgen at -Xmopt=1 (no main global optimizations), -Xmopt=3 and -Xmopt=4 (the decisions carried
out, derived candidates strength-reduced) and assembled by vxcasm; the program (the kernels'
harness, or the fixture's harness and twin at gcc -O2) runs once under qemu-ppc through
tests/support/dyncount, which counts the instructions executed inside each routine. The last
column is the same routine in C (the kernel's C, or the fixture's twin) at powerpc-linux-gnu-gcc
-O2. One line per routine:

    ITEM ROUTINE mopt1=N mopt3=N mopt4=N gcc-O2=N   mopt3/mopt1=R mopt4/mopt1=R

Nothing passes or fails on a figure. A program that fails to build, crashes or gives a wrong
result (the harness's own check) shows "failed" in its column, with the reason once below the
table, and the exit status is 1.

Usage: sr_effect.py [--build build-opt] [--check]   (--check: small inputs, one kernel and one
fixture, so the script keeps working)
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, '..', '..')
sys.path.insert(0, os.path.join(ROOT, 'bench', 'codegen'))
sys.path.insert(0, HERE)
import ffa_effect  # noqa: E402
import kernels  # noqa: E402

SETTINGS = [('mopt1', ['-Xmopt=1']), ('mopt3', ['-Xmopt=3']), ('mopt4', ['-Xmopt=4'])]
FAILURES = []  # what went wrong, one text per failed program
RUN_SECONDS = 600  # a miscompiled loop may never end: its run is stopped and counts as failed


def dyncounts(program, names, arguments, work):
    """The instructions executed inside each named routine by the program's run, the run ended
    (with qemu-ppc under it) after RUN_SECONDS."""
    argv = [sys.executable, kernels.DYNCOUNT]
    for name in names:
        argv += ['-f', name]
    p = subprocess.Popen(argv + ['./' + program] + arguments, cwd=work, stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, text=True, start_new_session=True)
    try:
        out, _ = p.communicate(timeout=RUN_SECONDS)
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, signal.SIGKILL)
        p.communicate()
        raise kernels.Failure('%s: no end after %d seconds' % (program, RUN_SECONDS))
    lines = out.splitlines()
    if p.returncode != 0 or any('MISMATCH' in line or 'CALL_CHECKED' in line for line in lines):
        raise kernels.Failure('%s: status %d\n%s' % (program, p.returncode, out[-4000:]))
    found = dict(line.split() for line in lines[-len(names):] if re.fullmatch(r'\S+ \d+', line))
    if [name for name in names if name not in found]:
        raise kernels.Failure('%s: counts missing\n%s' % (program, '\n'.join(lines[-5:])))
    return {name: int(found[name]) for name in names}


def counted_or_failed(label, build_and_count):
    """The counts by routine of one program, or {} when it could not be built or run right."""
    try:
        return build_and_count()
    except kernels.Failure as e:
        FAILURES.append('%s: %s' % (label, str(e).strip().splitlines()[0] if str(e).strip() else 'failed'))
        return {}


def compile_unit(tools, ir, stem, options, work):
    """STEM.o from the IR fixture through vxcgen and vxcasm."""
    kernels.run([tools['mkir'], ir, '-o', stem + '.B'], work)
    kernels.run([tools['vxcgen']] + options + ['-s', stem + '.s', stem + '.B'], work)
    kernels.run([tools['vxcasm'], '-o', stem + '.o', stem + '.s'], work)


def line(item, routine, counts):
    """One row: the counts by setting and the ratios of the two upper levels to -Xmopt=1."""
    cells = ' '.join('%s=%s' % (s, counts.get(s, 'failed')) for s, _ in SETTINGS + [('gcc-O2', None)])
    base = counts.get('mopt1')
    ratios = ' '.join('%s/mopt1=%s' % (s, '%.3f' % kernels.ratio(counts[s], base) if base and s in counts else '-')
                      for s in ('mopt3', 'mopt4'))
    print('%s %s %s   %s' % (item, routine, cells, ratios))


def kernel_rows(tools, chosen, check, work):
    arguments, names = ffa_effect.kernel_harness(tools, check, work)
    gcc = [kernels.kernel_object(k, 'gcc-O2', tools, work, {}) for k in kernels.KERNELS]
    counted = {}  # (form, setting): counts by routine
    for form in kernels.FORMS:
        for setting, options in SETTINGS:
            program = 'kern%s-%s' % (form, setting)

            def build_and_count(form=form, setting=setting, options=options, program=program):
                objects = []
                for k in kernels.KERNELS:
                    stem = '%s%s-%s' % (k, form, setting)
                    compile_unit(tools, os.path.join(kernels.HERE, k + form + '.ir'), stem, options, work)
                    objects.append(stem + '.o')
                kernels.run([tools['gcc'], '-static', '-Wl,-z,noexecstack', '-o', program, 'harness.o'] + objects,
                            work)
                return dyncounts(program, names, arguments, work)
            counted[(form, setting)] = counted_or_failed(program, build_and_count)
    kernels.run([tools['gcc'], '-static', '-Wl,-z,noexecstack', '-o', 'kern-gcc', 'harness.o'] + gcc, work)
    by_gcc = dyncounts('kern-gcc', names, arguments, work)
    for k in chosen:
        for form in kernels.FORMS:
            counts = {s: counted[(form, s)]['k_' + k] for s, _ in SETTINGS if 'k_' + k in counted[(form, s)]}
            counts['gcc-O2'] = by_gcc['k_' + k]
            line('bench/codegen/%s%s' % (k, form), 'k_' + k, counts)


def fixture_rows(tools, folder, work):
    name = os.path.basename(folder)
    ir = os.path.join(folder, name + '.ir')
    routines = ffa_effect.routines_of(ir)
    common = ffa_effect.fixture_common(tools, folder, work)
    counted = {}
    for setting, options in SETTINGS:
        program = '%s-%s' % (name, setting)

        def build_and_count(options=options, program=program):
            compile_unit(tools, ir, program, options, work)
            kernels.run([tools['gcc'], '-static', '-Wl,-z,noexecstack', '-o', program] + common +
                        [program + '.o', '-lm'], work)
            return dyncounts(program, routines + ['c_' + r for r in routines], [], work)
        counted[setting] = counted_or_failed(program, build_and_count)
    twins = next((c for c in counted.values() if c), {})
    for r in routines:
        counts = {s: counted[s][r] for s, _ in SETTINGS if r in counted[s]}
        if 'c_' + r in twins:
            counts['gcc-O2'] = twins['c_' + r]
        line(name, r, counts)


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
    print('instructions executed inside each routine (dyncount under qemu-ppc), %s inputs' %
          ('small' if args.check else 'full'))
    status = ffa_effect.run_rows('sr_effect', tools, folders, args.check, kernel_rows, fixture_rows)
    for f in FAILURES:
        print('failed: ' + f)
    return 1 if FAILURES else status


if __name__ == '__main__':
    sys.exit(main())

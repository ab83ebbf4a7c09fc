#!/usr/bin/env python3
"""What the flow-free analysis finds in loops, and the instructions the loops then execute.

For each kernel of bench/codegen, in both of its forms (KERNEL.ir, the converted form, and
KERNEL_fe.ir, the front end's), and for each loop fixture of the optimizer's run table
(tests/optimizer/run/fixtures/loop_*, those present on disk), at -Xmopt=1, -Xmopt=3 and
-Xmopt=4: tests/support/ffastats (vxcgen with the analysis' observer) compiles the unit and
reports per routine the regions, the basic induction variables (memory ones apart), the
first-level, higher-level and copy-derived derivation candidates and the computations copied into
region headers; the assembly (vxcasm) is linked -static with the kernels' harness or the
fixture's harness, twin and stubs and run under qemu-ppc by tests/support/dyncount, which counts
the instructions executed inside each routine. The C (the kernel's KERNEL.c, the fixture's twin
c_ROUTINE) compiled by powerpc-linux-gnu-gcc -O2 gives the last column. One line per routine and
setting:

    ITEM ROUTINE SETTING regions=N bivs=N mem_bivs=N cands=N higher=N copy_cands=N hdr_inserts=N instructions=I
    ITEM ROUTINE gcc-O2 instructions=I

A count of "-" means that the analysis did not run on the routine at that setting (at -Xmopt=1 it
runs only with constant propagation on, -Xconstp=2).

No reduction is expected from the analysis alone: these are the figures the later loop passes
are measured against. Nothing passes or fails on a figure; a failed build or a wrong result (the
harness's own check) is an error.

Usage: ffa_effect.py [--build build-opt] [--check]   (--check: small inputs, one kernel and one
fixture, so the script keeps working)
"""
import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, '..', '..')
sys.path.insert(0, os.path.join(ROOT, 'bench', 'codegen'))
import kernels  # noqa: E402
import pass_effect  # noqa: E402

FIXTURES = os.path.join(ROOT, 'tests', 'optimizer', 'run', 'fixtures')
SETTINGS = [('mopt1', ['-Xmopt=1']), ('mopt3', ['-Xmopt=3']), ('mopt4', ['-Xmopt=4'])]
STATS = re.compile(r'^ffastats (\S+) (.*)$')
FIELDS = ['regions', 'bivs', 'mem_bivs', 'cands', 'higher', 'copy_cands', 'hdr_inserts']


def compile_unit(tools, ir, stem, options, work):
    """STEM.o from the IR fixture through ffastats and vxcasm; {routine: counts text}."""
    kernels.run([tools['mkir'], ir, '-o', stem + '.B'], work)
    p = subprocess.run([tools['ffastats']] + options + ['-s', stem + '.s', stem + '.B'], cwd=work,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if p.returncode != 0:
        raise kernels.Failure('ffastats %s: status %d\n%s%s' % (ir, p.returncode, p.stdout, p.stderr))
    stats = {}
    for line in p.stderr.splitlines():
        m = STATS.match(line)
        if m:
            stats[m.group(1)] = m.group(2)
    kernels.run([tools['vxcasm'], '-o', stem + '.o', stem + '.s'], work)
    return stats


def dyncounts(program, names, arguments, work):
    """The instructions executed inside each named routine by the program's run."""
    argv = [sys.executable, kernels.DYNCOUNT]
    for name in names:
        argv += ['-f', name]
    p = subprocess.run(argv + ['./' + program] + arguments, cwd=work, stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, text=True)
    lines = p.stdout.splitlines()
    if p.returncode != 0 or any('MISMATCH' in line or 'CALL_CHECKED' in line for line in lines):
        raise kernels.Failure('%s: status %d\n%s' % (program, p.returncode, p.stdout[-4000:]))
    found = dict(line.split() for line in lines[-len(names):] if re.fullmatch(r'\S+ \d+', line))
    if [name for name in names if name not in found]:
        raise kernels.Failure('%s: counts missing\n%s' % (program, '\n'.join(lines[-5:])))
    return {name: int(found[name]) for name in names}


def report(item, routine, setting, stats, count):
    text = stats.get(routine, ' '.join('%s=-' % f for f in FIELDS)) if stats is not None else ''
    print('%s %s %s %sinstructions=%d' % (item, routine, setting, text + ' ' if text else '', count))


def kernel_harness(tools, check, work):
    """The kernels' harness compiled into work/harness.o (gcc -O2), and the harness's arguments
    (each kernel with its small or full inputs) and the kernels' routine names."""
    kernels.run([tools['gcc'], '-O2'] + kernels.C_FLAGS + ['-c', '-o', 'harness.o',
                                                           os.path.join(kernels.HERE, 'harness.c')], work)
    sizes = {kernel: small if check else full for kernel, (full, small) in kernels.KERNELS.items()}
    arguments = ['k_%s:%s' % (k, ','.join(sizes[k])) for k in kernels.KERNELS]
    return arguments, ['k_' + k for k in kernels.KERNELS]


def kernel_rows(tools, chosen, check, work):
    """Both forms of every chosen kernel at each setting, and gcc -O2 of the C."""
    arguments, names = kernel_harness(tools, check, work)
    gcc = [kernels.kernel_object(k, 'gcc-O2', tools, work, {}) for k in kernels.KERNELS]
    rows = {}  # (form, setting): (stats, counts); a program links the kernels of a form
    for form in kernels.FORMS:
        for setting, options in SETTINGS:
            stats, objects = {}, []
            for k in kernels.KERNELS:
                stem = '%s%s-%s' % (k, form, setting)
                stats.update(compile_unit(tools, os.path.join(kernels.HERE, k + form + '.ir'), stem, options, work))
                objects.append(stem + '.o')
            program = 'kern%s-%s' % (form, setting)
            kernels.run([tools['gcc'], '-static', '-Wl,-z,noexecstack', '-o', program, 'harness.o'] + objects, work)
            rows[(form, setting)] = (stats, dyncounts(program, names, arguments, work))
    kernels.run([tools['gcc'], '-static', '-Wl,-z,noexecstack', '-o', 'kern-gcc', 'harness.o'] + gcc, work)
    n = dyncounts('kern-gcc', names, arguments, work)
    for k in chosen:
        for form in kernels.FORMS:
            for setting, _ in SETTINGS:
                stats, counted = rows[(form, setting)]
                report('bench/codegen/%s%s' % (k, form), 'k_' + k, setting, stats, counted['k_' + k])
        report('bench/codegen/%s' % k, 'k_' + k, 'gcc-O2', None, n['k_' + k])


def fixture_common(tools, folder, work):
    """The objects every build of a run fixture links beside the unit, its twin at gcc -O2."""
    return pass_effect.fixture_objects(folder, work, ['-O2'] + kernels.C_FLAGS, kernels.run, tools['gcc'])


def routines_of(ir):
    """The routines the fixture defines, in its order (its unit lines)."""
    with open(ir) as f:
        return [line.split()[1] for line in f if line.startswith('unit ')]


def fixture_rows(tools, folder, work):
    name = os.path.basename(folder)
    ir = os.path.join(folder, name + '.ir')
    routines = routines_of(ir)
    common = fixture_common(tools, folder, work)
    rows = {}  # setting: (stats, counts of the routines and their twins)
    for setting, options in SETTINGS:
        stats = compile_unit(tools, ir, '%s-%s' % (name, setting), options, work)
        program = '%s-%s' % (name, setting)
        kernels.run([tools['gcc'], '-static', '-Wl,-z,noexecstack', '-o', program] + common +
                    [program + '.o', '-lm'], work)
        rows[setting] = (stats, dyncounts(program, routines + ['c_' + r for r in routines], [], work))
    for r in routines:
        for setting, _ in SETTINGS:
            report(name, r, setting, rows[setting][0], rows[setting][1][r])
        report(name, r, 'gcc-O2', None, rows[SETTINGS[-1][0]][1]['c_' + r])


def runnable_fixtures(pattern):
    """The run table's fixture folders that PATTERN matches, in name order, less those whose
    run.cfg says they are pending (the run table does not run them either)."""
    folders = []
    for f in sorted(glob.glob(os.path.join(FIXTURES, pattern))):
        cfg = os.path.join(f, 'run.cfg')
        if not os.path.isdir(f) or not os.path.exists(os.path.join(f, os.path.basename(f) + '.ir')):
            continue
        with open(cfg) if os.path.exists(cfg) else open(os.devnull) as c:
            if any(line.split()[:1] == ['pending'] for line in c):
                continue
        folders.append(f)
    return folders


def effect_tools(build, name, path):
    """The programs an effect benchmark runs: `name` at `path`, the assembler, mkir and gcc; None
    (after saying what is missing) when one of them or qemu-ppc is not there."""
    tools = {name: path, 'vxcasm': os.path.join(build, 'bin', 'vxcasm'),
             'mkir': os.path.join(build, 'tests', 'support', 'irwrite', 'mkir'), 'gcc': shutil.which(kernels.GCC)}
    missing = [n for n, p in tools.items() if not p or not os.access(p, os.X_OK)]
    if missing or not shutil.which('qemu-ppc'):
        print('needs %s and qemu-ppc' % ', '.join(tools[n] or n for n in tools))
        return None
    return tools


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--build', default=os.path.join(ROOT, 'build-opt'))
    ap.add_argument('--check', action='store_true', help='small inputs, one kernel and one fixture')
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    tools = effect_tools(build, 'ffastats', os.path.join(build, 'tests', 'support', 'ffastats', 'ffastats'))
    if not tools:
        return 1
    folders = runnable_fixtures('loop_*')
    if args.check:
        folders = folders[:1]
    print('per routine and setting: what the flow-free analysis found (ffastats) and the '
          'instructions executed inside the routine (dyncount under qemu-ppc), %s inputs' %
          ('small' if args.check else 'full'))
    return run_rows('ffa_effect', tools, folders, args.check, kernel_rows, fixture_rows)


def run_rows(prefix, tools, folders, check, kernel_rows, fixture_rows):
    """The kernels' rows, then each fixture folder's, each in a scratch directory of its own;
    the exit status."""
    try:
        with tempfile.TemporaryDirectory(prefix=prefix) as work:
            kernel_rows(tools, ['sum'] if check else list(kernels.KERNELS), check, work)
        for folder in folders:
            with tempfile.TemporaryDirectory(prefix=prefix) as work:
                fixture_rows(tools, folder, work)
    except kernels.Failure as e:
        print(e)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())

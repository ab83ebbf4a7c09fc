#!/usr/bin/env python3
"""Instructions that eleven small kernels execute under qemu-ppc: vxcgen's code against gcc's.

Each kernel is an IR fixture (KERNEL.ir, in the fixture language of tests/support/irwrite) and
the same function in C (KERNEL.c, noinline, in a file of its own). KERNEL.ir is in the converted
form, where a variable is redefined by its own instructions (i = i + 1); KERNEL_fe.ir is the
same kernel as the front end writes it, its variables register-copy TNs assigned only by
OP_REGCOPY and every other value an expression TN written once, its loops guarded and laid out
with DOHEAD and DOTAIL blocks (the form in which the optimizer finds induction variables).
Its element addresses scale the index as the project's IR builder does from the C's trees
(elements.ir and elements.stmts hold the trees): every run builds them with tests/core/irb's
irbuild and stops when a kernel's front end's form scales an index otherwise. The builder's
folding depends on the optimizer level it builds for: below -Xmopt=3 an int element's index is
shifted (OP_ASHL by 2, what KERNEL_fe.ir holds), from -Xmopt=3 on (-XO2 and up) it stays a
product (OP_IMPY by 4), the form the optimizer's strength reduction looks for. Each build of the
front end's form compiles it as the builder writes it under that build's options: for the
builds where the builder keeps the product, the fixture's scaling shifts become products. Its
assignments to the register variables are the front end's OP_REGCOPY: the builder has no
assignment into a local's copy TN (it stores into the local's memory). The kernels:
  sum      the sum of an int array
  dot      the dot product of two int arrays
  matmul   an int matrix multiply
  strlen   strlen of a byte string
  isort    an insertion sort of ints
  dswitch  a dense switch inside a loop
  live     26 accumulators updated from each element: more values live across the loop than
           there are registers for them
  dot8     the dot product with eight accumulators, eight elements a pass
  callsum  the sum of an outside routine's results (k_callee, in harness.c): a call in the loop
  poly     a polynomial of doubles on int elements, truncated back to int and summed
  sum64    the 64-bit sum of an int array
dot8 and live are written by make_kernels.py.
Sixteen builds of every kernel: vxcgen (assembled by vxcasm) with the default controls, with
-Xreg=1, with -Xreg=1 -tt17,0x40 (block optimisation with copy removal), with -Xreg=1 and
-Xsched=0, 1 and 2 (the same binding in all three, so those columns differ only by block
optimisation and scheduling), with the optimisation levels -XO2 and -XO3 that users pick, with
the optimizer levels -Xmopt=1, -Xmopt=3 and -Xmopt=4, with the whole optimizer (-Xmopt=4 -Xfcm=2
-Xcih=1 -Xivrep=1: store promotion, loads carried across passes, loop tests replaced) and with the
last two at -O3, and powerpc-linux-gnu-gcc -O0, -O2 and -O2 -fno-unroll-loops (O2nu) of the C:
gcc -O2 unrolls small loops by four on this target, and the code generator has no unroller, so
O2nu compares the same loops. Every vxcgen build is made of both forms of the kernels (a program
each). Each build's kernels are linked -static with harness.c, which checks every result against
a C reference of its own; then tests/support/dyncount counts the instructions executed inside
the kernel. The -Xsched=2 build also asks for the scheduler's timing lines (-tt19,0x18 for pass
1, -tt27,0x18 for pass 2, "sched timing,pP<TAB>UNIT<TAB>BBn<TAB>instructions<TAB>cycles<TAB>saved"):
their sums over the kernel's blocks are the pipeline model's own estimate of the cycles before
and after each pass, or "-" while vxcgen prints no such line. One line per kernel,
  KERNEL vxcgen=N reg1=N reg1-tt17=N reg1-sched0=N reg1-sched1=N reg1-sched2=N XO2=N XO3=N
         mopt1=N mopt3=N mopt4=N mopt4-fcm2-cih1-ivrep1=N O3-cih1-ivrep1=N gcc-O0=N gcc-O2=N
         gcc-O2nu=N vxcgen/O0=R vxcgen/O2=R XO2/O2=R XO2/O2nu=R opt/O2=R opt/O2nu=R
         est-p1=BEFORE>AFTER est-p2=BEFORE>AFTER
(opt the whole optimizer's column), then the same for the front end's form (KERNEL_fe, its
vxcgen builds, the ratios against the same gcc counts), and last the geometric means of the
ratios, one line per form and vxcgen column:
  geomean[_fe] vxcgen/O0=R vxcgen/O2=R
  geomean[_fe] XO2/O2=R XO2/O2nu=R
  geomean[_fe] opt/O2=R opt/O2nu=R
The ratios are figures, not verdicts: the script exits 1 only when a build fails, a result
differs from the reference or a count is missing.

With --check every kernel of both forms runs on small inputs, the empty one among them (sizes
0 and 7, dot8 also 19, the matrix 0 and 3), the -Xmopt columns (the two of the whole optimizer
left out) and the front end's form only at -XO2 and -Xmopt=4 (without the ratios, which need the
vxcgen build they divide: the converted form gives the default column's and -XO2's); it is what
CTest runs.

Usage: kernels.py [--build build-opt] [--check]
"""
import argparse
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
DYNCOUNT = os.path.join(HERE, '..', '..', 'tests', 'support', 'dyncount')
GCC = 'powerpc-linux-gnu-gcc'
# Wrapping signed arithmetic, as the generated code has it; and no loop turned into a call of the
# C library (gcc -O2 makes strlen's loop a call of strlen, whose instructions would not count).
C_FLAGS = ['-fwrapv', '-fno-stack-protector', '-fno-tree-loop-distribute-patterns']

# kernel: (sizes of the measured run, sizes under --check)
KERNELS = {
    'sum': (['20000'], ['0', '7']),
    'dot': (['20000'], ['0', '7']),
    'matmul': (['30'], ['0', '3']),
    'strlen': (['20000'], ['0', '7']),
    'isort': (['400'], ['0', '7']),
    'dswitch': (['20000'], ['0', '7']),
    'live': (['20000'], ['0', '7']),
    'dot8': (['20000'], ['0', '7', '19']),
    'callsum': (['20000'], ['0', '7']),
    'poly': (['20000'], ['0', '7']),
    'sum64': (['20000'], ['0', '7']),
}
BUILDS = ['vxcgen', 'reg1', 'reg1-tt17', 'reg1-sched0', 'reg1-sched1', 'reg1-sched2', 'XO2', 'XO3', 'mopt1', 'mopt3',
          'mopt4', 'mopt4-fcm2-cih1-ivrep1', 'O3-cih1-ivrep1', 'gcc-O0', 'gcc-O2', 'gcc-O2nu']
VXCGEN_OPTIONS = {
    'vxcgen': [],
    'reg1': ['-Xreg=1'],
    'reg1-tt17': ['-Xreg=1', '-tt17,0x40'],
    'reg1-sched0': ['-Xreg=1', '-Xsched=0'],
    'reg1-sched1': ['-Xreg=1', '-Xsched=1'],
    'reg1-sched2': ['-Xreg=1', '-Xsched=2'],
    'XO2': ['-XO2'],
    'XO3': ['-XO3'],
    'mopt1': ['-Xmopt=1'],
    'mopt3': ['-Xmopt=3'],
    'mopt4': ['-Xmopt=4'],
    'mopt4-fcm2-cih1-ivrep1': ['-Xmopt=4', '-Xfcm=2', '-Xcih=1', '-Xivrep=1'],
    'O3-cih1-ivrep1': ['-O3', '-Xcih=1', '-Xivrep=1'],
}
# gcc's builds of the C. At -O2 gcc unrolls small loops by four on this target; the code
# generator has no unroller (unrolling is the front end's business), so -O2 -fno-unroll-loops is
# the reference that compares the same loops.
GCC_OPTIONS = {
    'gcc-O0': ['-O0'],
    'gcc-O2': ['-O2'],
    'gcc-O2nu': ['-O2', '-fno-unroll-loops'],
}
# The ratio lines after the kernels' lines: (name, vxcgen build, gcc build). The default column's
# two, then -XO2 (what users pick) and the whole optimizer against both gcc -O2 builds.
WHOLE_OPTIMIZER = 'mopt4-fcm2-cih1-ivrep1'
RATIOS = [('vxcgen/O0', 'vxcgen', 'gcc-O0'), ('vxcgen/O2', 'vxcgen', 'gcc-O2'),
          ('XO2/O2', 'XO2', 'gcc-O2'), ('XO2/O2nu', 'XO2', 'gcc-O2nu'),
          ('opt/O2', WHOLE_OPTIMIZER, 'gcc-O2'), ('opt/O2nu', WHOLE_OPTIMIZER, 'gcc-O2nu')]
# The two forms of every kernel: the fixture's suffix ('' the converted form, '_fe' the front
# end's); the C and the gcc builds are the same for both.
FORMS = ['', '_fe']
# Under --check, which runs in every test run, the new optimizer-level columns and the front end's
# form are built only at -XO2 (what users pick, with the scheduler's first pass before local
# allocation) and -Xmopt=4, where the optimizer does the most: every build of both forms would
# add half again to its time. The whole optimizer's two columns are the benchmark's alone.
CHECK_SKIPPED = ['mopt1', 'mopt3', 'mopt4-fcm2-cih1-ivrep1', 'O3-cih1-ivrep1']
CHECK_FE_BUILDS = ['XO2', 'mopt4']


def builds_of(form, check):
    """The builds made of a form: every build of the converted one, the vxcgen builds of the
    front end's; under check without CHECK_SKIPPED, and of the front end's only CHECK_FE_BUILDS."""
    if not form:
        return [b for b in BUILDS if not check or b not in CHECK_SKIPPED]
    return [b for b in BUILDS if b in VXCGEN_OPTIONS and (not check or b in CHECK_FE_BUILDS)]

# The build whose compilation also prints the scheduler's timing lines of both passes.
TIMING_BUILD = 'reg1-sched2'
TIMING_OPTIONS = ['-tt19,0x18', '-tt27,0x18']
TIMING_LINE = re.compile(r'^sched timing,p([12])\t[^\t]*\tBB-?\d+\t-?\d+\t(-?\d+)\t(-?\d+)$')


class Failure(Exception):
    pass


def run(argv, cwd):
    p = subprocess.run(argv, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if p.returncode != 0:
        raise Failure('%s: status %d\n%s' % (' '.join(argv), p.returncode, p.stdout))
    return p.stdout


def timing_sums(trace):
    """The sums of the model's estimates in the "sched timing" lines of a compilation's trace:
    {pass: [cycles before, cycles after]}, only for the passes that printed a line. A line gives
    the cycles of the new order and the cycles saved against the old one."""
    sums = {}
    for line in trace.splitlines():
        m = TIMING_LINE.match(line)
        if m:
            after, saved = int(m.group(2)), int(m.group(3))
            pair = sums.setdefault(int(m.group(1)), [0, 0])
            pair[0] += after + saved
            pair[1] += after
    return sums


def kernel_object(kernel, build, tools, work, estimates, form='', products=False):
    """Compiles one kernel for one build from the fixture of the given form (with products for
    its scaling shifts when asked); returns the object's name. The timing build's sums go into
    estimates[kernel + form]."""
    obj = '%s%s-%s.o' % (kernel, form, build)
    if build in VXCGEN_OPTIONS:
        unit = kernel + form
        fixture = os.path.join(HERE, unit + '.ir')
        if products:
            with open(fixture) as f:
                text = as_products(f.read())
            fixture = os.path.join(work, unit + '-products.ir')
            with open(fixture, 'w') as f:
                f.write(text)
        run([tools['mkir'], fixture, '-o', unit + '.B'], work)
        source = '%s-%s.s' % (unit, build)
        options = VXCGEN_OPTIONS[build] + (TIMING_OPTIONS if build == TIMING_BUILD else [])
        trace = run([tools['vxcgen']] + options + ['-s', source, unit + '.B'], work)
        if build == TIMING_BUILD:
            estimates[unit] = timing_sums(trace)
        run([tools['vxcasm'], '-o', obj, source], work)
    else:
        run([tools['gcc']] + GCC_OPTIONS[build] + C_FLAGS + ['-c', '-o', obj, os.path.join(HERE, kernel + '.c')], work)
    return obj


# The element addresses as the IR builder writes them from the C's trees (elements.ir, the unit,
# and elements.stmts, the trees, built by tests/core/irb's irbuild); the front end's form of every
# kernel scales its indexes as the builder does.
BUILDER_SKELETON = 'elements.ir'
BUILDER_STMTS = 'elements.stmts'
DUMP_LINE = re.compile(r'^ \$?TN(\d+)\S* :- (OP_\w+)\(([^)]*)\)')
INS_LINE = re.compile(r'^\s*ins (\w+) = (OP_\w+) (.*?) (?:unique )?line=')


def builder_scaling(tools, work, options=()):
    """The opcodes with which the builder scales an index into a load's address (the opcode of
    the load's address operand), from the dump of elements.stmts built under the options."""
    dump = run([tools['irbuild'], os.path.join(HERE, BUILDER_SKELETON), os.path.join(HERE, BUILDER_STMTS), '--dump'] +
               list(options), work)
    defs, ops = {}, set()
    for line in dump.splitlines():
        m = DUMP_LINE.match(line)
        if not m:
            continue
        operands = [o.strip() for o in m.group(3).split(',')]
        defs['TN' + m.group(1)] = m.group(2)
        if m.group(2) == 'OP_LOAD' and len(operands) == 2:
            ops.add(defs.get(re.sub(r'<<.*', '', operands[1]), 'none'))
    return ops


def scaling_results(lines):
    """{result: opcode} of the instructions that scale an index by 4 (an instruction of the
    literal k2 whose result is an address operand of a load or store)."""
    by_result, scaled = {}, {}
    for m in filter(None, (INS_LINE.match(line) for line in lines)):
        by_result[m.group(1)] = (m.group(2), m.group(3).split())
    for op, operands in by_result.values():
        if op.startswith('OP_LOAD') or op.startswith('OP_STORE'):
            for o in operands[1:] if op.startswith('OP_STORE') else operands:
                d = by_result.get(o)
                if d and d[1][-1:] == ['k2']:
                    scaled[o] = d[0]
    return scaled


def fe_scaling(unit):
    """The opcodes with which the front end's form of a kernel scales an index by 4."""
    with open(os.path.join(HERE, unit + '.ir')) as f:
        return set(scaling_results(f.read().splitlines()).values())


# A scaling shift of the front end's form, as the builder writes it at a level that keeps products.
SHIFT_LINE = re.compile(r'^(\s*ins (\w+) = )OP_ASHL (\S+) k2( .*)$')


def as_products(text):
    """The front end's form with every scaling shift by 2 written as the product by 4 (and the
    literal k4 declared beside k2)."""
    lines = text.splitlines()
    scaled = scaling_results(lines)
    out = []
    for line in lines:
        m = SHIFT_LINE.match(line)
        if m and m.group(2) in scaled:
            line = '%sOP_IMPY %s k4%s' % (m.group(1), m.group(3), m.group(4))
        out.append(line)
        if re.fullmatch(r'\s*lit k2 value=2', line) and not re.search(r'^\s*lit k4 value=4$', text, re.M):
            out.append(line.replace('k2 value=2', 'k4 value=4'))
    return '\n'.join(out) + '\n'


def check_front_end_scaling(tools, work):
    """Fails unless every kernel's front end's form scales its indexes with the opcode of the
    builder at its default level."""
    built = builder_scaling(tools, work)
    if len(built) != 1:
        raise Failure('the IR builder scales element indexes with %s' % (sorted(built) or 'nothing'))
    for kernel in KERNELS:
        written = fe_scaling(kernel + '_fe')
        if written - built:
            raise Failure('%s_fe.ir scales indexes with %s where the IR builder writes %s' % (
                kernel, ', '.join(sorted(written - built)), ', '.join(built)))
    return built


def builds_with_products(builds, tools, work, default_scaling):
    """The vxcgen builds under whose options the builder keeps a scaled index as a product by 4
    where its default level shifts it; fails on any other scaling."""
    chosen = set()
    for b in builds:
        built = builder_scaling(tools, work, VXCGEN_OPTIONS[b])
        if built == {'OP_IMPY'} and default_scaling == {'OP_ASHL'}:
            chosen.add(b)
        elif built != default_scaling:
            raise Failure('under %s the IR builder scales element indexes with %s' % (
                ' '.join(VXCGEN_OPTIONS[b]) or 'the default controls', sorted(built) or 'nothing'))
    return chosen


def estimate_text(sums, p):
    """BEFORE>AFTER for pass p, or "-" when the pass printed no timing line."""
    return '%d>%d' % tuple(sums[p]) if p in sums else '-'


def counts(program, sizes, work):
    """Runs every kernel of the program once per size under dyncount; the instructions executed
    in each, after the harness has checked their results."""
    names = ['k_' + kernel for kernel in sizes]
    argv = [sys.executable, DYNCOUNT]
    for name in names:
        argv += ['-f', name]
    argv += ['./' + program] + ['k_%s:%s' % (kernel, ','.join(s)) for kernel, s in sizes.items()]
    p = subprocess.run(argv, cwd=work, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    lines = p.stdout.splitlines()
    if p.returncode != 0 or any(line.startswith('MISMATCH') for line in lines):
        raise Failure('%s: status %d\n%s' % (program, p.returncode, p.stdout))
    found = dict(line.split() for line in lines[-len(names):] if re.fullmatch(r'k_\w+ \d+', line))
    if [name for name in names if name not in found]:
        raise Failure('%s: counts missing\n%s' % (program, p.stdout))
    return {kernel: int(found['k_' + kernel]) for kernel in sizes}


def ratio(a, b):
    return a / b if b else float('inf')


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--build', default='build-opt')
    ap.add_argument('--check', action='store_true', help='small inputs, the empty one among them')
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    tools = {'vxcgen': os.path.join(build, 'bin', 'vxcgen'), 'vxcasm': os.path.join(build, 'bin', 'vxcasm'),
             'mkir': os.path.join(build, 'tests', 'support', 'irwrite', 'mkir'),
             'irbuild': os.path.join(build, 'tests', 'core', 'irb', 'irbuild'), 'gcc': shutil.which(GCC)}
    missing = [name for name, path in tools.items() if not path or not os.access(path, os.X_OK)]
    if missing or not shutil.which('qemu-ppc'):
        print('needs %s and qemu-ppc' % ', '.join(tools[name] or name for name in tools))
        return 1
    work = tempfile.mkdtemp(prefix='bench_codegen')
    try:
        default_scaling = check_front_end_scaling(tools, work)
        products = builds_with_products(builds_of('_fe', args.check), tools, work, default_scaling)
        run([tools['gcc'], '-O2'] + C_FLAGS + ['-c', '-o', 'harness.o', os.path.join(HERE, 'harness.c')], work)
        estimates = {}
        programs = []  # (form, build)
        for form in FORMS:
            for b in builds_of(form, args.check):
                objects = [kernel_object(k, b, tools, work, estimates, form, bool(form) and b in products)
                           for k in KERNELS]
                run([tools['gcc'], '-static', '-Wl,-z,noexecstack', '-o', 'prog%s-%s' % (form, b), 'harness.o'] +
                    objects, work)
                programs.append((form, b))
        print('instructions executed in each kernel (dyncount under qemu-ppc), %s inputs' %
              ('small' if args.check else 'full'))
        sizes = {kernel: small if args.check else full for kernel, (full, small) in KERNELS.items()}
        n = {(form, b): counts('prog%s-%s' % (form, b), sizes, work) for form, b in programs}
        geomeans = []
        for form in FORMS:
            builds = builds_of(form, args.check)
            # The ratios whose two builds were made of this form.
            ratios = [r for r in RATIOS if (form, r[1]) in n and ('', r[2]) in n]
            logs = {name: [] for name, _, _ in ratios}
            for kernel in KERNELS:
                counted = ' '.join('%s=%d' % (b, n[(form if b in VXCGEN_OPTIONS else '', b)][kernel]) for b in builds)
                unit = kernel + form
                if not ratios:
                    print('%s %s' % (unit, counted))
                    continue
                shown = []
                for name, vx, gcc in ratios:
                    r = ratio(n[(form, vx)][kernel], n[('', gcc)][kernel])
                    logs[name].append(math.log(r))
                    shown.append('%s=%.2f' % (name, r))
                sums = estimates.get(unit, {})
                print('%s %s %s est-p1=%s est-p2=%s' % (
                    unit, counted, ' '.join(shown), estimate_text(sums, 1), estimate_text(sums, 2)))
            # One geomean line per vxcgen build: the default column's, -XO2's, the whole optimizer's.
            for vx in dict.fromkeys(r[1] for r in ratios):
                geomeans.append('geomean%s %s' % (form, ' '.join(
                    '%s=%.2f' % (name, math.exp(sum(logs[name]) / len(logs[name])))
                    for name, b, _ in ratios if b == vx)))
        print('\n'.join(geomeans))
    except Failure as e:
        print(e)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == '__main__':
    sys.exit(main())

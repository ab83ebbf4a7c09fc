#!/usr/bin/env python3
"""Instructions that six small kernels execute under qemu-ppc: vxcgen's code against gcc's.

Each kernel is an IR fixture (KERNEL.ir, in the fixture language of tests/support/irwrite) and
the same function in C (KERNEL.c, noinline, in a file of its own):
  sum      the sum of an int array
  dot      the dot product of two int arrays
  matmul   an int matrix multiply
  strlen   strlen of a byte string
  isort    an insertion sort of ints
  dswitch  a dense switch inside a loop
Five builds of every kernel: vxcgen with the default controls, with -Xreg=1 and with -Xreg=1
-tt17,0x40 (block optimisation with copy removal; all three assembled by vxcasm), and
powerpc-linux-gnu-gcc -O0 and -O2 of the C. Each build's six kernels are linked
-static with harness.c, which checks every result against a C reference of its own; then
tests/support/dyncount counts the instructions executed inside the kernel. One line per kernel,
  KERNEL vxcgen=N vxcgen-reg1=N vxcgen-reg1-copies=N gcc-O0=N gcc-O2=N vxcgen/O0=R vxcgen/O2=R
and last the geometric means of the two ratios. The ratios are figures, not verdicts: the script
exits 1 only when a build fails, a result differs from the reference or a count is missing.

With --check every kernel runs on small inputs, the empty one among them (sizes 0 and 7, the
matrix 0 and 3), which is what CTest runs.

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
}
BUILDS = ['vxcgen', 'vxcgen-reg1', 'vxcgen-reg1-copies', 'gcc-O0', 'gcc-O2']
VXCGEN_OPTIONS = {'vxcgen': [], 'vxcgen-reg1': ['-Xreg=1'], 'vxcgen-reg1-copies': ['-Xreg=1', '-tt17,0x40']}


class Failure(Exception):
    pass


def run(argv, cwd):
    p = subprocess.run(argv, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if p.returncode != 0:
        raise Failure('%s: status %d\n%s' % (' '.join(argv), p.returncode, p.stdout))
    return p.stdout


def kernel_object(kernel, build, tools, work):
    """Compiles one kernel for one build; returns the object's name."""
    obj = '%s-%s.o' % (kernel, build)
    if build in VXCGEN_OPTIONS:
        run([tools['mkir'], os.path.join(HERE, kernel + '.ir'), '-o', kernel + '.B'], work)
        source = '%s-%s.s' % (kernel, build)
        run([tools['vxcgen']] + VXCGEN_OPTIONS[build] + ['-s', source, kernel + '.B'], work)
        run([tools['vxcasm'], '-o', obj, source], work)
    else:
        level = build.split('-')[1]
        run([tools['gcc'], '-' + level] + C_FLAGS + ['-c', '-o', obj, os.path.join(HERE, kernel + '.c')], work)
    return obj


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
             'mkir': os.path.join(build, 'tests', 'support', 'irwrite', 'mkir'), 'gcc': shutil.which(GCC)}
    missing = [name for name, path in tools.items() if not path or not os.access(path, os.X_OK)]
    if missing or not shutil.which('qemu-ppc'):
        print('needs %s and qemu-ppc' % ', '.join(tools[name] or name for name in tools))
        return 1
    work = tempfile.mkdtemp(prefix='bench_codegen')
    try:
        run([tools['gcc'], '-O2'] + C_FLAGS + ['-c', '-o', 'harness.o', os.path.join(HERE, 'harness.c')], work)
        for b in BUILDS:
            objects = [kernel_object(k, b, tools, work) for k in KERNELS]
            run([tools['gcc'], '-static', '-Wl,-z,noexecstack', '-o', 'prog-' + b, 'harness.o'] + objects, work)
        print('instructions executed in each kernel (dyncount under qemu-ppc), %s inputs' %
              ('small' if args.check else 'full'))
        sizes = {kernel: small if args.check else full for kernel, (full, small) in KERNELS.items()}
        n = {b: counts('prog-' + b, sizes, work) for b in BUILDS}
        logs = {'O0': [], 'O2': []}
        for kernel in KERNELS:
            r0, r2 = ratio(n['vxcgen'][kernel], n['gcc-O0'][kernel]), ratio(n['vxcgen'][kernel], n['gcc-O2'][kernel])
            logs['O0'].append(math.log(r0))
            logs['O2'].append(math.log(r2))
            print('%s vxcgen=%d vxcgen-reg1=%d vxcgen-reg1-copies=%d gcc-O0=%d gcc-O2=%d vxcgen/O0=%.2f vxcgen/O2=%.2f' % (
                kernel, n['vxcgen'][kernel], n['vxcgen-reg1'][kernel], n['vxcgen-reg1-copies'][kernel],
                n['gcc-O0'][kernel], n['gcc-O2'][kernel], r0, r2))
        print('geomean vxcgen/O0=%.2f vxcgen/O2=%.2f' % (
            math.exp(sum(logs['O0']) / len(logs['O0'])), math.exp(sum(logs['O2']) / len(logs['O2']))))
    except Failure as e:
        print(e)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == '__main__':
    sys.exit(main())

#!/usr/bin/env python3
"""Assembly speed and memory of vxcasm against GNU as, on one generated source.

Generates a source of N instruction lines in the subset both assemblers share: blocks of every
form class (D, X, XO, M, XFX, XL, I and B forms), labels, forward and backward branches, calls,
loads and stores, ha()/lo() relocations against data labels, and some data (.long, .short,
.byte, .string). The source is translated for GNU as by tests/support/gas-compat. Each
assembler runs several times; the script prints the best wall time of each, their ratio and
each one's peak resident memory, at N/4, N/2 and N lines (50,000, 100,000 and 200,000 by
default), so memory can be seen growing with the source.

With --check the two objects of the smallest source are compared as well (section bytes outside
relocated fields, and the relocations), and the script exits 1 when they differ or an assembler
fails: that keeps the generated source inside the shared subset. Nothing here is a pass/fail on
time.

The wall time is the goal; the CPU time is printed beside it because a loaded machine
stretches wall times. Usage: assemble_speed.py [--build build-opt] [--lines 200000] [--runs 5] [--check]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SUPPORT = os.path.join(HERE, '..', '..', 'tests', 'support')
GAS_FLAGS = ['-many', '-mregnames', '-mbig']

# One block: 24 instruction lines. {k} is the block number, {n} the next block, {c} a block
# further on (a forward call) and {p} an earlier one (a backward call); {i} a small constant.
BLOCK = [
    'fn{k}:',
    '        addis   9,0,ha(d{k})',
    '        lwz     3,lo(d{k})(9)',
    '        addi    4,3,{i}',
    '        add     5,3,4',
    '        subf.   6,5,3',
    '        and     7,5,6',
    '        or      8,7,3',
    '        rlwinm  10,8,3,0,28',
    '        slw     11,10,4',
    '        cmpwi   5,{i}',
    '        bc      4,2,tl{k}',
    '        stw     5,lo(d{k})(9)',
    '        lbzx    12,9,3',
    '        stbu    12,1(9)',
    '        mullw   3,3,4',
    '        divwu   4,3,5',
    '        mtspr   9,4',
    '        mfspr   0,8',
    '        lhz     6,lo(h{k})(9)',
    '        sth     6,lo(h{k}+2)(9)',
    'tl{k}:',
    '        bc      12,2,fn{k}',
    '        bl      fn{c}',
    '        bl      fn{p}',
    '        crxor   6,6,6',
    '        b       fn{n}',
]
BLOCK_LINES = sum(1 for line in BLOCK if not line.endswith(':'))
DATA = [
    'd{k}:   .long   {k}, {i}',
    'h{k}:   .short  {i}, 0',
]
EXTRA = [
    '        .byte   1, 2, {b}',
    '        .string "block {k}"',
]


def source(lines):
    """The vxcasm source of about LINES instruction lines (whole blocks, at least one)."""
    blocks = max(1, lines // BLOCK_LINES)
    text, data = ['        .sect   .text'], ['        .sect   .data']
    for k in range(blocks):
        v = {'k': k, 'n': (k + 1) % blocks, 'c': (k + 5) % blocks, 'p': (k + blocks - 3) % blocks,
             'i': (k * 37) % 1000, 'b': k % 256}
        text += [t.format(**v) for t in BLOCK]
        data += [t.format(**v) for t in DATA]
        if k % 4 == 0:
            data += [t.format(**v) for t in EXTRA]
    return '\n'.join(text + data) + '\n', blocks * BLOCK_LINES


def measure(argv, cwd):
    """Runs argv once: (exit status, wall seconds, CPU seconds, peak resident KiB, standard error).

    A child forked from this Python process would count Python's own pages in its peak (the
    peak survives exec), so GNU time, itself small, starts the program and reports its peak."""
    err = tempfile.TemporaryFile(mode='w+')
    usage_file = os.path.join(cwd, 'usage')
    runner = ['/usr/bin/time', '-f', '%U %S %M', '-o', usage_file] if os.access('/usr/bin/time', os.X_OK) else []
    start = time.perf_counter()
    p = subprocess.Popen(runner + argv, cwd=cwd, stdout=subprocess.DEVNULL, stderr=err)
    _, status, usage = os.wait4(p.pid, 0)
    elapsed = time.perf_counter() - start
    cpu, peak = usage.ru_utime + usage.ru_stime, usage.ru_maxrss
    if runner:
        with open(usage_file) as f:
            user, system, peak = f.read().split()[-3:]
        cpu, peak = float(user) + float(system), int(peak)
    err.seek(0)
    return os.waitstatus_to_exitcode(status), elapsed, cpu, peak, err.read()[:500]


def best_of(commands, cwd, runs):
    """Per command: the best wall time, the best CPU time and the largest peak of RUNS runs. The
    commands take turns, so that a change in the machine's load falls on all of them alike."""
    results = [[] for _ in commands]
    for _ in range(runs):
        for argv, kept in zip(commands, results):
            kept.append(measure(argv, cwd))
            status, text = kept[-1][0], kept[-1][4]
            if status != 0 or text:
                raise RuntimeError('%s: status %d\n%s' % (' '.join(argv), status, text))
    return [(min(r[1] for r in kept), min(r[2] for r in kept), max(r[3] for r in kept)) for kept in results]


def compare(vx_obj, gas_obj):
    """The differences between the two objects, as gas_object_check.py sees them."""
    sys.path.insert(0, SUPPORT)
    import gas_object_check as chk
    vs, vr = chk.read_elf(vx_obj)
    gs, gr = chk.read_elf(gas_obj)
    problems = []
    for name in ('.text', '.data'):
        v, g = vs.get(name), gs.get(name)
        if v is None or g is None or v['size'] != g['size']:
            problems.append('section %s: sizes differ or the section is missing' % name)
        elif chk.masked(name, vr + gr, v['data']) != chk.masked(name, vr + gr, g['data']):
            problems.append('section %s: bytes differ' % name)
    if vr != gr:
        extra = sorted(set(vr) ^ set(gr))[:5]
        problems.append('relocations differ, for example %s' % extra)
    return problems


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--build', default='build-opt')
    ap.add_argument('--lines', type=int, default=200000)
    ap.add_argument('--runs', type=int, default=5)
    ap.add_argument('--check', action='store_true', help='compare the objects of the smallest source')
    args = ap.parse_args()
    vxcasm = os.path.join(os.path.abspath(args.build), 'bin', 'vxcasm')
    gas = shutil.which('powerpc-linux-gnu-as')
    if not os.access(vxcasm, os.X_OK) or not gas:
        print('needs %s and powerpc-linux-gnu-as' % vxcasm)
        return 1
    work = tempfile.mkdtemp(prefix='bench_assemble')
    rows, problems = [], []
    try:
        for lines in (args.lines // 4, args.lines // 2, args.lines):
            text, count = source(lines)
            vx_src, gas_src = os.path.join(work, 'v.s'), os.path.join(work, 'g.s')
            with open(vx_src, 'w') as f:
                f.write(text)
            translated = subprocess.run([sys.executable, os.path.join(SUPPORT, 'gas-compat'), '--source', vx_src],
                                        check=True, capture_output=True, text=True).stdout
            with open(gas_src, 'w') as f:
                f.write(translated)
            vx, gs = best_of([[vxcasm, '-o', 'v.obj', 'v.s'], [gas] + GAS_FLAGS + ['-o', 'g.o', 'g.s']],
                             work, args.runs)
            rows.append((count, len(text.splitlines())) + vx + gs)
            if args.check and not problems and len(rows) == 1:
                problems = compare(os.path.join(work, 'v.obj'), os.path.join(work, 'g.o'))
    except RuntimeError as e:
        print(e)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print('best of %d runs: wall and CPU (user + system) seconds; peak resident memory in KiB, and its '
          'growth per 1,000 instructions over the smallest source' % args.runs)
    print('%12s %9s %9s %7s %9s %9s %7s %10s %10s %8s %8s' % (
        'instructions', 'vx wall', 'gas wall', 'ratio', 'vx cpu', 'gas cpu', 'ratio', 'vx KiB', 'gas KiB',
        'vx /1k', 'gas /1k'))
    first = rows[0]
    for count, _, vw, vc, vm, gw, gc, gm in rows:
        span = (count - first[0]) / 1000.0
        growth = ['%8.1f' % ((m - m0) / span) if span else '%8s' % '-' for m, m0 in ((vm, first[4]), (gm, first[7]))]
        print('%12d %9.3f %9.3f %7.2f %9.3f %9.3f %7.2f %10d %10d %s %s' % (
            count, vw, gw, vw / gw if gw else 0.0, vc, gc, vc / gc if gc else 0.0, vm, gm, growth[0], growth[1]))
    last = rows[-1]
    print('vxcasm / powerpc-linux-gnu-as at %d instructions (%d lines): wall %.2f, CPU %.2f' % (
        last[0], last[1], last[2] / last[5] if last[5] else 0.0, last[3] / last[6] if last[6] else 0.0))
    if problems:
        print('the objects differ:\n  ' + '\n  '.join(problems))
        return 1
    if args.check:
        print('objects equal')
    return 0


if __name__ == '__main__':
    sys.exit(main())

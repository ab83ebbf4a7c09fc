#!/usr/bin/env python3
"""Allocation benchmark: executed instructions, loads and stores of each kernel of the
generated-code benchmark (bench/codegen: its kernels, harness and builds, counted by dyncount -m
under qemu-ppc) for vxcgen at every setting of the register allocator's settings table, with
every range the full allocator cannot colour spilled whole from the start (-td0x200) beside its
default of splitting such ranges, for the simple allocator (vxcgen's default controls) and for
powerpc-linux-gnu-gcc -O2; and, for every vxcgen build, the global allocator's spill summary
(short statistics, -ti16): the spill loads and stores it added, each weighted by 1 + the nest
level of its block, summed over the kernel's units.

Usage: alloc_counts.py [--build build-opt] [--check]

Per kernel, one line per build: "KERNEL BUILD instructions=I loads=L stores=S spill-loads=N/W
spill-stores=N/W" (added and weighted; "-" where no summary was printed: the simple allocator
and gcc, or a unit the full allocator added no spill code to), then the ratios of each setting to
the simple allocator and to gcc -O2 ("KERNEL ratios SETTING=I/simple,I/O2 ..."), and the
geometric means of those ratios per setting. Last a table of the four builds that show what
splitting does: splitting (reg1), full spill (reg1-td200), the simple allocator and gcc -O2, with
a note for every kernel where splitting executes more loads than full spill; then the same
table for the pressure suite's units with loops (tests/regalloc/run/fixtures), each routine
counted over its harness's whole grid of calls, gcc's column its C twin compiled -O2. Then the
local allocator's table: per kernel the local allocator (-Xreg=1) beside the debug mode
(-Xreg=1 -Xg=1, every block bound by the simple binder) and the simple allocator, with the
executed instructions, loads and stores, the static count of register copies left in the
assembly ("mr": ori rD,rS,0, or rD,rS,rS, mr and fmr), the number of blocks the local allocator
the local allocator did not bind itself (-tt20,1: the peephole pass names a block the local
allocator's binding line did not name) and the ratios of instructions, loads and stores to gcc
-O2, then the geometric means of those ratios. Last, what copy removal and the branch clean-up
leave: per kernel and setting the static register copies and the unconditional branches to the
next instruction (objdump -d of vxcasm's object), as built and with -tt16,1 (copy removal
reduced to its live-range step), with their sums per setting. --check
runs one kernel on small inputs and one pressure unit at the settings the tables compare (the
simple allocator, -Xreg=1 with splitting and with full spill, the debug mode), and compares no
figures, so that the script keeps working; it exits 1 only when a build fails, a result differs
from the harness's reference or a count is missing.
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
sys.path.insert(0, os.path.join(HERE, '..', 'codegen'))
import kernels  # noqa: E402

# The register allocator's settings table; "default" is the simple allocator.
SETTINGS = {
    'default': [],
    'reg1-g1': ['-Xreg=1', '-Xg=1'],
    'reg1': ['-Xreg=1'],
    # Every range that colouring leaves over spilled whole from the start, no splitting.
    'reg1-td200': ['-Xreg=1', '-td0x200'],
    'reg2': ['-Xreg=2'],
    'reg3': ['-Xreg=3'],
    'mopt2': ['-Xmopt=2'],
    'mopt3': ['-Xmopt=3'],
    'sched1': ['-Xsched=1'],
    'sched2': ['-Xsched=2'],
    'flow1': ['-Xflow=1'],
    # -Xreg=1 with global detection's rewrites turned off (hoisted compares, non-volatile fields,
    # address folding, shared literal loads, duplicate globals, moved definitions), beside reg1.
    'reg1-norw': ['-Xreg=1', '-tc55', '-tc56', '-tc57', '-tt26,0x20', '-tt13,0x100', '-tt13,0x4000'],
    # Where compares move into condition fields (-Xreg=1 -Xmopt=3), and the same without that.
    'hoist': ['-Xreg=1', '-Xmopt=3'],
    'hoist-off': ['-Xreg=1', '-Xmopt=3', '-tc55'],
}
BUILDS = list(SETTINGS) + ['gcc-O2']
# The settings of --check: those the comparison and the local allocator's table name.
CHECK_SETTINGS = ['default', 'reg1-g1', 'reg1', 'reg1-td200']
# The comparison at the end: splitting, full spill, the simple allocator and gcc.
COMPARE = [('splitting', 'reg1'), ('full spill', 'reg1-td200'), ('simple', 'default'), ('gcc -O2', 'gcc-O2')]
# Short statistics: the spill summary of every unit the full allocator added spill code to.
STATISTICS = ['-ti16']
SUMMARY_LINE = re.compile(r'^<gra>\t *(loads added|stores added|DEFs deleted|USEs deleted): *(\d+)\t\(weighted: (\d+)\)$')


def spill_summary(trace):
    """The global allocator's spill summaries in a compilation's trace, summed over its units:
    {'loads added': (count, weighted), 'stores added': ...}, or None when it printed none."""
    found = None
    for line in trace.splitlines():
        m = SUMMARY_LINE.match(line)
        if m:
            found = found or {}
            n, w = found.get(m.group(1), (0, 0))
            found[m.group(1)] = (n + int(m.group(2)), w + int(m.group(3)))
    return found


def summary_text(summary, what):
    """N/W for one event of a summary, "-" without a summary."""
    if summary is None:
        return '-'
    return '%d/%d' % summary.get(what, (0, 0))


# The pressure suite's units with loops (tests/regalloc/run/fixtures/NAME: NAME.ir, its C twin
# c_NAME, the harness that calls it through call_checked over its own grid of arguments and the
# clobbering stubs of its callees): where splitting acts. Each runs once per build of COMPARE,
# the twin compiled by gcc -O2 standing for gcc's column.
ROOT = os.path.join(HERE, '..', '..')
PRESSURE_DIR = os.path.join(ROOT, 'tests', 'regalloc', 'run', 'fixtures')
RUN_SUPPORT = os.path.join(ROOT, 'tests', 'codegen', 'run', 'support')
PRESSURE = ['loopwide', 'mixloop', 'nest3', 'llpairs', 'callvals', 'nestcalls']
PRESSURE_CHECK = ['nestcalls']


def write_ir(tools, fixture, stem, work):
    """STEM.B from the IR fixture and, beside it, the unit file that the settings asking for
    interprocedural analysis read: from the fixture's NAME.ipa when there is one, else the
    minimal one."""
    kernels.run([tools['mkir'], fixture, '-o', stem + '.B'], work)
    ipa = fixture[:-3] + '.ipa'
    if os.path.exists(ipa):
        kernels.run([tools['mkipa'], ipa, '-o', stem + '.I', '--ir', fixture], work)
    else:
        kernels.run([tools['mkipa'], '--minimal', fixture, '-o', stem + '.I'], work)


def pressure_counts(unit, tools, work, summaries):
    """{build: (instructions, loads, stores)} of the unit's routine for every vxcgen build of
    COMPARE and of its twin compiled by gcc -O2; the spill summaries go into summaries."""
    folder = os.path.join(PRESSURE_DIR, unit)
    gcc = [tools['gcc'], '-c', '-I' + RUN_SUPPORT, '-Wa,-I' + RUN_SUPPORT]
    common = []
    for source, flags in (('harness.c', ['-O0', '-fwrapv']), ('twin.c', ['-O2'] + kernels.C_FLAGS)):
        obj = '%s-%s.o' % (unit, source[:-2])
        kernels.run(gcc + flags + ['-o', obj, os.path.join(folder, source)], work)
        common.append(obj)
    if os.path.exists(os.path.join(folder, 'stubs.S')):
        kernels.run(gcc + ['-o', unit + '-stubs.o', os.path.join(folder, 'stubs.S')], work)
        common.append(unit + '-stubs.o')
    for source, obj in (('run_harness.c', 'run_harness.o'), ('call_checked.S', 'call_checked.o')):
        if not os.path.exists(os.path.join(work, obj)):
            kernels.run(gcc + ['-O1', '-o', obj, os.path.join(RUN_SUPPORT, source)], work)
        common.append(obj)
    write_ir(tools, os.path.join(folder, unit + '.ir'), unit, work)
    found = {}
    for label, b in COMPARE:
        if b not in SETTINGS:
            continue
        source, obj, program = '%s-%s.s' % (unit, b), '%s-%s.o' % (unit, b), '%s-%s' % (unit, b)
        trace = kernels.run([tools['vxcgen']] + SETTINGS[b] + STATISTICS + ['-s', source, unit + '.B'], work)
        summaries[(unit, b)] = spill_summary(trace)
        kernels.run([tools['vxcasm'], '-o', obj, source], work)
        kernels.run([tools['gcc'], '-static', '-Wl,-z,noexecstack', '-o', program] + common + [obj], work)
        p = subprocess.run([sys.executable, kernels.DYNCOUNT, '-m', '-f', unit, '-f', 'c_' + unit, './' + program],
                           cwd=work, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        lines = p.stdout.splitlines()
        if p.returncode != 0 or any('MISMATCH' in line or 'CALL_CHECKED' in line for line in lines):
            raise kernels.Failure('%s: status %d\n%s' % (program, p.returncode, p.stdout[-4000:]))
        tail = {}
        for line in lines[-2:]:
            m = re.fullmatch(r'(\w+) (\d+) (\d+) (\d+)', line)
            if m:
                tail[m.group(1)] = tuple(int(v) for v in m.group(2, 3, 4))
        if unit not in tail or 'c_' + unit not in tail:
            raise kernels.Failure('%s: counts missing\n%s' % (program, '\n'.join(lines[-5:])))
        found[b] = tail[unit]
        found['gcc-O2'] = tail['c_' + unit]
    return found


def print_comparison(names, n, summaries):
    """The table of COMPARE's builds for each of names, n[build][name] = (instructions, loads,
    stores), and a line for every one where splitting executes more loads than full spill."""
    print('%-9s %-10s %-11s %8s %8s %10s %10s %12s' % ('unit', 'build', '', 'w-loads', 'w-stores', 'loads', 'stores',
                                                       'instructions'))
    for name in names:
        for label, b in COMPARE:
            i, l, s = n[b][name]
            summary = summaries.get((name, b))
            weighted = ['-', '-'] if summary is None else [str(summary.get(e, (0, 0))[1])
                                                         for e in ('loads added', 'stores added')]
            print('%-9s %-10s %-11s %8s %8s %10d %10d %12d' % (name, b, label, weighted[0], weighted[1], l, s, i))
        if n['reg1'][name][1] > n['reg1-td200'][name][1]:
            print('%s: splitting executes more loads than full spill (%d > %d)' %
                  (name, n['reg1'][name][1], n['reg1-td200'][name][1]))


# The local allocator's table: the local allocator, the debug mode's simple binder over the same
# global allocation, and the simple allocator.
LOCAL = [('local', 'reg1'), ('debug', 'reg1-g1'), ('simple', 'default')]
COPY_LINE = re.compile(r'^\t(?:ori\t\d+,\d+,0x0|or\t(\d+),(\d+),\2|mr\t\d+,\d+|fmr\t\d+,\d+)(?:\t#.*)?$')
sys.path.insert(0, os.path.join(HERE, '..', '..', 'tests', 'regalloc', 'run'))
import branch_check  # noqa: E402
# Under -tt20,1 the peephole pass names every block it sees; the local allocator names the blocks
# it binds itself just before (tests/regalloc/run/fallback_check.py reads the same lines).
PEEPHOLE_LINE = re.compile(r'^\t<lra BB:(\d+)> begin peephole optimizer$')
BINDING_LINE = re.compile(r'^\t<lra BB:(\d+)> begin binding registers$')


def static_copies(path):
    """The register-to-register copies in the assembly at PATH."""
    with open(path) as f:
        return sum(1 for line in f if COPY_LINE.match(line.rstrip('\n')))


def fallback_blocks(kernel, build, tools, work):
    """The blocks of the kernel that the local allocator did not bind itself."""
    trace = kernels.run([tools['vxcgen']] + SETTINGS[build] + ['-tt20,1', '-s', '%s-%s-fb.s' % (kernel, build),
                                                            kernel + '.B'], work)
    bound, missing = set(), 0
    for line in trace.splitlines():
        m = BINDING_LINE.match(line)
        if m:
            bound.add(m.group(1))
            continue
        m = PEEPHOLE_LINE.match(line)
        if m:
            missing += m.group(1) not in bound
            bound = set()
    return missing


def print_local_table(names, n, work, tools):
    """The local allocator's table for the kernels NAMES, n[build][kernel] = (instructions, loads,
    stores); the kernels' assembly of every build lies in WORK."""
    print('%-12s %-7s %-8s %12s %10s %10s %6s %9s %22s' % ('kernel', 'build', '', 'instructions', 'loads', 'stores',
                                                          'mr', 'not-local', '/ gcc-O2 (ins,ld,st)'))
    logs = {b: ([], [], []) for _, b in LOCAL}
    for kernel in names:
        for label, b in LOCAL:
            i, l, s = n[b][kernel]
            copies = static_copies(os.path.join(work, '%s-%s.s' % (kernel, b)))
            fallback = fallback_blocks(kernel, b, tools, work) if b == 'reg1' else 0
            gi, gl, gs = n['gcc-O2'][kernel]
            ratios = [kernels.ratio(i, gi), kernels.ratio(l, gl), kernels.ratio(s, gs)]
            for k, r in enumerate(ratios):
                if r > 0 and r != float('inf'):
                    logs[b][k].append(math.log(r))
            print('%-12s %-7s %-8s %12d %10d %10d %6d %9d %22s' %
                  (kernel, label, b, i, l, s, copies, fallback, '%.2f,%.2f,%.2f' % tuple(ratios)))
    print('geomean / gcc-O2 (instructions, loads, stores) ' + ' '.join(
        '%s=%s' % (label, ','.join('%.2f' % (math.exp(sum(a) / len(a)) if a else 0) for a in logs[b]))
        for label, b in LOCAL))


def static_counts(kernel, build, extra, tools, work):
    """(register copies, branches to the next instruction) of the kernel compiled at BUILD with
    EXTRA options, counted in its assembly and in vxcasm's object."""
    stem = '%s-%s%s-static' % (kernel, build, '-'.join([''] + [re.sub(r'\W', '', e) for e in extra]))
    kernels.run([tools['vxcgen']] + SETTINGS[build] + extra + ['-s', stem + '.s', kernel + '.B'], work)
    kernels.run([tools['vxcasm'], '-o', stem + '.o', stem + '.s'], work)
    listing = kernels.run([branch_check.OBJDUMP, '-d', stem + '.o'], work)
    return static_copies(os.path.join(work, stem + '.s')), len(branch_check.branches_to_next(listing))


def print_static_table(names, work, tools):
    """Per kernel and vxcgen setting: "mr" and branches to the next instruction, as built and
    under -tt16,1, and their sums per setting."""
    print('%-12s %-11s %8s %12s %8s %12s' % ('kernel', 'setting', 'mr', 'mr -tt16,1', 'b-next', 'b-next -tt16,1'))
    sums = {b: [0, 0, 0, 0] for b in SETTINGS}
    for kernel in names:
        for b in SETTINGS:
            row = static_counts(kernel, b, [], tools, work) + static_counts(kernel, b, ['-tt16,1'], tools, work)
            sums[b] = [x + y for x, y in zip(sums[b], (row[0], row[2], row[1], row[3]))]
            print('%-12s %-11s %8d %12d %8d %12d' % (kernel, b, row[0], row[2], row[1], row[3]))
    for b, (m, m16, bn, bn16) in sums.items():
        print('%-12s %-11s %8d %12d %8d %12d' % ('all', b, m, m16, bn, bn16))


def kernel_object(kernel, build, tools, work, summaries):
    """Compiles one kernel for one build; returns the object's name. A vxcgen build's spill
    summary goes into summaries[(kernel, build)]."""
    obj = '%s-%s.o' % (kernel, build)
    if build in SETTINGS:
        write_ir(tools, os.path.join(kernels.HERE, kernel + '.ir'), kernel, work)
        source = '%s-%s.s' % (kernel, build)
        trace = kernels.run([tools['vxcgen']] + SETTINGS[build] + STATISTICS + ['-s', source, kernel + '.B'], work)
        summaries[(kernel, build)] = spill_summary(trace)
        kernels.run([tools['vxcasm'], '-o', obj, source], work)
    else:
        kernels.run([tools['gcc'], '-O2'] + kernels.C_FLAGS + ['-c', '-o', obj, os.path.join(kernels.HERE, kernel + '.c')],
                    work)
    return obj


def counts(program, sizes, work):
    """{kernel: (instructions, loads, stores)} after the harness has checked every result."""
    names = ['k_' + kernel for kernel in sizes]
    argv = [sys.executable, kernels.DYNCOUNT, '-m']
    for name in names:
        argv += ['-f', name]
    argv += ['./' + program] + ['k_%s:%s' % (kernel, ','.join(s)) for kernel, s in sizes.items()]
    p = subprocess.run(argv, cwd=work, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    lines = p.stdout.splitlines()
    if p.returncode != 0 or any(line.startswith('MISMATCH') for line in lines):
        raise kernels.Failure('%s: status %d\n%s' % (program, p.returncode, p.stdout))
    found = {}
    for line in lines[-len(names):]:
        m = re.fullmatch(r'(k_\w+) (\d+) (\d+) (\d+)', line)
        if m:
            found[m.group(1)] = tuple(int(v) for v in m.group(2, 3, 4))
    if [name for name in names if name not in found]:
        raise kernels.Failure('%s: counts missing\n%s' % (program, p.stdout))
    return {kernel: found['k_' + kernel] for kernel in sizes}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--build', default='build-opt')
    ap.add_argument('--check', action='store_true', help='one kernel, small inputs, no figures compared')
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    tools = {'vxcgen': os.path.join(build, 'bin', 'vxcgen'), 'vxcasm': os.path.join(build, 'bin', 'vxcasm'),
             'mkir': os.path.join(build, 'tests', 'support', 'irwrite', 'mkir'),
             'mkipa': os.path.join(build, 'tests', 'support', 'ipawrite', 'mkipa'), 'gcc': shutil.which(kernels.GCC)}
    missing = [name for name, path in tools.items() if not path or not os.access(path, os.X_OK)]
    if missing or not shutil.which('qemu-ppc'):
        print('needs %s and qemu-ppc' % ', '.join(tools[name] or name for name in tools))
        return 1
    if args.check:
        for b in [b for b in SETTINGS if b not in CHECK_SETTINGS]:
            del SETTINGS[b]
        BUILDS[:] = list(SETTINGS) + ['gcc-O2']
    chosen = {'sum': kernels.KERNELS['sum']} if args.check else kernels.KERNELS
    sizes = {kernel: small if args.check else full for kernel, (full, small) in chosen.items()}
    # The harness calls every kernel it knows; the kernels not measured are linked all the same.
    work = tempfile.mkdtemp(prefix='bench_regalloc')
    try:
        kernels.run([tools['gcc'], '-O2'] + kernels.C_FLAGS + ['-c', '-o', 'harness.o',
                                                               os.path.join(kernels.HERE, 'harness.c')], work)
        n, summaries = {}, {}
        for b in BUILDS:
            objects = []
            for k in kernels.KERNELS:
                objects.append(kernel_object(k, b if k in chosen else 'gcc-O2', tools, work, summaries))
            kernels.run([tools['gcc'], '-static', '-Wl,-z,noexecstack', '-o', 'prog-' + b, 'harness.o'] + objects, work)
            n[b] = counts('prog-' + b, sizes, work)
        print('executed instructions, loads and stores of each kernel (dyncount -m under qemu-ppc), %s inputs' %
              ('small' if args.check else 'full'))
        logs = {s: ([], []) for s in SETTINGS}
        for kernel in chosen:
            for b in BUILDS:
                i, l, s = n[b][kernel]
                summary = summaries.get((kernel, b))
                print('%s %s instructions=%d loads=%d stores=%d spill-loads=%s spill-stores=%s' %
                      (kernel, b, i, l, s, summary_text(summary, 'loads added'), summary_text(summary, 'stores added')))
            parts = []
            for s in SETTINGS:
                r_simple = kernels.ratio(n[s][kernel][0], n['default'][kernel][0])
                r_gcc = kernels.ratio(n[s][kernel][0], n['gcc-O2'][kernel][0])
                if r_simple > 0 and r_simple != float('inf'):
                    logs[s][0].append(math.log(r_simple))
                if r_gcc > 0 and r_gcc != float('inf'):
                    logs[s][1].append(math.log(r_gcc))
                parts.append('%s=%.2f,%.2f' % (s, r_simple, r_gcc))
            print('%s ratios (instructions / simple, / gcc-O2) %s' % (kernel, ' '.join(parts)))
        print('geomean (instructions / simple, / gcc-O2) ' + ' '.join(
            '%s=%.2f,%.2f' % (s, math.exp(sum(a) / len(a)) if a else 0, math.exp(sum(b) / len(b)) if b else 0)
            for s, (a, b) in logs.items()))
        print('splitting against full spill: per kernel and build the spill summary\'s weighted loads and stores,')
        print('then the executed loads, stores and instructions')
        print_comparison(list(chosen), n, summaries)
        print('the same for the pressure suite\'s units with loops (the routine over its harness\'s grid; gcc -O2: its C twin)')
        units = PRESSURE_CHECK if args.check else PRESSURE
        pn = {b: {} for _, b in COMPARE}
        for unit in units:
            for b, c in pressure_counts(unit, tools, work, summaries).items():
                pn[b][unit] = c
        print_comparison(units, pn, summaries)
        print('the local allocator (-Xreg=1) beside the debug mode (-Xreg=1 -Xg=1) and the simple allocator:')
        print('executed instructions, loads, stores, static register copies, blocks the local allocator did not bind')
        print_local_table(list(chosen), n, work, tools)
        print('copy removal and branch clean-up: static register copies ("mr") and unconditional branches to the')
        print('next instruction (objdump -d) per kernel and setting, as built and with -tt16,1 (copy removal')
        print('reduced to its live-range step)')
        print_static_table(list(chosen), work, tools)
    except kernels.Failure as e:
        print(e)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == '__main__':
    sys.exit(main())

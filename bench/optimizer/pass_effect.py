#!/usr/bin/env python3
"""The effect of the optimizer's passes that change the program, as executed instructions.

For each pass, fixtures of the optimizer's run table made for it (tests/optimizer/run/fixtures)
are compiled by vxcgen with the pass off and on, assembled by vxcasm, linked -static with the
fixture's harness, twin and stubs, and run under qemu-ppc by tests/support/dyncount -m, which
counts the instructions, loads and stores executed inside each routine over all of the
harness's calls. The static counts of mr, li and stw in the routine's assembly follow. One line
per routine and setting:

    PASS FIXTURE.ROUTINE SETTING instructions=I loads=L stores=S mr=M li=N stw=W

Store removal has no switch of its own: it is off without register variables (-Xreg=0), which
also keeps the variables in memory, so its lines compare -Xreg=0 with -Xreg=1. The call effects
of interprocedural analysis (-Xcallmod=2, with the fixture's unit file NAME.ipa written beside
the IR file by mkipa) are compared with the calls' own answers (-Xcallmod=1). Nothing passes or
fails on a figure; a failed build or a wrong result (the harness's own check) is an error.
Usage: pass_effect.py [--build build-opt]
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, '..', '..')
FIXTURES = os.path.join(ROOT, 'tests', 'optimizer', 'run', 'fixtures')
SUPPORT = os.path.join(ROOT, 'tests', 'codegen', 'run', 'support')
RT = os.path.join(ROOT, 'tests', 'codegen', 'rt')
DYNCOUNT = os.path.join(ROOT, 'tests', 'support', 'dyncount')
GCC = 'powerpc-linux-gnu-gcc'

# (pass, fixture, routines, [(setting name, vxcgen options)]): the pass off first.
PASSES = [
    ('local-value-numbering', 'locopt', ['stld', 'viaptr', 'recomp', 'sumarr'],
     [('mopt0', ['-Xmopt=0']), ('mopt1', ['-Xmopt=1'])]),
    ('constant-propagation', 'constprop', ['chain', 'wide', 'fconst', 'wide2', 'fsingle'],
     [('constp0', ['-Xmopt=3', '-Xconstp=0']), ('constp2', ['-Xmopt=3', '-Xconstp=2'])]),
    ('copy-propagation', 'copyprop', ['copies', 'twopaths', 'kills', 'glob'],
     [('copyp0', ['-Xmopt=3', '-Xcopyp=0']), ('copyp2', ['-Xmopt=3', '-Xcopyp=2'])]),
    ('store-removal', 'refargs', ['twice', 'branchy', 'saved'],
     [('reg0', ['-Xreg=0']), ('reg1', ['-Xreg=1'])]),
    ('call-effects', 'ipaloop', ['quietsum', 'stepsum'],
     [('callmod1', ['-Xreg=1', '-Xcallmod=1']), ('callmod2', ['-Xreg=1', '-Xcallmod=2'])]),
]


def run(argv, cwd):
    r = subprocess.run(argv, cwd=cwd, capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit('pass_effect: %s failed (%d):\n%s%s' % (' '.join(argv), r.returncode, r.stdout, r.stderr))
    return r.stdout


def static_counts(asm, routine):
    """Register copies (mr, or ori with 0, or of a register with itself), immediate loads (li, or
    addi from register 0) and word stores in the routine's assembly."""
    counts, inside = {'mr': 0, 'li': 0, 'stw': 0}, False
    for line in asm.split('\n'):
        if re.match(r'^[A-Za-z_][\w.]*:', line):
            if not line.startswith('CLRET.'):
                inside = line.startswith(routine + ':')
            continue
        words = line.split()
        if not inside or not words:
            continue
        op, ops = words[0], (words[1].split(',') if len(words) > 1 else [])
        if op == 'mr' or (op == 'ori' and ops[2:] in (['0'], ['0x0'])) or (op == 'or' and len(ops) == 3 and ops[1] == ops[2]):
            counts['mr'] += 1
        elif op == 'li' or (op == 'addi' and len(ops) == 3 and ops[1] == '0'):
            counts['li'] += 1
        elif op == 'stw':
            counts['stw'] += 1
    return counts


def fixture_objects(src, work, twin_flags, runner, gcc=GCC):
    """The objects a build of the run fixture in src links beside the unit: the run support,
    harness, twin (compiled with twin_flags), stubs and the run library its run.cfg names
    ("library hard" or "soft": the helpers that generated code calls, doubleword division and
    conversions)."""
    inc = ['-I' + SUPPORT, '-Wa,-I' + SUPPORT, '-I' + RT]  # RT: vx_fp.h of the floating harnesses
    objects = []
    for source, flags, out in [(os.path.join(SUPPORT, 'run_harness.c'), ['-O1'], 'rh.o'),
                               (os.path.join(SUPPORT, 'call_checked.S'), [], 'cc.o'),
                               (os.path.join(src, 'harness.c'), ['-O0', '-fwrapv'], 'h.o'),
                               (os.path.join(src, 'twin.c'), twin_flags, 't.o'),
                               (os.path.join(src, 'stubs.S'), [], 's.o')]:
        if os.path.exists(source):
            runner([gcc, '-c'] + inc + flags + ['-o', out, source], work)
            objects.append(out)
    library = None
    with open(os.path.join(src, 'run.cfg')) as f:
        for line in f:
            words = line.split()
            if len(words) == 2 and words[0] == 'library':
                library = words[1]
    if library:
        soft = ['-DVX_RT_SOFT=1'] if library == 'soft' else []
        for source, flags, out in [('rt_routines.c', ['-O1', '-fno-builtin'] + soft, 'rt1.o'),
                                   ('rt_stubs.S', soft, 'rt2.o'), ('fp_call.c', ['-O1'] + soft, 'rt3.o')]:
            runner([gcc, '-c', '-I' + RT] + inc + flags + ['-o', out, os.path.join(RT, source)], work)
            objects.append(out)
    return objects


def build(tree, work, fixture, options):
    src = os.path.join(FIXTURES, fixture)
    run([os.path.join(tree, 'tests', 'support', 'irwrite', 'mkir'), os.path.join(src, fixture + '.ir'),
         '-o', 'unit.B'], work)
    ipa = os.path.join(src, fixture + '.ipa')
    if os.path.exists(ipa):
        run([os.path.join(tree, 'tests', 'support', 'ipawrite', 'mkipa'), ipa, '--ir', os.path.join(src, fixture + '.ir'),
             '-o', 'unit.I'], work)
    run([os.path.join(tree, 'bin', 'vxcgen'), '-b', 'unit.B', '-s', 'unit.s'] + options, work)
    run([os.path.join(tree, 'bin', 'vxcasm'), '-o', 'unit.o', 'unit.s'], work)
    objects = ['unit.o'] + fixture_objects(src, work, ['-O0', '-fwrapv'], run)
    run([GCC, '-static', '-Wl,-z,noexecstack', '-o', 'prog'] + objects + ['-lm'], work)
    with open(os.path.join(work, 'unit.s')) as f:
        return f.read()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--build', default=os.path.join(ROOT, 'build-opt'))
    args = ap.parse_args()
    tree = os.path.abspath(args.build)
    for tool in (GCC, 'qemu-ppc'):
        if not shutil.which(tool):
            sys.exit('pass_effect: %s is missing' % tool)
    print('executed instructions, loads and stores of each routine (dyncount -m under qemu-ppc, '
          'over all of the harness\'s calls); static mr, li and stw')
    for name, fixture, routines, settings in PASSES:
        for setting, options in settings:
            with tempfile.TemporaryDirectory() as work:
                asm = build(tree, work, fixture, options)
                argv = ['python3', DYNCOUNT, '-m']
                for r in routines:
                    argv += ['-f', r]
                out = run(argv + ['./prog'], work).rstrip('\n').split('\n')[-len(routines):]
            for line in out:
                routine, ins, loads, stores = line.split()
                c = static_counts(asm, routine)
                print('%s %s.%s %s instructions=%s loads=%s stores=%s mr=%d li=%d stw=%d' %
                      (name, fixture, routine, setting, ins, loads, stores, c['mr'], c['li'], c['stw']))


if __name__ == '__main__':
    main()

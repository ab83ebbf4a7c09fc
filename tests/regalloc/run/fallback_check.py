#!/usr/bin/env python3
"""Every block of a full-allocator unit is bound by the local allocator, whatever its pressure.

Every fixture of tests/regalloc/fixtures and of the pressure suite (tests/regalloc/run/fixtures)
is compiled with -tt20,1 at each setting below. The peephole pass prints "<lra BB:%d> begin
peephole optimizer" for every block it sees, whoever bound it; the local allocator prints
"<lra BB:%d> begin binding registers" only when its own walk got through the block and binds it.
So, outside the simple allocator and the debug mode, every peephole line must follow the binding
line of the same block (since the previous peephole line): a block that is missing one was bound
by somebody else. The old stand-in's line ("bound by the simple binder") must not appear at all.

Two settings stand on the other side, so that the check cannot pass by printing nothing: in the
debug mode (-Xreg=1 -Xg=1) and with the simple allocator (no options) the simple binder binds
every block, so there must be peephole lines and not one binding line.

The blocks of the fixtures that hold more values than the registers of their class (wide,
floatwide, pressure_general, ...) are the ones this is about: there the local allocator must
spill instead of handing the block on. The closing note lists the blocks per fixture and setting.

Usage: fallback_check.py BUILD_DIR SOURCE_DIR
"""
import concurrent.futures
import glob
import os
import re
import subprocess
import sys
import tempfile

# Settings that reach the local allocator: the allocator's settings table without the simple
# allocator and the debug mode, and -Xreg=1 under the switches that turn off motion, turn on the
# use-up motion, and leave out the register-level copy removal (all of it, or one step).
LOCAL = [('reg1', ['-Xreg=1']), ('reg2', ['-Xreg=2']), ('reg3', ['-Xreg=3']), ('mopt2', ['-Xmopt=2']),
         ('mopt3', ['-Xmopt=3']), ('sched1', ['-Xsched=1']), ('sched2', ['-Xsched=2']), ('flow1', ['-Xflow=1']),
         ('reg1_tt20_4000', ['-Xreg=1', '-tt20,0x4000']), ('sched1_tt20_400', ['-Xsched=1', '-tt20,0x400']),
         ('reg1_tt16_1', ['-Xreg=1', '-tt16,1']), ('sched1_tt16_2000', ['-Xsched=1', '-tt16,0x2000'])]
SIMPLE = [('simple', []), ('reg1_g1', ['-Xreg=1', '-Xg=1'])]

PEEPHOLE = re.compile(r'^\t<lra BB:(\d+)> begin peephole optimizer$')
BINDING = re.compile(r'^\t<lra BB:(\d+)> begin binding registers$')
OLD_FALLBACK = re.compile(r'bound by the simple binder')


def blocks_not_bound_locally(trace):
    """(blocks the peephole pass saw, block numbers of those without the local allocator's binding
    line, binding lines seen, stand-in lines seen)."""
    seen, missing, bound, bindings, old = 0, [], set(), 0, 0
    for line in trace.splitlines():
        if OLD_FALLBACK.search(line):
            old += 1
        m = BINDING.match(line)
        if m:
            bound.add(int(m.group(1)))
            bindings += 1
            continue
        m = PEEPHOLE.match(line)
        if m:
            seen += 1
            if int(m.group(1)) not in bound:
                missing.append(int(m.group(1)))
            bound = set()
    return seen, missing, bindings, old


def check_fixture(path, tools, tmp):
    """(faults, note line) of one fixture at every setting, in a folder of its own."""
    mkir, mkipa, vxcgen = tools
    name = os.path.splitext(os.path.basename(path))[0]
    tmp = tempfile.mkdtemp(prefix=name + '.', dir=tmp)
    faults = []
    ir = os.path.join(tmp, name + '.B')
    r = subprocess.run([mkir, path, '-o', ir], capture_output=True, text=True)
    if r.returncode != 0:
        return ['%s: mkir failed: %s' % (name, r.stderr.strip())], None
    # The unit file beside the IR file, which -Xreg=3 reads: the fixture's NAME.ipa when
    # there is one, else the minimal one.
    ipa = path[:-3] + '.ipa'
    units = [mkipa, ipa, '-o', ir[:-2] + '.I', '--ir', path] if os.path.exists(ipa) else \
        [mkipa, '--minimal', path, '-o', ir[:-2] + '.I']
    r = subprocess.run(units, capture_output=True, text=True)
    if r.returncode != 0:
        return ['%s: mkipa failed: %s' % (name, r.stderr.strip())], None
    counts = []
    for setting, words in LOCAL + SIMPLE:
        r = subprocess.run([vxcgen, '-b', ir, '-s', os.path.join(tmp, name + '.s')] + words + ['-tt20,1'],
                           capture_output=True, text=True, cwd=tmp)
        if r.returncode != 0:
            faults.append('%s at %s: vxcgen exit %d: %s' % (name, setting, r.returncode,
                                                           r.stderr.strip()[-400:]))
            continue
        seen, missing, bindings, old = blocks_not_bound_locally(r.stdout + r.stderr)
        if seen == 0:
            faults.append('%s at %s: no block reached the peephole pass' % (name, setting))
        if old:
            faults.append('%s at %s: %d stand-in line(s) "bound by the simple binder"' % (name, setting, old))
        if (setting, words) in SIMPLE:
            if bindings:
                faults.append('%s at %s: %d block(s) bound by the local allocator where the simple '
                              'binder binds' % (name, setting, bindings))
            continue
        counts.append('%s %d' % (setting, seen))
        if missing:
            faults.append('%s at %s: BB:%s not bound by the local allocator' %
                          (name, setting, ','.join(str(b) for b in missing)))
    return faults, '%-18s %s' % (name, ', '.join(counts))


def main():
    build, source = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    mkir = os.path.join(build, 'tests', 'support', 'irwrite', 'mkir')
    mkipa = os.path.join(build, 'tests', 'support', 'ipawrite', 'mkipa')
    vxcgen = os.path.join(build, 'bin', 'vxcgen')
    here = os.path.join(source, 'tests', 'regalloc')
    fixtures = sorted(glob.glob(os.path.join(here, 'fixtures', '*.ir')))
    fixtures += sorted(glob.glob(os.path.join(here, 'run', 'fixtures', '*', '*.ir')))
    faults, note = [], []
    # Some hundred compiles, each a process of its own: the fixtures run side by side on the
    # cores this process may use, their results gathered in fixture order.
    with tempfile.TemporaryDirectory() as tmp:
        with concurrent.futures.ThreadPoolExecutor(max_workers=len(os.sched_getaffinity(0)) or 1) as pool:
            results = list(pool.map(lambda p: check_fixture(p, (mkir, mkipa, vxcgen), tmp), fixtures))
    for fixture_faults, line in results:
        faults += fixture_faults
        if line is not None:
            note.append(line)
    print('Blocks the local allocator bound per fixture and setting:')
    print('\n'.join(note))
    if faults:
        print('\nFAULTS:')
        print('\n'.join(faults))
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())

#!/usr/bin/env python3
"""No unconditional branch to the instruction that follows it in the full allocator's objects.

Every fixture of the pressure, rewrite and IRA suites (tests/regalloc/run/fixtures) is compiled
at -Xreg=1 by vxcgen, assembled by vxcasm, and `powerpc-linux-gnu-objdump -d` lists its code. An
unconditional `b` whose target is its own address + 4 is a fault: the branch clean-up at the
unit's end deletes every branch to the block that follows (through blocks emptied after
expansion). The clean-up skips a block flagged to keep its ending, one holding a label or a trap
call, or one ending with RETURN or VARGOTO; such a branch may stay, and each one allowed is listed
in ALLOWED below with the reason, per fixture and routine. An allowed routine that has no such
branch is reported too, so that the list stays true.

brnext is made for this: its B3 holds only "q := r; r := q", which binding and copy removal
empty, so the GOTO of B2 over it goes to the next instruction after binding and must be gone:
brnext's routine keeps no unconditional branch at all.

Usage: branch_check.py BUILD_DIR SOURCE_DIR [--list]
(--list prints every branch to the next instruction with its place, faults or not.)
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

OBJDUMP = 'powerpc-linux-gnu-objdump'
OPTIONS = ['-Xreg=1']

# (fixture, routine): why the clean-up leaves a branch to the next instruction there.
ALLOWED = {
    ('rwsave', 'rwsave'): 'B2 ends with RETURN: its jump to the return sequence passes over B3, whose '
                          'return value is already in place (B3 is empty), and the clean-up leaves '
                          'blocks ending with RETURN alone',
}

# Routines that must keep no unconditional branch at all.
NO_BRANCH = {('brnext', 'brnext'): 'the branch over the emptied block B3 is deleted'}

FUNCTION = re.compile(r'^[0-9a-f]+ <([^>]+)>:$')
INSN = re.compile(r'^\s*([0-9a-f]+):\s+(?:[0-9a-f]{2} ){4}\s*(\S+)\s*(\S*)')


def unconditional_branches(listing):
    """[(routine, address, target)] of the unconditional relative branches ("b") in an
    objdump -d listing."""
    found, routine = [], None
    for line in listing.splitlines():
        m = FUNCTION.match(line)
        if m:
            routine = m.group(1)
            continue
        m = INSN.match(line)
        if m and m.group(2) == 'b':
            try:
                found.append((routine, int(m.group(1), 16), int(m.group(3), 16)))
            except ValueError:
                pass
    return found


def branches_to_next(listing):
    """[(routine, address)] of the unconditional branches to the instruction after them."""
    return [(r, a) for r, a, t in unconditional_branches(listing) if t == a + 4]


def compile_object(tools, ir_path, options, work, name):
    """Object file of the fixture at IR_PATH compiled with OPTIONS, or raises RuntimeError."""
    steps = [[tools['mkir'], ir_path, '-o', name + '.B'],
             [tools['vxcgen'], '-b', name + '.B', '-s', name + '.s'] + options,
             [tools['vxcasm'], '-o', name + '.o', name + '.s']]
    for argv in steps:
        r = subprocess.run(argv, capture_output=True, text=True, cwd=work)
        if r.returncode != 0:
            raise RuntimeError('%s: exit %d: %s' % (os.path.basename(argv[0]), r.returncode,
                                                    (r.stdout + r.stderr).strip()[-400:]))
    return os.path.join(work, name + '.o')


def disassemble(obj):
    r = subprocess.run([OBJDUMP, '-d', obj], capture_output=True, text=True)
    if r.returncode != 0:
        raise RuntimeError('objdump: %s' % r.stderr.strip())
    return r.stdout


def main():
    build, source = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    listing_only = '--list' in sys.argv[3:]
    tools = {'mkir': os.path.join(build, 'tests', 'support', 'irwrite', 'mkir'),
             'vxcgen': os.path.join(build, 'bin', 'vxcgen'), 'vxcasm': os.path.join(build, 'bin', 'vxcasm')}
    if not shutil.which(OBJDUMP):
        print('needs %s' % OBJDUMP)
        return 1
    fixtures = sorted(glob.glob(os.path.join(source, 'tests', 'regalloc', 'run', 'fixtures', '*', '*.ir')))
    faults, seen_allowed, note = [], set(), []
    with tempfile.TemporaryDirectory() as work:
        for path in fixtures:
            name = os.path.splitext(os.path.basename(path))[0]
            try:
                listing = disassemble(compile_object(tools, path, OPTIONS, work, name))
            except RuntimeError as e:
                faults.append('%s: %s' % (name, e))
                continue
            for routine, address in branches_to_next(listing):
                place = '%s: %s+0x%x' % (name, routine, address)
                note.append(place)
                if (name, routine) in ALLOWED:
                    seen_allowed.add((name, routine))
                else:
                    faults.append('%s: unconditional branch to the next instruction' % place)
            for routine, address, target in unconditional_branches(listing):
                if (name, routine) in NO_BRANCH:
                    faults.append('%s: %s+0x%x: a branch (to 0x%x) stays, but %s' %
                                  (name, routine, address, target, NO_BRANCH[(name, routine)]))
            for (fixture, routine) in NO_BRANCH:
                if fixture == name and ('<%s>:' % routine) not in listing:
                    faults.append('%s: no routine %s in the object' % (name, routine))
    for key in sorted(set(ALLOWED) - seen_allowed):
        faults.append('%s: %s is listed as allowed (%s), but has no branch to the next instruction' %
                      (key[0], key[1], ALLOWED[key]))
    print('Unconditional branches to the next instruction at %s: %d' % (' '.join(OPTIONS), len(note)))
    if listing_only:
        print('\n'.join(note))
    if faults:
        print('\nFAULTS:')
        print('\n'.join(faults))
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())

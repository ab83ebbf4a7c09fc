#!/usr/bin/env python3
"""Spill slots lie in the frame of the routine that uses them.

Every fixture of the pressure, rewrite and IRA suites (tests/regalloc/run/fixtures) is compiled
by vxcgen at -Xreg=1 and at -Xsched=1 with -tt21,2, which marks spill stores "# spill" and their
reloads "# restore". In each routine of the assembly, every such access through the stack
pointer (D(1)) must lie inside the routine's own frame (the N of its "stwu 1,-N(1)"), above the
8-byte linkage area, and clear of the words the prologue saves registers in. A spill temporary
that one unit took over from another would address a slot of the other's frame: beyond this
frame, or on top of a saved register. twospill.ir has two units that both spill, the first
with more temporaries than the second.

Routines whose frame is made otherwise (stwux for frames beyond 32 KiB) are named in the note and
not checked.

Usage: spill_slot_check.py BUILD_DIR SOURCE_DIR
"""
import glob
import os
import re
import subprocess
import sys
import tempfile

SETTINGS = [('reg1', ['-Xreg=1']), ('sched1', ['-Xsched=1'])]
LABEL = re.compile(r'^([A-Za-z_][\w.$]*):$')
FRAME = re.compile(r'^\tstwu\t1,-(\d+)\(1\)')
ACCESS = re.compile(r'^\t(stw|lwz|stfd|lfd|stfs|lfs)\t(\d+),(0x[0-9a-f]+|\d+)\(1\)(?:\t# (spill|restore))?')
SIZE = {'stw': 4, 'lwz': 4, 'stfs': 4, 'lfs': 4, 'stfd': 8, 'lfd': 8}


def check_assembly(text):
    """(faults, routines without a checkable frame, spill accesses checked) of one assembly."""
    faults, unchecked, checked = [], [], 0
    routine, frame, saves, in_prologue = None, None, [], False
    for line in text.splitlines():
        m = LABEL.match(line)
        # Block labels, the return label and the local labels of an expanded compare ("CL.t.n")
        # lie inside a routine.
        if m and not m.group(1).startswith(('L..', 'CLRET', 'CL.t.', '.')):
            routine, frame, saves, in_prologue = m.group(1), None, [], True
            continue
        if routine is None:
            continue
        m = FRAME.match(line)
        if m and frame is None:
            frame = int(m.group(1))
            continue
        if line.startswith('\tstwux\t1,1,'):
            unchecked.append(routine)
            frame = -1
            continue
        m = ACCESS.match(line)
        if not m:
            # The prologue ends at its first instruction that saves nothing.
            if in_prologue and frame is not None and not line.startswith(('\tmflr', '\tmfcr')):
                in_prologue = False
            continue
        op, disp, mark = m.group(1), int(m.group(3), 0), m.group(4)
        if not mark:
            if in_prologue and op in ('stw', 'stfd'):
                saves.append((disp, disp + SIZE[op]))
            continue
        if frame is None or frame < 0:
            if frame is None:
                faults.append('%s: a %s slot at %d(1) in a routine without a frame' % (routine, mark, disp))
            continue
        checked += 1
        lo, hi = disp, disp + SIZE[op]
        if lo < 8 or hi > frame:
            faults.append('%s: %s slot %d..%d outside its frame of %d bytes' % (routine, mark, lo, hi - 1, frame))
        for a, b in saves:
            if lo < b and a < hi:
                faults.append('%s: %s slot %d..%d on the register save word(s) %d..%d' %
                              (routine, mark, lo, hi - 1, a, b - 1))
    return faults, sorted(set(unchecked)), checked


def main():
    build, source = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    mkir = os.path.join(build, 'tests', 'support', 'irwrite', 'mkir')
    vxcgen = os.path.join(build, 'bin', 'vxcgen')
    fixtures = sorted(glob.glob(os.path.join(source, 'tests', 'regalloc', 'run', 'fixtures', '*', '*.ir')))
    faults, note = [], []
    with tempfile.TemporaryDirectory() as tmp:
        for path in fixtures:
            name = os.path.splitext(os.path.basename(path))[0]
            ir = os.path.join(tmp, name + '.B')
            r = subprocess.run([mkir, path, '-o', ir], capture_output=True, text=True)
            if r.returncode != 0:
                faults.append('%s: mkir failed: %s' % (name, r.stderr.strip()))
                continue
            for setting, words in SETTINGS:
                asm = os.path.join(tmp, '%s-%s.s' % (name, setting))
                r = subprocess.run([vxcgen, '-b', ir, '-s', asm, '-tt21,2'] + words, capture_output=True, text=True,
                                   cwd=tmp)
                if r.returncode != 0:
                    faults.append('%s at %s: vxcgen exit %d' % (name, setting, r.returncode))
                    continue
                found, unchecked, checked = check_assembly(open(asm).read())
                faults += ['%s at %s: %s' % (name, setting, f) for f in found]
                note.append('%-10s %-7s %3d spill accesses%s' % (name, setting, checked,
                                                                  ('; not checked: ' + ', '.join(unchecked))
                                                                  if unchecked else ''))
    print('Spill and restore accesses through the stack pointer per fixture and setting:')
    print('\n'.join(note))
    if faults:
        print('\nFAULTS:')
        print('\n'.join(faults))
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())

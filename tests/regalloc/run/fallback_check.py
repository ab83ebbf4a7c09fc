#!/usr/bin/env python3
"""Which blocks of the allocator's fixtures the local allocator binds itself.

Every fixture of tests/regalloc/fixtures and of the pressure suite (tests/regalloc/run/fixtures)
is compiled at -Xreg=1 and at -Xsched=1 with -tt20,1, and the lines "<lra> BB:%d bound by the
simple binder (local spilling not built)" are counted. A fixture that needs a local spill says so
in a comment line of its IR,

    # local spill (reg1, sched1): 30 general values at once, 28 general registers.

naming the settings at which its blocks hold more values than the registers of their class (the
count worked out by hand in the mark). A fixture without a mark at a setting must have no such
line there, so that an allocator that hands every block to the simple binder cannot pass; a
marked one must have at least one. That the marked ones still run correctly is the run table's
(their reg1 and sched1 variants). The closing note lists the count per fixture and setting.

Usage: fallback_check.py BUILD_DIR SOURCE_DIR
"""
import glob
import os
import re
import subprocess
import sys
import tempfile

SETTINGS = [('reg1', ['-Xreg=1']), ('sched1', ['-Xsched=1'])]
FALLBACK = re.compile(r'^<lra> BB:\d+ bound by the simple binder \(local spilling not built\)$', re.M)
MARK = re.compile(r'^# local spill \(([a-z0-9, ]+)\): (\d+) ', re.M)


def marked_settings(text):
    found = set()
    for m in MARK.finditer(text):
        found.update(s.strip() for s in m.group(1).split(','))
    return found


def main():
    build, source = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    mkir = os.path.join(build, 'tests', 'support', 'irwrite', 'mkir')
    vxcgen = os.path.join(build, 'bin', 'vxcgen')
    here = os.path.join(source, 'tests', 'regalloc')
    fixtures = sorted(glob.glob(os.path.join(here, 'fixtures', '*.ir')))
    fixtures += sorted(glob.glob(os.path.join(here, 'run', 'fixtures', '*', '*.ir')))
    faults, note = [], []
    with tempfile.TemporaryDirectory() as tmp:
        for path in fixtures:
            name = os.path.splitext(os.path.basename(path))[0]
            text = open(path, encoding='latin-1').read()
            marks = marked_settings(text)
            unknown = marks - {s for s, _ in SETTINGS}
            if unknown:
                faults.append('%s: mark names unknown settings %s' % (name, sorted(unknown)))
            ir = os.path.join(tmp, name + '.B')
            r = subprocess.run([mkir, path, '-o', ir], capture_output=True, text=True)
            if r.returncode != 0:
                faults.append('%s: mkir failed: %s' % (name, r.stderr.strip()))
                continue
            counts = []
            for setting, words in SETTINGS:
                r = subprocess.run([vxcgen, '-b', ir, '-s', os.path.join(tmp, name + '.s')] + words + ['-tt20,1'],
                                   capture_output=True, text=True, cwd=tmp)
                if r.returncode != 0:
                    faults.append('%s at %s: vxcgen exit %d: %s' % (name, setting, r.returncode, r.stderr.strip()))
                    continue
                n = len(FALLBACK.findall(r.stdout + r.stderr))
                counts.append('%s %d' % (setting, n))
                if setting in marks and n == 0:
                    faults.append('%s at %s: marked as needing a local spill, but every block was bound by the '
                                  'local allocator' % (name, setting))
                if setting not in marks and n != 0:
                    faults.append('%s at %s: %d block(s) bound by the simple binder, and no mark says a local '
                                  'spill is needed' % (name, setting, n))
            note.append('%-18s %s%s' % (name, ', '.join(counts), '  (marked)' if marks else ''))
    print('Blocks bound by the simple binder per fixture:')
    print('\n'.join(note))
    if faults:
        print('\nFAULTS:')
        print('\n'.join(faults))
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())

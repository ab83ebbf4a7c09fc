#!/usr/bin/env python3
"""DWARF 1 output of vxcgen (numbered switch 193) read back by dwarf1walk, for one fixture folder.

The folder's IR goes through mkir and vxcgen -tc193 (status 0, nothing on standard error), the
output through gas-compat and powerpc-linux-gnu-as, and is linked (with the folder's harness.c,
or with the types' start stub); dwarf1walk then reads the program's ".debug" and ".line" without
a complaint. The same IR built without the switch (the DWARF 2 writer) gives the same code: every
DWARF 1 row (line, address) but the unit's closing row is a row of the DWARF 2 line table (or
repeats the line of a neighbouring row, which that writer leaves out). The IR is also built with the debug mode 1 (debug on,
types and variables off): that output assembles, the walk reads it, and it has no
parameter or global variable (a block's locals are written whatever the mode); and with register
tracking (-Xg=1 -Xreg=1): that output too is quiet, assembles and reads. Outside Fortran every
formal parameter is passed by value (ST_flags bit 13), so no parameter is a reference.
With --tree FILE the printed tree and rows must equal the file (written by hand).
"""
import argparse
import os
import re
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, '..', '..', '..', '..')
sys.path.insert(0, os.path.join(ROOT, 'tests', 'debuginfo', 'e2e'))
import run_e2e as e2e  # noqa: E402

WALK = os.path.join(ROOT, 'tests', 'support', 'dwarf1walk')
GAS_COMPAT = os.path.join(ROOT, 'tests', 'support', 'gas-compat')


def build(build_dir, cwd, ir_text, stem, harness, options=()):
    """vxcgen -tc193, gas-compat, as, link: the program's name, or None after a failure."""
    with open(os.path.join(cwd, stem + '.ir'), 'w', encoding='latin-1') as f:
        f.write(ir_text)
    if not e2e.quiet([os.path.join(build_dir, 'tests/support/irwrite/mkir'), stem + '.ir', '-o', stem + '.B'], cwd,
                     'mkir ' + stem):
        return None
    status, out, err = e2e.run([os.path.join(build_dir, 'bin/vxcgen'), '-tc193'] + list(options) +
                               ['-s', stem + '.s', stem + '.B'], cwd)
    if status != 0 or out or err:
        e2e.fail('vxcgen -tc193 %s(%s): status %d\n%s%s' % (' '.join(options) + ' ' if options else '', stem, status,
                                                             out, err))
        return None
    status, text, err = e2e.run([GAS_COMPAT, os.path.join(cwd, stem + '.s')], cwd)
    if status != 0:
        e2e.fail('gas-compat (%s): %s' % (stem, err))
        return None
    open(os.path.join(cwd, stem + '-gas.s'), 'w', encoding='latin-1').write(text)
    if not e2e.quiet(['powerpc-linux-gnu-as', '-o', stem + '.o', stem + '-gas.s'], cwd, 'as ' + stem):
        return None
    return link(cwd, stem + '.o', stem, harness)


def link(cwd, obj, prog, harness):
    if harness:
        ok = e2e.quiet(['powerpc-linux-gnu-gcc', '-static', '-Wl,-z,noexecstack', '-o', prog, 'harness.o', obj], cwd,
                       'link ' + prog)
    else:
        ok = e2e.quiet(['powerpc-linux-gnu-ld', '-z', 'noexecstack', '-o', prog, 'start.o', obj], cwd, 'link ' + prog)
    return prog if ok else None


def walk(prog, cwd):
    status, out, err = e2e.run([WALK, prog], cwd)
    if status != 0 or err:
        e2e.fail('dwarf1walk %s: %s' % (prog, err))
        return None
    return out


def references(text, ir):
    """Formal parameters written as references: none outside Fortran, whose formals are the only
    ones passed by reference."""
    if re.search(r'^lang 1$', ir, re.M):
        return
    for line in text.split('\n'):
        if re.match(r'^ *formal_parameter .*mod_(fund|u_d)_type=<02 ', line):
            e2e.fail('a parameter passed by value written as a reference: ' + line.strip())


def tracking(build_dir, cwd, ir, harness):
    """Register tracking (-Xg=1 -Xreg=1): the same fixture, quiet and readable."""
    prog = build(build_dir, cwd, ir, 'tracking', harness, ['-Xg=1', '-Xreg=1'])
    if prog:
        text = walk(prog, cwd)
        if text is not None:
            references(text, ir)


def normalise(text, cwd):
    """The tree without what the link decides: the directory is $CWD, a code address is T plus its
    distance from the unit's low pc, a data address is D."""
    m = re.search(r'compile_unit .*low_pc=(0x[0-9a-f]+) high_pc=(0x[0-9a-f]+)', text)
    low, high = (int(m.group(1), 16), int(m.group(2), 16)) if m else (0, 0)

    def address(m):
        v = int(m.group(0), 16)
        return 'T+%#x' % (v - low) if low <= v <= high else 'D'
    return re.sub(r'0x1[0-9a-f]{7}\b', address, text.replace(cwd, '$CWD'))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--build', required=True)
    ap.add_argument('--tree')
    ap.add_argument('--tracking', choices=('also', 'no', 'only'), default='also',
                    help='the register-tracking build besides the others, not at all, or alone')
    ap.add_argument('folder')
    args = ap.parse_args()
    origin = os.path.abspath(args.folder)
    # e2e/cplus and types/cplus run side by side: the group is part of the name.
    name = os.path.basename(os.path.dirname(origin)) + '_' + os.path.basename(origin)
    # A test of the tracking build alone runs beside the fixture's other test: a folder of its own.
    cwd = os.path.join(os.path.abspath(args.build), 'tests', 'debuginfo', 'dwarf1', 'work',
                       name + ('-tracking' if args.tracking == 'only' else ''))
    shutil.rmtree(cwd, ignore_errors=True)
    os.makedirs(cwd)
    irs = sorted(f for f in os.listdir(origin) if f.endswith('.ir'))
    for f in os.listdir(origin):
        if f.endswith(('.c', '.h')):
            shutil.copy(os.path.join(origin, f), cwd)
    shutil.copy(os.path.join(ROOT, 'tests', 'debuginfo', 'types', 'start.S'), cwd)
    harness = os.path.exists(os.path.join(cwd, 'harness.c'))
    if harness:
        ok = e2e.quiet(['powerpc-linux-gnu-gcc', '-c', '-O1', '-o', 'harness.o', 'harness.c'], cwd, 'gcc harness.c')
    else:
        ok = e2e.quiet(['powerpc-linux-gnu-gcc', '-c', '-o', 'start.o', 'start.S'], cwd, 'gcc start.S')
    if not ok:
        return e2e.report(name)
    ir = e2e.expand(open(os.path.join(origin, irs[0]), encoding='latin-1').read())
    if args.tracking == 'only':
        tracking(args.build, cwd, ir, harness)
        return e2e.report(name)
    prog = build(args.build, cwd, ir, 'unit', harness)
    if not prog:
        return e2e.report(name)
    text = walk(prog, cwd)
    if text is None:
        return e2e.report(name)
    open(os.path.join(cwd, 'tree.txt'), 'w').write(text)
    references(text, ir)
    if args.tree:
        want = open(args.tree, encoding='latin-1').read()
        want = '\n'.join(l for l in want.split('\n') if not l.startswith('#'))
        shown = normalise(text, cwd)
        if want.strip() != shown.strip():
            e2e.fail('tree differs from %s:\n%s' % (args.tree, shown))
    # The DWARF 2 build of the same IR, for the line rows.
    if e2e.quiet([os.path.join(args.build, 'bin/vxcgen'), '-s', 'dwarf2.s', 'unit.B'], cwd, 'vxcgen') and \
            e2e.quiet([os.path.join(args.build, 'bin/vxcasm'), '-o', 'dwarf2.o', 'dwarf2.s'], cwd, 'vxcasm') and \
            link(cwd, 'dwarf2.o', 'dwarf2', harness):
        unit = re.search(r'^file "([^"]*)"', ir, re.M).group(1)
        theirs = [(l, a) for f, l, a in e2e.decoded_rows('dwarf2', cwd, unit) if l is not None]
        rows = [tuple(int(x, 0) for x in l.split()[1:]) for l in text.split('\n') if l.startswith('row ')]
        ours = [r for r in rows if r[0] != 0]
        # The DWARF 2 writer leaves out a row that repeats its neighbour's line; every other row is
        # one of its rows.
        for k, r in enumerate(ours):
            repeated = (k > 0 and ours[k - 1][0] == r[0]) or (k + 1 < len(ours) and ours[k + 1][0] == r[0])
            if r not in theirs and not repeated:
                e2e.fail('row line %d at %#x is not a row of the DWARF 2 build' % r)
        if not set(l for l, a in ours) <= set(l for l, a in theirs) or (theirs and not ours):
            e2e.fail('lines %s against the DWARF 2 build\'s %s' % (sorted(set(l for l, a in ours)),
                                                                 sorted(set(l for l, a in theirs))))
        if rows and rows[-1][0] != 0:
            e2e.fail('the unit\'s closing row is missing')
    if args.tracking == 'also':
        tracking(args.build, cwd, ir, harness)
    # Debug on, types and variables off: the unit is still closed.
    off = re.sub(r'^debug \d+', 'debug 1', ir, flags=re.M)
    off = re.sub(r'\bdebug=\d+', 'debug=1', off)
    off = re.sub(r'^control 48 1\n', '', off, flags=re.M)
    prog = build(args.build, cwd, off, 'typesoff', harness)
    if prog:
        text = walk(prog, cwd)
        if text is not None and re.search(r'(global_variable|formal_parameter) ', text):
            e2e.fail('variables written with types off:\n' + text)
    return e2e.report(name)


if __name__ == '__main__':
    sys.exit(main())

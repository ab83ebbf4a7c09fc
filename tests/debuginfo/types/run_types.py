#!/usr/bin/env python3
"""Type entries of vxcgen read back by gdb, against gcc's entries for the same declarations.

The folder NAME holds NAME.c (C declarations with a variable of each type), NAME.ir (what a front
end writes for the same declarations: the types, and each variable with its storage given by the
file's assembler strings) and NAME.expect. The fixture goes through mkir, vxcgen and vxcasm, the C
through powerpc-linux-gnu-gcc -g -gdwarf-2 -gstrict-dwarf -O0; each object is linked with the one
start stub (start.S) into a program, our object must pass llvm-dwarfdump --verify (but for the
compile unit's sibling, which the writer points one past the unit by design) with every other
DW_AT_sibling naming the entry after its own entry's children, and gdb-multiarch runs the same
commands on both programs, one batch session per program.

Expectation directives (one per line, "#" comments):
    vxcgen OPTION...       extra vxcgen options
    same COMMAND           gdb's output of COMMAND (ptype, whatis, print) is the same for both
                           programs, and an answer rather than an error
    mine COMMAND           gdb's output of COMMAND for our program is exactly the "> " lines that
                           follow (written by hand: where gcc's entries differ by design)
In the expectations and in the fixture, <<TEXT*N>> stands for N copies of TEXT.
"""
import argparse
import os
import re
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'e2e'))
import run_e2e as e2e  # noqa: E402  (the e2e driver's runners, gdb session and verifier)


# What gdb prints for a type or a value (ptype, ptype /o, whatis, print), rather than an error.
ANSWER = re.compile(r'(type = |\$\d+ = |/\* offset )')


class Expect:
    def __init__(self, path):
        self.vxcgen, self.same, self.mine = [], [], []
        last = None
        for number, raw in enumerate(open(path, encoding='latin-1'), 1):
            line = e2e.expand(raw.rstrip('\n'))
            if line.startswith('>'):
                if last is None:
                    raise SystemExit('%s:%d: "> " line without a mine directive' % (path, number))
                last[1].append(line[2:] if line.startswith('> ') else line[1:])
                continue
            last = None
            if not line.strip() or line.lstrip().startswith('#'):
                continue
            key, _, rest = line.partition(' ')
            rest = rest.strip()
            if key == 'vxcgen':
                self.vxcgen += rest.split()
            elif key == 'same' and rest:
                self.same.append(rest)
            elif key == 'mine' and rest:
                last = (rest, [])
                self.mine.append(last)
            else:
                raise SystemExit('%s:%d: unknown or malformed directive: %s' % (path, number, line))
        for command, lines in self.mine:
            if not lines:
                raise SystemExit('%s: mine %s: no "> " lines' % (path, command))


def check_siblings(obj, cwd):
    """Every DW_AT_sibling below the unit names the entry that follows the subtree of its own entry
    (gdb skips children by it, so a wrong one hides or garbles what follows)."""
    status, out, err = e2e.run(['powerpc-linux-gnu-readelf', '--debug-dump=info', obj], cwd)
    entries = []  # [depth, offset, tag, sibling]
    for line in out.split('\n'):
        m = re.match(r'\s*<(\d+)><([0-9a-f]+)>: Abbrev Number: \d+(?: \((\w+)\))?', line)
        if m:
            entries.append([int(m.group(1)), int(m.group(2), 16), m.group(3), None])
            continue
        m = re.match(r'\s*<[0-9a-f]+>\s+DW_AT_sibling\s*:\s*<(0x[0-9a-f]+)>', line)
        if m and entries:
            entries[-1][3] = int(m.group(1), 16)
    for k, (depth, offset, tag, sibling) in enumerate(entries):
        if sibling is None or depth == 0:
            continue
        j = k + 1
        while j < len(entries) and entries[j][0] > depth:
            j += 1
        want = entries[j][1] if j < len(entries) else None
        if sibling != want:
            e2e.fail('%s at <%#x>: DW_AT_sibling <%#x>, but the next entry at its level is at <%s>'
                     % (tag, offset, sibling, want and hex(want)))


def link(objects, program, cwd):
    return e2e.quiet(['powerpc-linux-gnu-ld', '-z', 'noexecstack', '-o', program, 'start.o'] + objects, cwd,
                     'link ' + program)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--build', required=True)
    ap.add_argument('fixture')
    a = ap.parse_args()
    src = os.path.abspath(a.fixture)
    name = os.path.basename(src)
    e = Expect(os.path.join(src, name + '.expect'))
    build = os.path.abspath(a.build)
    cwd = os.path.join(build, 'tests', 'debuginfo', 'types', name)
    shutil.rmtree(cwd, ignore_errors=True)
    os.makedirs(cwd)
    shutil.copy(os.path.join(src, name + '.c'), cwd)
    shutil.copy(os.path.join(HERE, 'start.S'), cwd)
    with open(os.path.join(cwd, 'unit.ir'), 'w', encoding='latin-1') as f:
        f.write(e2e.expand(open(os.path.join(src, name + '.ir'), encoding='latin-1').read()))
    steps = [([os.path.join(build, 'tests/support/irwrite/mkir'), 'unit.ir', '-o', 'unit.B'], 'mkir'),
             ([os.path.join(build, 'bin/vxcgen')] + e.vxcgen + ['-s', 'unit.s', 'unit.B'], 'vxcgen'),
             ([os.path.join(build, 'bin/vxcasm'), '-o', 'vx.o', 'unit.s'], 'vxcasm'),
             (['powerpc-linux-gnu-gcc', '-c', '-g', '-gdwarf-2', '-gstrict-dwarf', '-O0', '-o', 'twin.o',
              name + '.c'], 'gcc ' + name + '.c'),
             (['powerpc-linux-gnu-gcc', '-c', '-o', 'start.o', 'start.S'], 'gcc start.S')]
    for argv, what in steps:
        if not e2e.quiet(argv, cwd, what):
            return e2e.report(name)
    e2e.check_verify('vx.o', cwd)
    check_siblings('vx.o', cwd)
    if not (link(['vx.o'], 'vx', cwd) and link(['twin.o'], 'twin', cwd)):
        return e2e.report(name)
    commands = e.same + [c for c, lines in e.mine]
    ours, text = e2e.gdb_session('vx', commands, cwd)
    theirs, ttext = e2e.gdb_session('twin', commands, cwd)
    for k, c in enumerate(e.same):
        # An error message for both (a misspelt name) would compare equal: gcc's program must answer.
        if ours[k] is None or ours[k] != theirs[k] or not ANSWER.match(theirs[k] or ''):
            e2e.fail('gdb %s:\n%s\nfor gcc\'s program:\n%s' % (c, ours[k], theirs[k]))
    for k, (c, lines) in enumerate(e.mine, len(e.same)):
        if ours[k] != '\n'.join(lines):
            e2e.fail('gdb %s:\n%s\nexpected:\n%s' % (c, ours[k], '\n'.join(lines)))
    return e2e.report(name)


if __name__ == '__main__':
    sys.exit(main())

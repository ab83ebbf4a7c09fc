#!/usr/bin/env python3
"""AIX stabx output of vxcgen (numbered switch 192) for one fixture: the text, and gdb's reading
of its type strings.

The folder NAME holds NAME.ir, the C source it stands for and NAME.stabx (directives below). The
IR goes through mkir and vxcgen -tc192 (status 0, nothing on standard error); since no assembler
here reads ".stabx", the entries are rewrapped as stabs (tests/support/stabx2stabs), assembled by
powerpc-linux-gnu-as and linked on their own; the same IR through vxcgen without the switch and
vxcasm, linked with the types' start stub, is the DWARF 2 build that gdb-multiarch compares with.

Directives (one per line, "#" comments):
    vxcgen OPTION...       extra vxcgen options, both builds
    text LINE              the output holds this line (\\t for a tab)
    same COMMAND           gdb prints the same for both programs, and an answer
"""
import argparse
import os
import re
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'e2e'))
import run_e2e as e2e  # noqa: E402

ANSWER = re.compile(r'(type = |\$\d+ = )')


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--build', required=True)
    ap.add_argument('fixture')
    a = ap.parse_args()
    src = os.path.abspath(a.fixture)
    name = os.path.basename(src)
    options, texts, same = [], [], []
    for raw in open(os.path.join(src, name + '.stabx'), encoding='latin-1'):
        line = raw.rstrip('\n')
        if not line.strip() or line.lstrip().startswith('#'):
            continue
        key, _, rest = line.partition(' ')
        if key == 'vxcgen':
            options += rest.split()
        elif key == 'text':
            texts.append(rest.replace('\\t', '\t'))
        elif key == 'same':
            same.append(rest.strip())
        else:
            raise SystemExit('%s.stabx: unknown directive: %s' % (name, line))
    build = os.path.abspath(a.build)
    cwd = os.path.join(build, 'tests', 'debuginfo', 'stabx', 'work', name)
    shutil.rmtree(cwd, ignore_errors=True)
    os.makedirs(cwd)
    shutil.copy(os.path.join(src, name + '.ir'), os.path.join(cwd, 'unit.ir'))
    shutil.copy(os.path.join(HERE, '..', '..', 'types', 'start.S'), cwd)
    source = [f for f in os.listdir(src) if f.endswith('.c')][0]
    vxcgen = os.path.join(build, 'bin/vxcgen')
    rewrap = os.path.join(HERE, '..', '..', '..', 'support', 'stabx2stabs')
    if not (e2e.quiet([os.path.join(build, 'tests/support/irwrite/mkir'), 'unit.ir', '-o', 'unit.B'], cwd, 'mkir')
            and e2e.quiet([vxcgen, '-tc192'] + options + ['-s', 'aix.s', 'unit.B'], cwd, 'vxcgen -tc192')
            and e2e.quiet([vxcgen] + options + ['-s', 'dwarf2.s', 'unit.B'], cwd, 'vxcgen')
            and e2e.quiet([os.path.join(build, 'bin/vxcasm'), '-o', 'dwarf2.o', 'dwarf2.s'], cwd, 'vxcasm')
            and e2e.quiet(['powerpc-linux-gnu-gcc', '-c', '-o', 'start.o', 'start.S'], cwd, 'gcc start.S')
            and e2e.quiet(['powerpc-linux-gnu-ld', '-z', 'noexecstack', '-o', 'dwarf2', 'start.o', 'dwarf2.o'], cwd,
                          'link dwarf2')):
        return e2e.report(name)
    text = open(os.path.join(cwd, 'aix.s'), encoding='latin-1').read()
    lines = text.split('\n')
    for t in texts:
        if t not in lines:
            e2e.fail('no line %r in the output:\n%s' % (t, text))
    status, out, err = e2e.run([rewrap, '--source', source, 'aix.s'], cwd)
    if status != 0:
        e2e.fail('stabx2stabs: ' + err)
        return e2e.report(name)
    open(os.path.join(cwd, 'rewrapped.s'), 'w', encoding='latin-1').write(out)
    if not (e2e.quiet(['powerpc-linux-gnu-as', '-o', 'rewrapped.o', 'rewrapped.s'], cwd, 'powerpc-linux-gnu-as')
            and e2e.quiet(['powerpc-linux-gnu-ld', '-z', 'noexecstack', '-o', 'rewrapped', 'rewrapped.o'], cwd,
                          'link rewrapped')):
        return e2e.report(name)
    if same:
        ours, t1 = e2e.gdb_session('rewrapped', same, cwd)
        theirs, t2 = e2e.gdb_session('dwarf2', same, cwd)
        for k, c in enumerate(same):
            if ours[k] is None or ours[k] != theirs[k] or not ANSWER.match(theirs[k] or ''):
                e2e.fail('gdb %s:\n%s\nfor the DWARF 2 program:\n%s' % (c, ours[k], theirs[k]))
    return e2e.report(name)


if __name__ == '__main__':
    sys.exit(main())

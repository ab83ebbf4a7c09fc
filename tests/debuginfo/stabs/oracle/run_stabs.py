#!/usr/bin/env python3
"""Stabs output of vxcgen (numbered switch 191) read back by outside tools, for one fixture.

A fixture is a folder NAME with NAME.stabs (the directives below); the IR, the C source and the
harness are its own or, with "reuse", those of a debug fixture folder. The IR goes through mkir and
vxcgen -tc191 (status 0), the output through gas-compat and powerpc-linux-gnu-as; the same IR
through vxcgen without the switch and vxcasm gives the DWARF 2 build, whose code is the same.
Then, as the directives ask: the .stab section as powerpc-linux-gnu-objdump -G lists it; with a
harness both programs are linked and run, and at the address of every N_SLINE entry addr2line -f
on the stabs program names the routine and the line it names on the DWARF 2 program; gdb-multiarch
runs the same commands on both programs; under qemu-ppc both stop at a line and print values.
Without a harness each object is linked with the types' start stub.

Directives (one per line, "#" comments):
    reuse FOLDER           IR, sources and harness of that folder (relative to this file's folder)
    vxcgen OPTION...       extra vxcgen options, both builds
    quiet                  vxcgen -tc191 writes nothing on standard error
    stab TYPE DESC VALUE [STRING]   the next entry of objdump -G (all of them, in order, once any
                           is given); VALUE is hexadecimal, "*" any; $CWD in STRING is the
                           folder the compiler ran in
    lines [nonames] [except ROUTINE...]   the addr2line check at every N_SLINE address, the
                           routines' names left out with nonames (the DWARF 2 build names an
                           inlined routine where its code stands), some routines left out
    same COMMAND           gdb prints the same for both programs (the symbol names of addresses
                           left out), and an answer
    mine COMMAND           gdb's output for the stabs program is the "> " lines that follow
    scope ROUTINE NAME...  "info scope ROUTINE" on the stabs program lists these names in order
    stop LINE VAR...       under qemu-ppc, tbreak FILE:LINE and continue, then print each VAR:
                           both programs stop at LINE and print the same values
"""
import argparse
import os
import re
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'e2e'))
import run_e2e as e2e  # noqa: E402  (runners, gdb sessions, qemu sessions)

ANSWER = re.compile(r'(type = |\$\d+ = |/\* offset |Breakpoint \d+ at 0x|Line \d+ of )')


def plain(text):
    """gdb's text without the symbol names of addresses: the "L$L" n labels are local symbols of
    the stabs object, so gdb names addresses after them ("<L$L3>" where "<f+12>" is meant)."""
    return re.sub(r' <[^>]*>', '', text or '')


class Expect:
    def __init__(self, path):
        self.reuse, self.vxcgen, self.quiet, self.stabs, self.lines = None, [], False, [], False
        self.line_names, self.line_skip = True, []
        self.same, self.mine, self.scopes, self.stops = [], [], [], []
        last = None
        for number, raw in enumerate(open(path, encoding='latin-1'), 1):
            line = raw.rstrip('\n')
            if line.startswith('>'):
                if last is None:
                    raise SystemExit('%s:%d: "> " line without mine' % (path, number))
                last[1].append(line[2:] if line.startswith('> ') else line[1:])
                continue
            last = None
            if not line.strip() or line.lstrip().startswith('#'):
                continue
            key, _, rest = line.partition(' ')
            rest = rest.strip()
            if key == 'reuse':
                self.reuse = rest
            elif key == 'vxcgen':
                self.vxcgen += rest.split()
            elif key == 'quiet':
                self.quiet = True
            elif key == 'stab':
                parts = rest.split(None, 3)
                self.stabs.append((parts[0], parts[1], parts[2], parts[3] if len(parts) > 3 else ''))
            elif key == 'lines':
                self.lines = True
                words = rest.split()
                self.line_names = 'nonames' not in words
                self.line_skip = words[words.index('except') + 1:] if 'except' in words else []
            elif key == 'same':
                self.same.append(rest)
            elif key == 'mine':
                last = (rest, [])
                self.mine.append(last)
            elif key == 'scope':
                words = rest.split()
                self.scopes.append((words[0], words[1:]))
            elif key == 'stop':
                words = rest.split()
                self.stops.append((int(words[0]), words[1:]))
            else:
                raise SystemExit('%s:%d: unknown directive: %s' % (path, number, line))


def stab_entries(obj, cwd):
    """(type, desc, value, string) of every entry of the .stab section, the header left out."""
    status, out, err = e2e.run(['powerpc-linux-gnu-objdump', '-G', obj], cwd)
    got = []
    for line in out.split('\n'):
        m = re.match(r'^(\d+)\s+(\S+)\s+\d+\s+(\d+)\s+([0-9a-f]{8})\s+\d+\s*(.*?)\s*$', line)
        if m:
            got.append((m.group(2), m.group(3), m.group(4), m.group(5)))
    return got


def check_stabs(e, obj, cwd):
    got = stab_entries(obj, cwd)
    want = [(t, d, v, text.replace('$CWD', cwd)) for t, d, v, text in e.stabs]
    ok = len(got) == len(want)
    for g, w in zip(got, want):
        if g[0] != w[0] or g[1] != w[1] or (w[2] != '*' and int(g[2], 16) != int(w[2], 16)) or g[3] != w[3]:
            ok = False
    if not ok:
        e2e.fail('objdump -G lists:\n%s\nexpected:\n%s' % ('\n'.join(' '.join(g) for g in got),
                                                          '\n'.join(' '.join(w) for w in want)))


def symbol_addresses(prog, cwd):
    status, out, err = e2e.run(['powerpc-linux-gnu-nm', prog], cwd)
    return {m.group(2): int(m.group(1), 16) for m in re.finditer(r'^([0-9a-f]+) [TtDdBb] (\S+)$', out, re.M)}


def check_lines(obj, prog, twin, cwd, names=True, skip=()):
    """At each N_SLINE address (the routine's address plus the entry's value), addr2line -f on
    both programs names the same routine and line, and the stabs line is the entry's."""
    syms = symbol_addresses(prog, cwd)
    routine, addresses = None, []
    for kind, desc, value, string in stab_entries(obj, cwd):
        if kind == 'FUN':
            routine = string.split(':')[0]
        elif kind == 'SLINE' and routine in syms and routine not in skip:
            address = syms[routine] + int(value, 16)
            # Of two entries at one address (no code between them) the later one holds.
            if addresses and addresses[-1][0] == address:
                addresses.pop()
            addresses.append((address, int(desc)))
    if not addresses:
        e2e.fail('no N_SLINE entry')
        return
    for who, program in (('stabs', prog), ('dwarf2', twin)):
        status, out, err = e2e.run(['powerpc-linux-gnu-addr2line', '-f', '-e', program] +
                                   ['0x%x' % a for a, l in addresses], cwd)
        rows = out.strip('\n').split('\n')
        pairs = [(rows[2 * k], rows[2 * k + 1].rsplit(':', 1)[-1].split(' ')[0]) for k in range(len(addresses))]
        if who == 'stabs':
            mine = pairs
            for (a, line), (f, l) in zip(addresses, pairs):
                if l != str(line):
                    e2e.fail('addr2line %#x on the stabs program: %s:%s, the entry says line %d' % (a, f, l, line))
        elif pairs != mine and (names or [l for f, l in pairs] != [l for f, l in mine]):
            e2e.fail('addr2line at the N_SLINE addresses:\nstabs  %s\ndwarf2 %s' % (mine, pairs))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--build', required=True)
    ap.add_argument('fixture')
    a = ap.parse_args()
    src = os.path.abspath(a.fixture)
    name = os.path.basename(src)
    e = Expect(os.path.join(src, name + '.stabs'))
    build = os.path.abspath(a.build)
    cwd = os.path.join(build, 'tests', 'debuginfo', 'stabs', 'work', name)
    shutil.rmtree(cwd, ignore_errors=True)
    os.makedirs(cwd)
    origin = os.path.normpath(os.path.join(HERE, e.reuse)) if e.reuse else src
    irs = [f for f in os.listdir(origin) if f.endswith('.ir')]
    for f in os.listdir(origin):
        if not f.endswith(('.ir', '.expect', '.stabs', '.py')) and os.path.isfile(os.path.join(origin, f)):
            shutil.copy(os.path.join(origin, f), cwd)
    shutil.copy(os.path.join(HERE, '..', '..', 'types', 'start.S'), cwd)
    with open(os.path.join(cwd, 'unit.ir'), 'w', encoding='latin-1') as f:
        f.write(e2e.expand(open(os.path.join(origin, irs[0]), encoding='latin-1').read()))
    vxcgen = os.path.join(build, 'bin/vxcgen')
    gas_compat = os.path.join(HERE, '..', '..', '..', 'support', 'gas-compat')
    if not (e2e.quiet([os.path.join(build, 'tests/support/irwrite/mkir'), 'unit.ir', '-o', 'unit.B'], cwd, 'mkir')
            and e2e.quiet([vxcgen] + e.vxcgen + ['-s', 'dwarf2.s', 'unit.B'], cwd, 'vxcgen')
            and e2e.quiet([os.path.join(build, 'bin/vxcasm'), '-o', 'dwarf2.o', 'dwarf2.s'], cwd, 'vxcasm')):
        return e2e.report(name)
    status, out, err = e2e.run([vxcgen, '-tc191'] + e.vxcgen + ['-s', 'stabs.s', 'unit.B'], cwd)
    if status != 0 or out or (e.quiet and err):
        e2e.fail('vxcgen -tc191: status %d\n%s%s' % (status, out, err))
        return e2e.report(name)
    status, text, err = e2e.run([gas_compat, os.path.join(cwd, 'stabs.s')], cwd)
    if status != 0:
        e2e.fail('gas-compat: ' + err)
        return e2e.report(name)
    open(os.path.join(cwd, 'stabs-gas.s'), 'w', encoding='latin-1').write(text)
    if not e2e.quiet(['powerpc-linux-gnu-as', '-o', 'stabs.o', 'stabs-gas.s'], cwd, 'powerpc-linux-gnu-as'):
        return e2e.report(name)
    if e.stabs:
        check_stabs(e, 'stabs.o', cwd)
    harness = os.path.exists(os.path.join(cwd, 'harness.c'))
    if harness:
        link = ['powerpc-linux-gnu-gcc', '-static', '-Wl,-z,noexecstack', '-o']
        if not (e2e.quiet(['powerpc-linux-gnu-gcc', '-c', '-O1', '-o', 'harness.o', 'harness.c'], cwd, 'gcc harness.c')
                and e2e.quiet(link + ['stabs', 'harness.o', 'stabs.o'], cwd, 'link stabs')
                and e2e.quiet(link + ['dwarf2', 'harness.o', 'dwarf2.o'], cwd, 'link dwarf2')
                and e2e.quiet(['qemu-ppc', './stabs'], cwd, 'qemu-ppc ./stabs', 30)):
            return e2e.report(name)
    else:
        if not (e2e.quiet(['powerpc-linux-gnu-gcc', '-c', '-o', 'start.o', 'start.S'], cwd, 'gcc start.S')
                and e2e.quiet(['powerpc-linux-gnu-ld', '-z', 'noexecstack', '-o', 'stabs', 'start.o', 'stabs.o'], cwd,
                              'link stabs')
                and e2e.quiet(['powerpc-linux-gnu-ld', '-z', 'noexecstack', '-o', 'dwarf2', 'start.o', 'dwarf2.o'], cwd,
                              'link dwarf2')):
            return e2e.report(name)
    if e.lines:
        check_lines('stabs.o', 'stabs', 'dwarf2', cwd, e.line_names, e.line_skip)
    commands = e.same + [c for c, lines in e.mine] + ['info scope ' + r for r, n in e.scopes]
    if commands:
        ours, text = e2e.gdb_session('stabs', commands, cwd)
        theirs, ttext = e2e.gdb_session('dwarf2', commands, cwd)
        for k, c in enumerate(e.same):
            if ours[k] is None or plain(ours[k]) != plain(theirs[k]) or not ANSWER.match(theirs[k] or ''):
                e2e.fail('gdb %s:\n%s\nfor the DWARF 2 program:\n%s' % (c, ours[k], theirs[k]))
        k = len(e.same)
        for c, lines in e.mine:
            if ours[k] != '\n'.join(lines):
                e2e.fail('gdb %s:\n%s\nexpected:\n%s' % (c, ours[k], '\n'.join(lines)))
            k += 1
        for routine, want in e.scopes:
            listed = re.findall(r'^Symbol (\S+) is', ours[k] or '', re.M)
            if listed != want:
                e2e.fail('gdb info scope %s lists %s, expected %s:\n%s' % (routine, listed, want, ours[k]))
            k += 1
    if e.stops and harness:
        source = [f for f in os.listdir(cwd) if f.endswith('.c') and f != 'harness.c'][0]
        commands = []
        for line, names in e.stops:
            commands += ['tbreak %s:%d' % (source, line), 'continue'] + ['print ' + n for n in names]
        ours, text = e2e.qemu_session('stabs', commands, cwd)
        theirs, ttext = e2e.qemu_session('dwarf2', commands, cwd)
        k = 0
        for line, names in e.stops:
            k += 1
            for who, out in (('stabs', ours[k]), ('dwarf2', theirs[k])):
                m = re.search(r' at \S+:(\d+)\n', (out or '') + '\n')
                if not m or int(m.group(1)) != line:
                    e2e.fail('%s program: the stop at line %d gave\n%s' % (who, line, out))
            k += 1
            for n in names:
                if ours[k] != theirs[k] or not (ours[k] or '').startswith('$'):
                    e2e.fail('print %s at line %d: %s, the DWARF 2 program %s' % (n, line, ours[k], theirs[k]))
                k += 1
    return e2e.report(name)


if __name__ == '__main__':
    sys.exit(main())

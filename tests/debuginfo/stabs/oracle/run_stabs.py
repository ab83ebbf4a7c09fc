#!/usr/bin/env python3
"""Stabs output of vxcgen (numbered switch 191) read back by outside tools, for one fixture.

A fixture is a folder NAME with NAME.stabs (the directives below); the IR, the C source and the
harness are its own or, with "reuse", those of a debug fixture folder. The IR goes through mkir and
vxcgen -tc191 (status 0, nothing on standard error), the output through gas-compat and
powerpc-linux-gnu-as; the same IR through vxcgen without the switch and vxcasm gives the DWARF 2
build, whose code is the same. Then, as the directives ask: the .stab section as
powerpc-linux-gnu-objdump -G lists it; with a harness both programs are linked and run, and at
the address of every N_SLINE entry addr2line -f on the stabs program names the routine and the
line it names on the DWARF 2 program; gdb-multiarch runs the same commands on both programs;
under qemu-ppc both stop at a line and print values. Without a harness each object is linked
with the types' start stub.

With --aix the AIX stabx writer (vxcgen -tc192, nothing on standard error) takes the stabs
writer's place: its output is rewrapped as stabs with its code (tests/support/stabx2stabs
--whole) and checked the same way, but for the "stab" and "mine" directives, which hold what the
stabs writer writes ("aixmine" holds what it writes).

Directives (one per line, "#" comments):
    reuse FOLDER           IR, sources and harness of that folder (relative to this file's folder)
    vxcgen OPTION...       extra vxcgen options, both builds
    tracking OPTION...     a second pair of builds with these options more (--builds picks one
                           pair, so that the two can run as separate tests): nothing on standard
                           error, and the lines, "same", "scope" and "scopes" checks again (the
                           types of "every" do not depend on the code)
    stab TYPE DESC VALUE [STRING]   the next entry of objdump -G (all of them, in order, once any
                           is given); VALUE is hexadecimal, "*" any; $CWD in STRING is the
                           folder the compiler ran in
    lines [nonames] [except ROUTINE...]   the addr2line check at every N_SLINE address, the
                           routines' names left out with nonames (the DWARF 2 build names an
                           inlined routine where its code stands), some routines left out
    same COMMAND           gdb prints the same for both programs (the symbol names of addresses
                           left out), and an answer
    mine COMMAND           gdb's output for the stabs program is the "> " lines that follow (in
                           place of "every"'s "same" for that command); aixmine the same for the
                           AIX stabx program
    scope ROUTINE NAME...  "info scope ROUTINE" on the stabs program lists these names in order
    scopes ROUTINE...      "info scope ROUTINE" lists the same symbols with the same lengths, in
                           the same order, for both programs (source labels left out)
    every [except COMMAND...]   "same" for ptype and whatis of every variable and every named type
                           that the DWARF 2 object describes at file level (llvm-dwarfdump), and
                           "scopes" for every routine, but for the commands named after except
                           (written as "ptype NAME", joined by ",")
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

REWRAP = os.path.join(HERE, '..', '..', '..', 'support', 'stabx2stabs')
GAS_COMPAT = os.path.join(HERE, '..', '..', '..', 'support', 'gas-compat')
ANSWER = re.compile(r'(type = |\$\d+ = |/\* offset |Breakpoint \d+ at 0x|Line \d+ of )')


def plain(text):
    """gdb's text without the symbol names of addresses: the "L$L" n labels are local symbols of
    the stabs object, so gdb names addresses after them ("<L$L3>" where "<f+12>" is meant)."""
    return re.sub(r' <[^>]*>', '', text or '')


class Expect:
    def __init__(self, path):
        self.reuse, self.vxcgen, self.tracking, self.stabs, self.lines = None, [], None, [], False
        self.line_names, self.line_skip = True, []
        self.same, self.mine, self.scopes, self.compared_scopes, self.stops = [], [], [], [], []
        self.every, self.every_except, self.aixmine = False, [], []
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
            elif key == 'tracking':
                self.tracking = rest.split()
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
            elif key in ('mine', 'aixmine'):
                last = (rest, [])
                (self.mine if key == 'mine' else self.aixmine).append(last)
            elif key == 'scope':
                words = rest.split()
                self.scopes.append((words[0], words[1:]))
            elif key == 'scopes':
                self.compared_scopes += rest.split()
            elif key == 'every':
                self.every = True
                if rest.startswith('except '):
                    self.every_except += [c.strip() for c in rest[len('except '):].split(',')]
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
    """Every N_FUN entry names a routine of the program; at each N_SLINE address (the routine's
    address plus the entry's value), addr2line -f on both programs names the same routine and
    line, and the stabs line is the entry's."""
    syms = symbol_addresses(prog, cwd)
    routine, addresses = None, []
    for kind, desc, value, string in stab_entries(obj, cwd):
        if kind == 'FUN':
            routine = string.split(':')[0]
            if routine not in syms:
                e2e.fail('the N_FUN entry "%s" names no routine of the program' % string)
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


TYPE_WORDS = {'DW_TAG_structure_type': 'struct ', 'DW_TAG_union_type': 'union ', 'DW_TAG_enumeration_type': 'enum ',
              'DW_TAG_class_type': '', 'DW_TAG_typedef': '', 'DW_TAG_base_type': ''}


def file_level(obj, cwd):
    """The named entries of the compile unit's own level: (tag, name, has code) in order."""
    status, out, err = e2e.run(['llvm-dwarfdump', '--debug-info', obj], cwd)
    entries, depth = [], None
    for line in out.split('\n'):
        m = re.match(r'^0x[0-9a-f]+:( +)(DW_TAG_\w+|NULL)', line)
        if m:
            depth = (len(m.group(1)) - 1) // 2
            if depth == 1 and m.group(2) != 'NULL':
                entries.append([m.group(2), None, False])
            continue
        if depth != 1 or not entries:
            continue
        m = re.match(r'^ +DW_AT_name\t\("(.*)"\)$', line)
        if m and entries[-1][1] is None:
            entries[-1][1] = m.group(1)
        if re.match(r'^ +DW_AT_low_pc\t', line):
            entries[-1][2] = True
    return [tuple(e) for e in entries if e[1]]


def every_command(e, theirs, cwd):
    """The commands of "every": ptype and whatis of each variable and named type (but names that
    gdb's expressions cannot spell, as the Fortran "integer*4"), and the routines with code,
    whose scopes are compared."""
    same, routines = [], []
    for tag, name, code in file_level(theirs + '.o', cwd):
        if tag == 'DW_TAG_variable':
            same += ['ptype ' + name, 'whatis ' + name]
        elif tag in TYPE_WORDS and not re.search(r'[^\w <>,:]', name):
            same += ['ptype ' + TYPE_WORDS[tag] + name, 'whatis ' + TYPE_WORDS[tag] + name]
        elif tag == 'DW_TAG_subprogram' and code:
            routines.append(name)
    return [c for c in same if c not in e.every_except], [r for r in routines if 'info scope ' + r not in e.every_except]


def scope_symbols(text):
    """The (name, length) pairs that gdb's info scope lists, its source labels left out: stabs
    has no entry for a label."""
    pairs = []
    for chunk in re.split(r'\n(?=Symbol )', text or ''):
        m = re.match(r'Symbol (\S+) is ', chunk)
        if not m or re.match(r'Symbol \S+ is a label ', chunk):
            continue
        length = re.findall(r', length (\d+)\.', chunk)
        pairs.append((m.group(1), length[-1] if length else None))
    return pairs


def build(e, a, cwd, build_dir, options, stem):
    """vxcgen without the switch and vxcasm (the DWARF 2 object), then the writer under test and
    GNU as (its object): the two objects' names, or None after a failure."""
    vxcgen = os.path.join(build_dir, 'bin/vxcgen')
    theirs, ours = stem + 'dwarf2', stem + ('aix' if a.aix else 'stabs')
    if not (e2e.quiet([vxcgen] + options + ['-s', theirs + '.s', 'unit.B'], cwd, 'vxcgen')
            and e2e.quiet([os.path.join(build_dir, 'bin/vxcasm'), '-o', theirs + '.o', theirs + '.s'], cwd, 'vxcasm')):
        return None
    switch = '-tc192' if a.aix else '-tc191'
    status, out, err = e2e.run([vxcgen, switch] + options + ['-s', ours + '.s', 'unit.B'], cwd)
    if status != 0 or out or err:
        e2e.fail('vxcgen %s %s: status %d\n%s%s' % (switch, ' '.join(options), status, out, err))
        return None
    source = ours + '.s'
    if a.aix:
        status, text, err = e2e.run([REWRAP, '--whole', ours + '.s'], cwd)
        if status != 0:
            e2e.fail('stabx2stabs: ' + err)
            return None
        source = ours + '-stabs.s'
        open(os.path.join(cwd, source), 'w', encoding='latin-1').write(text)
    status, text, err = e2e.run([GAS_COMPAT, os.path.join(cwd, source)], cwd)
    if status != 0:
        e2e.fail('gas-compat: ' + err)
        return None
    open(os.path.join(cwd, ours + '-gas.s'), 'w', encoding='latin-1').write(text)
    if not e2e.quiet(['powerpc-linux-gnu-as', '-o', ours + '.o', ours + '-gas.s'], cwd, 'powerpc-linux-gnu-as'):
        return None
    return ours, theirs


def link(cwd, harness, prog, obj):
    if harness:
        return e2e.quiet(['powerpc-linux-gnu-gcc', '-static', '-Wl,-z,noexecstack', '-o', prog, 'harness.o', obj],
                         cwd, 'link ' + prog)
    return e2e.quiet(['powerpc-linux-gnu-ld', '-z', 'noexecstack', '-o', prog, 'start.o', obj], cwd, 'link ' + prog)


def check_gdb(e, a, ours, theirs, cwd, types=True):
    """The same, mine, scope and scopes commands, one session per program; without types the
    type answers of "every" and the pinned ones are left out (they do not depend on the code)."""
    mine = (e.aixmine if a.aix else e.mine) if types else []
    same, compared = list(e.same), list(e.compared_scopes)
    if e.every:
        more, routines = every_command(e, theirs, cwd)
        pinned = [c for c, lines in mine]
        if types:
            same += [c for c in more if c not in same and c not in pinned]
        compared += [r for r in routines if r not in compared]
    commands = same + [c for c, lines in mine] + ['info scope ' + r for r, n in e.scopes] + \
        ['info scope ' + r for r in compared]
    if not commands:
        return
    got, text = e2e.gdb_session(ours, commands, cwd)
    want, ttext = e2e.gdb_session(theirs, commands, cwd)
    for k, c in enumerate(same):
        if got[k] is None or plain(got[k]) != plain(want[k]) or not ANSWER.match(want[k] or ''):
            e2e.fail('gdb %s (%s):\n%s\nfor the DWARF 2 program:\n%s' % (c, ours, got[k], want[k]))
    k = len(same)
    for c, lines in mine:
        if got[k] != '\n'.join(lines):
            e2e.fail('gdb %s:\n%s\nexpected:\n%s' % (c, got[k], '\n'.join(lines)))
        k += 1
    for routine, names in e.scopes:
        listed = re.findall(r'^Symbol (\S+) is', got[k] or '', re.M)
        if listed != names:
            e2e.fail('gdb info scope %s lists %s, expected %s:\n%s' % (routine, listed, names, got[k]))
        k += 1
    for routine in compared:
        answered = (got[k] or '').startswith('Scope for ') and (want[k] or '').startswith('Scope for ')
        if not answered or scope_symbols(got[k]) != scope_symbols(want[k]):
            e2e.fail('gdb info scope %s (%s):\n%s\nfor the DWARF 2 program:\n%s' % (routine, ours, got[k], want[k]))
        k += 1


def check_stops(e, ours, theirs, cwd):
    source = [f for f in os.listdir(cwd) if f.endswith('.c') and f != 'harness.c'][0]
    commands = []
    for line, names in e.stops:
        commands += ['tbreak %s:%d' % (source, line), 'continue'] + ['print ' + n for n in names]
    got, text = e2e.qemu_session(ours, commands, cwd)
    want, ttext = e2e.qemu_session(theirs, commands, cwd)
    k = 0
    for line, names in e.stops:
        k += 1
        for who, out in ((ours, got[k]), ('dwarf2', want[k])):
            m = re.search(r' at \S+:(\d+)\n', (out or '') + '\n')
            if not m or int(m.group(1)) != line:
                e2e.fail('%s program: the stop at line %d gave\n%s' % (who, line, out))
        k += 1
        for n in names:
            if got[k] != want[k] or not (got[k] or '').startswith('$'):
                e2e.fail('print %s at line %d: %s, the DWARF 2 program %s' % (n, line, got[k], want[k]))
            k += 1


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--build', required=True)
    ap.add_argument('--aix', action='store_true')
    ap.add_argument('--builds', choices=('both', 'plain', 'tracking'), default='both',
                    help='with a "tracking" directive: both pairs of builds, or only one of them')
    ap.add_argument('fixture')
    a = ap.parse_args()
    src = os.path.abspath(a.fixture)
    name = os.path.basename(src)
    e = Expect(os.path.join(src, name + '.stabs'))
    build_dir = os.path.abspath(a.build)
    # A test of one pair of builds runs beside the fixture's other test: a folder of its own.
    cwd = os.path.join(build_dir, 'tests', 'debuginfo', 'stabx' if a.aix else 'stabs', 'work',
                       name + ('-' + a.builds if a.builds != 'both' else ''))
    shutil.rmtree(cwd, ignore_errors=True)
    os.makedirs(cwd)
    origin = os.path.normpath(os.path.join(HERE, e.reuse)) if e.reuse else src
    irs = [f for f in os.listdir(origin) if f.endswith('.ir')]
    for f in os.listdir(origin):
        if not f.endswith(('.ir', '.expect', '.stabs', '.py', '.want')) and os.path.isfile(os.path.join(origin, f)):
            shutil.copy(os.path.join(origin, f), cwd)
    shutil.copy(os.path.join(HERE, '..', '..', 'types', 'start.S'), cwd)
    with open(os.path.join(cwd, 'unit.ir'), 'w', encoding='latin-1') as f:
        f.write(e2e.expand(open(os.path.join(origin, irs[0]), encoding='latin-1').read()))
    if not e2e.quiet([os.path.join(build_dir, 'tests/support/irwrite/mkir'), 'unit.ir', '-o', 'unit.B'], cwd, 'mkir'):
        return e2e.report(name)
    harness = os.path.exists(os.path.join(cwd, 'harness.c'))
    if harness:
        ok = e2e.quiet(['powerpc-linux-gnu-gcc', '-c', '-O1', '-o', 'harness.o', 'harness.c'], cwd, 'gcc harness.c')
    else:
        ok = e2e.quiet(['powerpc-linux-gnu-gcc', '-c', '-o', 'start.o', 'start.S'], cwd, 'gcc start.S')
    if not ok:
        return e2e.report(name)
    builds = [('', e.vxcgen)] + ([('tracking-', e.vxcgen + e.tracking)] if e.tracking is not None else [])
    if a.builds != 'both' and len(builds) == 2:
        builds = builds[1:] if a.builds == 'tracking' else builds[:1]
    for stem, options in builds:
        objects = build(e, a, cwd, build_dir, options, stem)
        if not objects:
            continue
        ours, theirs = objects
        if e.stabs and not stem and not a.aix:
            check_stabs(e, ours + '.o', cwd)
        if not (link(cwd, harness, ours, ours + '.o') and link(cwd, harness, theirs, theirs + '.o')):
            continue
        if harness and not e2e.quiet(['qemu-ppc', './' + ours], cwd, 'qemu-ppc ./' + ours, 30):
            continue
        if e.lines:
            check_lines(ours + '.o', ours, theirs, cwd, e.line_names, e.line_skip)
        check_gdb(e, a, ours, theirs, cwd, types=not stem)
        if e.stops and harness and not stem:
            check_stops(e, ours, theirs, cwd)
    return e2e.report(name)


if __name__ == '__main__':
    sys.exit(main())

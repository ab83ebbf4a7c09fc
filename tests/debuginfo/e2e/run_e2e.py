#!/usr/bin/env python3
"""Debug output of vxcgen read back by outside tools, for one fixture folder.

The folder NAME holds NAME.ir (written by mkir), the C sources it stands for, NAME.expect (written
by hand from the fixture's chunks, maps and records) and, where the code runs, harness.c. The
fixture is compiled by vxcgen, assembled by vxcasm and by GNU as after gas-compat, and then:
both objects must give the same readelf dump of every debug section; the vxcasm object must show
the expected compile unit, file table, frame entries (against objdump -d), address-range and
public-name headers and macro records, and pass llvm-dwarfdump --verify but for the accepted
message; the linked program's decoded rows must be the expected (file, line) sequence, with
addr2line and objdump -dl naming the same line at every row's address; gdb-multiarch shows macros
as for the C source compiled by powerpc-linux-gnu-gcc -g3, and under qemu-ppc the caller's frame.
Where the fixture asks for them: the routine, variable, block, label and inline entries against
objdump, gdb's view of the linked program against the same source compiled by gcc -O0 (the C
twin), stops under qemu-ppc, and a second build with register tracking.

Expectation directives (one per line, "#" comments):
    workdir TEXT           the name of the folder the compiler runs in (default: the fixture's)
    vxcgen OPTION...       extra vxcgen options
    name TEXT              DW_AT_name of the compile unit
    language N             DW_AT_language
    files NAME...          the file table, in file-number order
    rows ROUTINE [FILE:LINE...]   the rows whose addresses lie in ROUTINE, in order
    frames ROUTINE...      the routines with a frame description entry, in order
    section NAME SIZE      the size of a section of the vxcasm object
    macinfo TEXT           the readelf lines of .debug_macinfo, in order
    gdbmacro NAME LINE     gdb's "info macro NAME" after "list FILE:LINE" (FILE: the unit's name)
    gdbframe ROUTINE       break at ROUTINE under qemu-ppc: frame at $sp, saved pc = $lr
Routines and variables (PATH: a routine, then "/" and a lexical block's number among its
parent's blocks from 1, or an inlined routine's name, as often as nested; "unit" the compile unit):
    subprogram NAME REG    one DW_TAG_subprogram for NAME ("first+second": a routine with a
                           second entry point inside it) from its symbol to right after its last
                           instruction (objdump -d), DW_AT_frame_base DW_OP_reg REG, the linkage
                           name NAME in C++ (language 0x4) only; one aranges tuple of that range
    var PATH TAG NAME FORM [EXTERNAL]   a child of PATH: TAG param or var, FORM list (a location
                           list offset) or block; at the unit DW_OP_addr of NAME at its nm address
                           and DW_AT_external EXTERNAL
    novar NAME             no entry anywhere is named NAME
    block PATH FIRST LAST  the lexical block PATH covers exactly the code of lines FIRST to LAST
                           of its routine (objdump -dl)
    label ROUTINE NAME LINE   a DW_TAG_label NAME in ROUTINE at the first address of LINE
    abstract NAME INLINE   NAME's abstract instance (DW_AT_inline INLINE, members labelled, no
                           locations) directly before its concrete entry, named only by its origin;
                           with INLINE and "nocode" no concrete entry
    inlined PATH           PATH's last part is a DW_TAG_inlined_subroutine whose origin is the
                           abstract instance of that name
    pubnames NAME...       the names of .debug_pubnames, in order (every entry, named or not, must
                           stand at the offset of a unit-level entry of its name)
C twin (the unit's source, compiled by powerpc-linux-gnu-gcc -g -gdwarf-2 -gstrict-dwarf -O0
and linked with the same harness; without a harness its object and ours), one gdb session per
program and kind:
    twin OPTION...         extra gcc options of the twin (-funsigned-char for a unit whose plain
                           char is unsigned)
    same COMMAND           gdb's output of COMMAND (ptype, whatis) is the same as for the twin
    infoline N...          "info line FILE:N" starts at the first address of line N (addr2line)
    break N LINE           "break FILE:N" stops at line LINE, as for the twin
    address NAME           "info address NAME" gives NAME's nm address
    scope ROUTINE NAME...  "info scope ROUTINE" lists these names; DW_OP_bregx offsets are those of
                           stores of the routine (objdump -d), registers ones it uses
    stop LINE ACTION...    under qemu-ppc, in order: tbreak FILE:LINE (or *ROUTINE, its first
                           instruction, with any line) and continue, then for each
                           ACTION "print VAR", "finish" or "bt"; the stop's line and every value,
                           returned value and caller as for the twin; "~VAR" is printed and
                           compared in the tracking build only (a parameter whose register the
                           code has reused, which only tracking describes right)
    tracking OPTION...     a second build with these vxcgen options: the object passes
                           --verify and the stops print the twin's value or <optimized out>
In the expectations and in the fixture, <<TEXT*N>> stands for N copies of TEXT.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'support', 'debugcheck'))
import debug_check  # noqa: E402

SECTIONS = ('info', 'abbrev', 'line', 'frames', 'aranges', 'pubnames', 'macro', 'loc')
PRODUCER = 'Orvane Labs Varnel PPC C/C++ Compiler 3.5.11  '

failures = []


def expand(text):
    return re.sub(r'<<(.*?)\*(\d+)>>', lambda m: m.group(1) * int(m.group(2)), text)


def fail(text):
    failures.append(text)


def run(argv, cwd, timeout=120, stdin=None):
    p = subprocess.run(argv, cwd=cwd, input=stdin, capture_output=True, text=True,
                       encoding='latin-1', timeout=timeout)
    return p.returncode, p.stdout, p.stderr


# gold without the LTO plugin links these small static programs several times faster than the
# default linker, which matters with a link per routine and setting.
STATIC_LINK = ['-static'] + (['-fuse-ld=gold', '-fno-use-linker-plugin']
                             if shutil.which('powerpc-linux-gnu-ld.gold') else [])


def quiet(argv, cwd, what, timeout=120):
    """Runs a step that must succeed without a word; False stops the fixture."""
    status, out, err = run(argv, cwd, timeout)
    if status != 0 or out or err:
        fail('%s: status %d\n%s%s' % (what, status, out, err))
        return False
    return True


class Expect:
    def __init__(self, path, name):
        self.workdir, self.options, self.name, self.language = '', [], None, None
        self.files, self.rows, self.frames, self.sections = None, [], None, []
        self.macinfo, self.gdbmacros, self.gdbframes = None, [], []
        self.subprograms, self.vars, self.novars, self.blocks, self.labels = [], [], [], [], []
        self.abstracts, self.inlined, self.pubnames = [], [], None
        self.same, self.infolines, self.breaks, self.addresses, self.scopes = [], [], [], [], []
        self.stops, self.tracking, self.twin = [], None, []
        for raw in open(path, encoding='latin-1'):
            line = expand(raw.rstrip('\n'))
            if not line.strip() or line.lstrip().startswith('#'):
                continue
            key, _, rest = line.partition(' ')
            words = rest.split()
            if key == 'workdir':
                self.workdir = rest
            elif key == 'vxcgen':
                self.options += words
            elif key == 'name':
                self.name = rest
            elif key == 'language':
                self.language = int(rest, 0)
            elif key == 'files':
                self.files = words
            elif key == 'rows':
                self.rows.append((words[0], [tuple(w.rsplit(':', 1)) for w in words[1:]]))
            elif key == 'frames':
                self.frames = words
            elif key == 'section':
                self.sections.append((words[0], int(words[1], 0)))
            elif key == 'macinfo':
                self.macinfo = (self.macinfo or []) + ([rest] if rest else [])
            elif key == 'gdbmacro':
                self.gdbmacros.append((words[0], int(words[1])))
            elif key == 'gdbframe':
                self.gdbframes.append(words[0])
            elif key == 'subprogram' and len(words) == 2:
                self.subprograms.append((words[0], int(words[1])))
            elif key == 'var' and len(words) in (4, 5) and words[1] in ('param', 'var') \
                    and words[3] in ('list', 'block'):
                self.vars.append((words[0], words[1], words[2], words[3],
                                  int(words[4]) if len(words) == 5 else None))
            elif key == 'novar' and len(words) == 1:
                self.novars.append(words[0])
            elif key == 'block' and len(words) == 3:
                self.blocks.append((words[0], int(words[1]), int(words[2])))
            elif key == 'label' and len(words) == 3:
                self.labels.append((words[0], words[1], int(words[2])))
            elif key == 'abstract' and len(words) in (2, 3):
                self.abstracts.append((words[0], int(words[1]), words[2:] == ['nocode']))
            elif key == 'inlined' and len(words) == 1:
                self.inlined.append(words[0])
            elif key == 'pubnames':
                self.pubnames = words
            elif key == 'same' and words:
                self.same.append(rest.strip())
            elif key == 'infoline' and words:
                self.infolines += [int(w) for w in words]
            elif key == 'break' and len(words) == 2:
                self.breaks.append((int(words[0]), int(words[1])))
            elif key == 'address' and len(words) == 1:
                self.addresses.append(words[0])
            elif key == 'scope' and words:
                self.scopes.append((words[0], words[1:]))
            elif key == 'stop' and words:
                self.stops.append((words[0] if words[0].startswith('*') else int(words[0]), words[1:]))
            elif key == 'twin':
                self.twin += words
            elif key == 'tracking':
                self.tracking = words
            else:
                raise SystemExit('%s: unknown or malformed directive: %s' % (path, line))


def dumps(obj, cwd):
    out = {}
    for k in SECTIONS:
        status, text, err = run(['powerpc-linux-gnu-readelf', '--debug-dump=' + k, obj], cwd)
        out[k] = text + err
    return out


def field(text, name):
    m = re.search(r'\b%s\s*:\s*(.*)$' % re.escape(name), text, re.M)
    return m.group(1) if m else None


def symbols(obj, cwd):
    """Function symbols of an object or program: name -> address."""
    status, out, err = run(['powerpc-linux-gnu-readelf', '-sW', obj], cwd)
    syms = {}
    for line in out.split('\n'):
        w = line.split()
        if len(w) >= 8 and w[3] == 'FUNC':
            syms[w[7]] = int(w[1], 16)
    return syms


def instruction_words(obj, cwd):
    """objdump -d of the code: address -> mnemonic."""
    status, out, err = run(['powerpc-linux-gnu-objdump', '-d', obj], cwd)
    words = {}
    for line in out.split('\n'):
        m = re.match(r'\s*([0-9a-f]+):\t(?:[0-9a-f]{2} ){4}\t?(\S*)', line)
        if m:
            words[int(m.group(1), 16)] = m.group(2)
    return words


def check_unit(e, d, cwd):
    info = d['info']
    if e.name is not None and field(info, 'DW_AT_name') != e.name:
        fail('DW_AT_name: %r, expected %r' % (field(info, 'DW_AT_name'), e.name))
    if field(info, 'DW_AT_comp_dir') != os.path.realpath(cwd):
        fail('DW_AT_comp_dir: %r, expected %r' % (field(info, 'DW_AT_comp_dir'), cwd))
    if field(info, 'DW_AT_producer') != PRODUCER:
        fail('DW_AT_producer: %r' % field(info, 'DW_AT_producer'))
    lang = field(info, 'DW_AT_language')
    if e.language is not None and (not lang or int(lang.split()[0]) != e.language):
        fail('DW_AT_language: %r, expected %d' % (lang, e.language))
    # One unit: its line program and its macro records start at offset 0 of their sections.
    for attr in ('DW_AT_stmt_list', 'DW_AT_macro_info'):
        v = field(info, attr)
        if v is None or int(v.split()[0], 0) != 0:
            fail('%s: %r, expected 0' % (attr, v))
    if info.count('DW_TAG_compile_unit') != 1:
        fail('expected one compile unit:\n' + info)
    if e.files is not None:
        table = re.findall(r'^\s+\d+\s+0\s+0\s+0\s+(.*)$', d['line'], re.M)
        if table != e.files:
            fail('file table %s, expected %s' % (table, e.files))
    # The headers of the address ranges and public names, closed by their terminators.
    length = int(field(info, 'Length').split()[0], 0)
    ar, pn = d['aranges'], d['pubnames']
    tuples = len(aranges_tuples(ar))
    names = sum(5 + len(n) for o, n in pubnames_entries(pn))
    for text, key, want in ((ar, 'Length', 20 + 8 * tuples), (ar, 'Version', 2), (ar, 'Offset into .debug_info', 0),
                            (ar, 'Pointer Size', 4), (ar, 'Segment Size', 0),
                            (pn, 'Length', 14 + names), (pn, 'Version', 2),
                            (pn, 'Offset into .debug_info section', 0),
                            (pn, 'Size of area in .debug_info section', length + 4)):
        if not re.match(r'-?(0x)?[0-9a-f]+$', field(text, key) or '') or int(field(text, key), 0) != want:
            fail('%s of %s: %r, expected %s' % (key, text.split('\n')[0], field(text, key), want))
    if e.macinfo is not None:
        got = [l.strip() for l in d['macro'].split('\n') if l.strip().startswith('DW_MACINFO')]
        if got != e.macinfo:
            fail('macro records:\n%s\nexpected:\n%s' % ('\n'.join(got), '\n'.join(e.macinfo)))


def aranges_tuples(text):
    """The address tuples of .debug_aranges: (address, length)."""
    return [(int(a, 16), int(b, 16)) for a, b in re.findall(r'^\s+([0-9a-f]{8}) ([0-9a-f]{8})\s*$', text, re.M)
            if int(a, 16) or int(b, 16)]


def pubnames_entries(text):
    """The entries of .debug_pubnames: (offset, name)."""
    return [(int(o, 16), n) for o, n in re.findall(r'^\s+([0-9a-f]+)\s+(\S+)\s*$', text, re.M)]


def check_frames(e, d, obj, cwd):
    fr = d['frames']
    cies = re.findall(r'^[0-9a-f]+ [0-9a-f]+ ffffffff CIE$', fr, re.M)
    for key, want in (('Version', '1'), ('Augmentation', '""'), ('Code alignment factor', '4'),
                      ('Data alignment factor', '-4'), ('Return address column', '108')):
        if field(fr, key) != want:
            fail('CIE %s: %r, expected %s' % (key, field(fr, key), want))
    if len(cies) != 1 or 'DW_CFA_def_cfa: r1 ofs 0' not in fr:
        fail('expected one CIE with DW_CFA_def_cfa: r1 ofs 0:\n' + fr)
    fdes = [(int(a, 16), int(b, 16)) for a, b in re.findall(r'FDE cie=00000000 pc=([0-9a-f]+)\.\.([0-9a-f]+)', fr)]
    syms = symbols(obj, cwd)
    words = instruction_words(obj, cwd)
    # Secondary entries ("first+second") lie inside their routine.
    inner = set(n for f in e.frames or [] for n in f.split('+')[1:])
    starts = sorted(a for n, a in syms.items() if n not in inner)
    named = []
    for lo, hi in fdes:
        names = [f for f in e.frames or [] if syms.get(f.split('+')[0]) == lo]
        names += [n for n, a in syms.items() if a == lo]
        named.append(names[0] if names else hex(lo))
        # The routine's last instruction: the last word before the next routine or the end of
        # the code that is not zero padding.
        later = [a for a in starts if a > lo]
        end = later[0] if later else max(words) + 4
        last = max((a for a in words if lo <= a < end and words[a] != '.long'), default=None)
        if last is None or hi != last + 4:
            fail('FDE of %s ends at %#x; its last instruction is at %s' % (named[-1], hi, last and hex(last)))
    if e.frames is not None and named != e.frames:
        fail('frame entries for %s, expected %s' % (named, e.frames))


def check_verify(obj, cwd):
    for message in debug_check.verify_faults(obj, cwd):
        fail('llvm-dwarfdump --verify %s: %s' % (obj, message))


def decoded_rows(prog, cwd, unit):
    """The rows of the fixture's unit: (file, line, address); a sequence's end has line None."""
    status, out, err = run(['powerpc-linux-gnu-readelf', '--debug-dump=decodedline', prog], cwd)
    rows, ours = [], False
    for line in out.split('\n'):
        m = re.match(r'^CU: (?:\./)?(.*):$', line)
        if m:
            ours = m.group(1) == unit
            continue
        w = line.split()
        if ours and len(w) >= 3 and re.match(r'(0x[0-9a-f]+|0)$', w[2]):
            rows.append((w[0], None if w[1] == '-' else int(w[1]), int(w[2], 16)))
    return rows


def names(path, name):
    """A reader's path names the table's file: the name itself or below the unit's directory."""
    return path == name or path.endswith('/' + name)


def check_rows(e, prog, cwd):
    rows = decoded_rows(prog, cwd, e.name)
    if not rows or rows[-1][1] is not None:
        fail('the unit\'s line program does not end in one sequence end: %s' % rows)
        return
    end = rows[-1][2]
    rows = rows[:-1]
    want = [(r, f, int(l)) for r, fl in e.rows for f, l in fl]
    got = [(f, l) for f, l, a in rows]
    if got != [(f, l) for r, f, l in want]:
        fail('decoded rows %s\nexpected      %s' % (got, [(f, l) for r, f, l in want]))
        return
    # Each routine's rows lie inside it (a row at its very end is its own closing row).
    syms = symbols(prog, cwd)
    starts = sorted(a for a in syms.values())
    for (routine, f, l), (_, _, a) in zip(want, rows):
        lo = syms.get(routine)
        hi = min([s for s in starts if s > lo] + [end]) if lo is not None else None
        if lo is None or not lo <= a <= hi:
            fail('row %s:%d at %#x lies outside %s' % (f, l, a, routine))
    # The address of a row belongs to the last row written there; the readers must say so.
    at = {}
    for f, l, a in rows:
        if a < end:
            at[a] = (f, l)
    addrs = sorted(at)
    status, out, err = run(['powerpc-linux-gnu-addr2line', '-e', prog] + ['%#x' % a for a in addrs], cwd)
    for a, text in zip(addrs, out.split('\n')):
        f, _, l = text.rpartition(':')
        if not names(f, at[a][0]) or (l.split() or [''])[0] != str(at[a][1]):
            fail('addr2line %#x: %s, expected %s:%d' % (a, text, at[a][0], at[a][1]))
    status, out, err = run(['powerpc-linux-gnu-objdump', '-dl', '--start-address=%#x' % min(addrs + [end]),
                            '--stop-address=%#x' % end, prog], cwd)
    here, seen = None, {}
    for line in out.split('\n'):
        m = re.match(r'^(/?\S.*):(\d+)(?: \(discriminator \d+\))?$', line)
        if m:
            here = (m.group(1), int(m.group(2)))
            continue
        m = re.match(r'^\s*([0-9a-f]+):\t', line)
        if m:
            seen[int(m.group(1), 16)] = here
    for a in addrs:
        if not seen.get(a) or not names(seen[a][0], at[a][0]) or seen[a][1] != at[a][1]:
            fail('objdump -dl at %#x: %s, expected %s:%d' % (a, seen.get(a), at[a][0], at[a][1]))


def gdb(args, cwd, timeout=60):
    return run(['gdb-multiarch', '-batch', '-nx', '-ex', 'set confirm off'] + args, cwd, timeout)


def check_macros(e, obj, source, cwd):
    """gdb's view of each macro in our object and in gcc's object of the same source."""
    ref = 'gcc-g3.o'
    if not quiet(['powerpc-linux-gnu-gcc', '-c', '-g3', '-gdwarf-2', '-gstrict-dwarf', '-o', ref, source],
                 cwd, 'gcc -g3 ' + source):
        return
    commands = []
    for name, line in e.gdbmacros:
        commands += ['-ex', 'list %s:%d,%d' % (source, line, line), '-ex', 'info macro %s' % name]
    outputs = []
    for o in (obj, ref):
        status, out, err = gdb(['-ex', 'file ' + o] + commands, cwd)
        outputs.append(out + err)
    if outputs[0] != outputs[1]:
        fail('gdb info macro on %s:\n%s\non gcc -g3:\n%s' % (obj, outputs[0], outputs[1]))
    if 'Defined at' not in outputs[0]:
        fail('gdb finds no macro in %s:\n%s' % (obj, outputs[0]))


def check_frame(routine, prog, cwd):
    port = debug_check.free_port()
    qemu = subprocess.Popen(['qemu-ppc', '-g', str(port), './' + prog], cwd=cwd,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(0.3)
        status, out, err = gdb(['-ex', 'file ' + prog, '-ex', 'target remote 127.0.0.1:%d' % port,
                                '-ex', 'break *%s' % routine, '-ex', 'continue', '-ex', 'info frame',
                                '-ex', 'p/x $sp', '-ex', 'p/x $lr', '-ex', 'kill'], cwd)
    finally:
        qemu.kill()
        qemu.wait()
    frame = re.search(r'frame at (0x[0-9a-f]+)', out)
    saved = re.search(r'saved pc = (0x[0-9a-f]+)', out)
    values = re.findall(r'^\$\d+ = (0x[0-9a-f]+)$', out, re.M)
    if not (frame and saved and len(values) == 2) or int(frame.group(1), 16) != int(values[0], 16) \
            or int(saved.group(1), 16) != int(values[1], 16):
        fail('gdb info frame at %s: the frame must be at $sp and the saved pc $lr:\n%s%s' % (routine, out, err))


class Die:
    def __init__(self, depth, offset, tag):
        self.depth, self.offset, self.tag = depth, offset, tag
        self.attrs, self.children, self.parent = {}, [], None

    def at(self, name):
        v = self.attrs.get(name)
        m = re.match(r'\(indirect[^)]*\): (.*)$', v or '')
        return m.group(1) if m else v

    def number(self, name):
        v = self.at(name)
        return int(v.split()[0], 0) if v and re.match(r'(0x)?[0-9a-f]+\b', v) else None

    def ref(self, name):
        m = re.match(r'<(0x[0-9a-f]+)>', self.at(name) or '')
        return int(m.group(1), 16) if m else None


def unit_dies(text, unit):
    """The entries of the compile unit named UNIT in readelf --debug-dump=info: (unit, offset -> entry)."""
    units, stack, cur, start = [], [], None, 0
    for line in text.split('\n'):
        m = re.match(r'\s*Compilation Unit @ offset (0x[0-9a-f]+|0):', line)
        if m:
            start = int(m.group(1), 16)
            continue
        m = re.match(r'\s*<(\d+)><([0-9a-f]+)>: Abbrev Number: (\d+)(?: \((\w+)\))?', line)
        if m:
            cur = None
            if m.group(3) == '0':
                continue
            cur = Die(int(m.group(1)), int(m.group(2), 16), m.group(4))
            while stack and stack[-1].depth >= cur.depth:
                stack.pop()
            if stack:
                cur.parent = stack[-1]
                stack[-1].children.append(cur)
            else:
                cur.unit_start = start
                units.append(cur)
            stack.append(cur)
            continue
        m = re.match(r'\s*<[0-9a-f]+>\s+(DW_AT_\w+)\s*:\s?(.*)$', line)
        if m and cur:
            cur.attrs[m.group(1)] = m.group(2).strip()
    for u in units:
        if u.at('DW_AT_name') == unit:
            index = {}

            def walk(die):
                index[die.offset] = die
                for c in die.children:
                    walk(c)
            walk(u)
            return u, index
    return None, {}


def die_name(die, index):
    """An entry's name, its own or its abstract origin's."""
    if die.at('DW_AT_name') is not None:
        return die.at('DW_AT_name')
    origin = index.get(die.ref('DW_AT_abstract_origin'))
    return origin.at('DW_AT_name') if origin else None


TAGS = {'param': 'DW_TAG_formal_parameter', 'var': 'DW_TAG_variable'}


def concrete(cu, index, name):
    """The routine entries with code named NAME."""
    return [c for c in cu.children if c.tag == 'DW_TAG_subprogram' and die_name(c, index) == name
            and c.at('DW_AT_low_pc') is not None]


def resolve(cu, index, path):
    """The entry PATH names (see the directives), or a text saying why there is none."""
    parts = path.split('/')
    if parts[0] == 'unit':
        die = cu
    else:
        found = concrete(cu, index, parts[0])
        if len(found) != 1:
            return '%d routine entries with code for %s' % (len(found), parts[0])
        die = found[0]
    for part in parts[1:]:
        if part.isdigit():
            blocks = [c for c in die.children if c.tag == 'DW_TAG_lexical_block']
            if int(part) > len(blocks) or int(part) < 1:
                return '%s: %d lexical blocks in %s' % (path, len(blocks), die_name(die, index))
            die = blocks[int(part) - 1]
        else:
            found = [c for c in die.children if c.tag == 'DW_TAG_inlined_subroutine' and die_name(c, index) == part]
            if len(found) != 1:
                return '%s: %d inlined entries of %s' % (path, len(found), part)
            die = found[0]
    return die


def all_symbols(obj, cwd):
    """Every defined symbol of an object or program: name -> address."""
    status, out, err = run(['powerpc-linux-gnu-readelf', '-sW', obj], cwd)
    syms = {}
    for line in out.split('\n'):
        w = line.split()
        if len(w) >= 8 and w[6] != 'UND' and re.match(r'\d+:$', w[0]):
            syms.setdefault(w[7], int(w[1], 16))
    return syms


def code_extents(obj, cwd, inner=()):
    """Each routine of the object: name -> (its symbol, right after its last instruction); the
    INNER names are entry points inside a routine."""
    syms = symbols(obj, cwd)
    words = instruction_words(obj, cwd)
    starts = sorted(set(a for n, a in syms.items() if n not in inner))
    out = {}
    for name, lo in syms.items():
        later = [a for a in starts if a > lo]
        end = later[0] if later else max(words) + 4
        last = max((a for a in words if lo <= a < end and words[a] != '.long'), default=lo - 4)
        out[name] = (lo, last + 4)
    return out


def line_addresses(obj, cwd):
    """objdump -dl of the object: instruction address -> (line, operands text)."""
    status, out, err = run(['powerpc-linux-gnu-objdump', '-dl', obj], cwd)
    here, seen = None, {}
    for line in out.split('\n'):
        m = re.match(r'^(/?\S.*):(\d+)(?: \(discriminator \d+\))?$', line)
        if m:
            here = int(m.group(2))
            continue
        m = re.match(r'^\s*([0-9a-f]+):\t(?:[0-9a-f]{2} ){4}\t?(.*)$', line)
        if m:
            seen[int(m.group(1), 16)] = (here, m.group(2))
    return seen


def check_entries(e, d, cwd, prog):
    """The routine, block, label, variable and inline entries of the vxcasm object."""
    cu, index = unit_dies(d['info'], e.name)
    if cu is None:
        fail('no compile unit %s in vx.o' % e.name)
        return
    extents = code_extents('vx.o', cwd, set(n for f, r in e.subprograms for n in f.split('+')[1:]))
    code = line_addresses('vx.o', cwd)
    tuples = aranges_tuples(d['aranges'])
    for name, reg in e.subprograms:
        name = name.split('+')[0]
        die = resolve(cu, index, name)
        if isinstance(die, str):
            fail(die)
            continue
        lo, hi = extents.get(name, (None, None))
        got = (die.number('DW_AT_low_pc'), die.number('DW_AT_high_pc'))
        if got != (lo, hi):
            fail('%s: low and high pc %s, expected %s (objdump -d)' % (name, got, (lo, hi)))
        if not re.search(r'\(DW_OP_reg%d \(r%d\)\)' % (reg, reg), die.at('DW_AT_frame_base') or ''):
            fail('%s: DW_AT_frame_base %r, expected DW_OP_reg%d' % (name, die.at('DW_AT_frame_base'), reg))
        # C++ routines carry their assembler name, others do not.
        linkage = die.at('DW_AT_MIPS_linkage_name')
        if linkage != (name if e.language == 4 else None):
            fail('%s: DW_AT_MIPS_linkage_name %r in a unit of language %s' % (name, linkage, e.language))
        if lo is not None and [t for t in tuples if t[0] == lo] != [(lo, hi - lo)]:
            fail('%s: aranges tuples %s, expected one (%#x, %#x)' % (name, tuples, lo, hi - lo))
    for path, tag, name, form, external in e.vars:
        scope = resolve(cu, index, path)
        if isinstance(scope, str):
            fail(scope)
            continue
        found = [c for c in scope.children if c.tag == TAGS[tag] and die_name(c, index) == name]
        if len(found) != 1:
            fail('%s: %d %s entries named %s' % (path, len(found), TAGS[tag], name))
            continue
        loc = found[0].at('DW_AT_location') or ''
        if ('location list' in loc) != (form == 'list') or not ('location list' in loc or 'byte block' in loc):
            fail('%s/%s: DW_AT_location %r, expected a %s' % (path, name, loc, form))
        if path == 'unit':
            if found[0].number('DW_AT_external') != external:
                fail('%s: DW_AT_external %r, expected %s' % (name, found[0].at('DW_AT_external'), external))
            if not re.search(r'\(DW_OP_addr: [0-9a-f]+\)$', loc):
                fail('%s: DW_AT_location %r, expected DW_OP_addr' % (name, loc))
    for name in e.novars:
        if any(die_name(x, index) == name for x in index.values() if x.tag in TAGS.values()):
            fail('an entry for %s, expected none' % name)
    for path, first, last in e.blocks:
        die = resolve(cu, index, path)
        if isinstance(die, str) or die.tag != 'DW_TAG_lexical_block':
            fail('%s: %s' % (path, die if isinstance(die, str) else die.tag))
            continue
        lo, hi = die.number('DW_AT_low_pc'), die.number('DW_AT_high_pc')
        rlo, rhi = extents.get(path.split('/')[0], (0, 0))
        inside = {a: l for a, (l, t) in code.items() if lo is not None and hi is not None and lo <= a < hi}
        lines = {a: l for a, (l, t) in code.items() if rlo <= a < rhi and l is not None and first <= l <= last}
        if not inside or any(l is None or not first <= l <= last for l in inside.values()) or \
                any(a not in inside for a in lines):
            fail('%s: block %s..%s holds lines %s; lines %d..%d stand at %s' % (
                path, lo and hex(lo), hi and hex(hi), sorted(set(inside.values()), key=str), first, last,
                [hex(a) for a in sorted(lines)]))
    rows = decoded_rows('vx.o', cwd, e.name)
    for routine, name, line in e.labels:
        die = resolve(cu, index, routine)
        if isinstance(die, str):
            fail(die)
            continue
        found = []

        def labels(x):
            for c in x.children:
                if c.tag == 'DW_TAG_label' and c.at('DW_AT_name') == name:
                    found.append(c)
                labels(c)
        labels(die)
        lo, hi = extents.get(routine, (0, 0))
        want = min((a for f, l, a in rows if l == line and lo <= a < hi), default=None)
        if len(found) != 1 or found[0].number('DW_AT_low_pc') != want:
            fail('label %s of %s: %s, expected one at %s (line %d)' % (
                name, routine, [x.attrs for x in found], want and hex(want), line))
    for name, inline, nocode in e.abstracts:
        found = [c for c in cu.children if c.tag == 'DW_TAG_subprogram' and c.at('DW_AT_name') == name
                 and c.at('DW_AT_inline') is not None]
        if len(found) != 1:
            fail('%d abstract instances of %s' % (len(found), name))
            continue
        a = found[0]
        if a.number('DW_AT_inline') != inline or a.at('DW_AT_low_pc') is not None or \
                any(c.at('DW_AT_location') is not None for c in a.children):
            fail('abstract instance of %s: %s %s' % (name, a.attrs, [c.attrs for c in a.children]))
        later = cu.children[cu.children.index(a) + 1:]
        nxt = later[0] if later else None
        if nocode:
            if concrete(cu, index, name):
                fail('%s: an entry with code, expected none' % name)
            continue
        if not nxt or nxt.tag != 'DW_TAG_subprogram' or nxt.ref('DW_AT_abstract_origin') != a.offset or \
                any(k in nxt.attrs for k in ('DW_AT_name', 'DW_AT_MIPS_linkage_name', 'DW_AT_external')):
            fail('%s: the entry after its abstract instance is %s' % (name, nxt and (nxt.tag, nxt.attrs)))
            continue
        for c in nxt.children:
            if c.tag in TAGS.values() and (index.get(c.ref('DW_AT_abstract_origin')) not in a.children
                                           or 'DW_AT_name' in c.attrs):
                fail('%s: concrete member %s has no origin among %s' % (name, c.attrs, [x.offset for x in a.children]))
    for path in e.inlined:
        die = resolve(cu, index, path)
        if isinstance(die, str):
            fail(die)
        elif index.get(die.ref('DW_AT_abstract_origin')) is None or \
                index[die.ref('DW_AT_abstract_origin')].at('DW_AT_inline') is None:
            fail('%s: origin %s is no abstract instance' % (path, die.attrs))
    entries = pubnames_entries(d['pubnames'])
    if e.pubnames is not None and [n for o, n in entries] != e.pubnames:
        fail('pubnames %s, expected %s' % ([n for o, n in entries], e.pubnames))
    for off, name in entries:
        die = index.get(cu.unit_start + off)
        if die is None or die.depth != 1 or die_name(die, index) != name or die.at('DW_AT_inline') is not None:
            fail('pubnames %s at %#x: %s' % (name, off, die and (die.tag, die.attrs)))
    # DW_OP_addr of file-level variables: the linked program's address of their names.
    if prog != 'vx.o' and any(v[0] == 'unit' for v in e.vars):
        status, text, err = run(['powerpc-linux-gnu-readelf', '--debug-dump=info', prog], cwd)
        pcu, pindex = unit_dies(text, e.name)
        syms = all_symbols(prog, cwd)
        for path, tag, name, form, external in e.vars:
            if path != 'unit' or pcu is None:
                continue
            found = [c for c in pcu.children if c.tag == TAGS[tag] and c.at('DW_AT_name') == name]
            m = found and re.search(r'\(DW_OP_addr: ([0-9a-f]+)\)$', found[0].at('DW_AT_location') or '')
            if not m or int(m.group(1), 16) != syms.get(name):
                fail('%s: linked DW_AT_location %s, expected DW_OP_addr %s' % (
                    name, found and found[0].at('DW_AT_location'), syms.get(name)))


def gdb_session(program, commands, cwd, remote=None):
    """One gdb-multiarch batch run: the text each command printed (standard error included)."""
    argv = ['gdb-multiarch', '-batch', '-nx', '-ex', 'set confirm off', '-ex', 'set width 0',
            '-ex', 'set height 0', '-ex', 'file ' + program]
    if remote:
        argv += ['-ex', 'target remote 127.0.0.1:%d' % remote]
    for k, c in enumerate(commands):
        argv += ['-ex', 'echo \\n@@%d@@\\n' % k, '-ex', c]
    argv += ['-ex', 'echo \\n@@end@@\\n']
    if remote:
        argv += ['-ex', 'kill']
    p = subprocess.run(argv, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                       encoding='latin-1', timeout=120)
    parts = re.split(r'\n@@(\d+|end)@@\n', p.stdout)
    out = {}
    for k in range(1, len(parts) - 1, 2):
        if parts[k] != 'end':
            out[int(parts[k])] = parts[k + 1].strip('\n')
    return [out.get(k) for k in range(len(commands))], p.stdout


def build_twin(e, cwd):
    """The unit's source by gcc -O0 with the same harness: the twin program's name (its object
    without a harness), or None."""
    if not quiet(['powerpc-linux-gnu-gcc', '-c', '-g', '-gdwarf-2', '-gstrict-dwarf', '-O0'] + e.twin +
                 ['-o', 'twin.o', e.name], cwd, 'gcc -O0 ' + e.name):
        return None
    if not os.path.exists(os.path.join(cwd, 'harness.c')):
        return 'twin.o'
    if not (quiet(['powerpc-linux-gnu-gcc'] + STATIC_LINK + ['-Wl,-z,noexecstack', '-o', 'twin', 'harness.o', 'twin.o'],
                      cwd, 'link twin')):
        return None
    return 'twin'


def check_static_gdb(e, prog, twin, cwd):
    """ptype, whatis, info line, break, info address and info scope, one session per program."""
    commands = list(e.same) + ['info line %s:%d' % (e.name, n) for n in e.infolines] + \
        ['break %s:%d' % (e.name, n) for n, l in e.breaks] + ['info address ' + n for n in e.addresses] + \
        ['info scope ' + r for r, n in e.scopes] + ['disassemble ' + r for r, n in e.scopes]
    if not commands:
        return
    ours, text = gdb_session(prog, commands, cwd)
    theirs, ttext = gdb_session(twin, commands, cwd)
    k = 0
    for c in e.same:
        if ours[k] is None or ours[k] != theirs[k] or 'No symbol' in ours[k]:
            fail('gdb %s:\n%s\nfor the twin:\n%s' % (c, ours[k], theirs[k]))
        k += 1
    rows = decoded_rows(prog, cwd, e.name)
    for n in e.infolines:
        m = re.search(r'starts at address (0x[0-9a-f]+)', ours[k] or '')
        want = min((a for f, l, a in rows if l == n), default=None)
        if not m or int(m.group(1), 16) != want:
            fail('gdb info line %s:%d: %s, expected the start %s' % (e.name, n, ours[k], want and hex(want)))
        k += 1
    for n, line in e.breaks:
        for who, out in (('', ours[k]), (' (twin)', theirs[k])):
            m = re.search(r'file (\S+), line (\d+)\.', out or '')
            if not m or int(m.group(2)) != line:
                fail('gdb break %s:%d%s: %s, expected line %d' % (e.name, n, who, out, line))
        k += 1
    syms = all_symbols(prog, cwd)
    for name in e.addresses:
        m = re.search(r'at address (0x[0-9a-f]+)', ours[k] or '')
        if not m or int(m.group(1), 16) != syms.get(name):
            fail('gdb info address %s: %s, expected %s' % (name, ours[k], syms.get(name)))
        k += 1
    scopes = ours[k:k + len(e.scopes)]
    codes = ours[k + len(e.scopes):]
    for (routine, want), out, code in zip(e.scopes, scopes, codes):
        listed = re.findall(r'^Symbol (\S+) is', out or '', re.M)
        if listed != want:
            fail('gdb info scope %s lists %s, expected %s:\n%s' % (routine, listed, want, out))
        # Every symbol is described by registers and stack slots that gdb understands.
        for text in re.split(r'^(?=Symbol )', out or '', flags=re.M)[1:]:
            if not re.search(r'a variable in \$r\d+|at offset -?\d+ from base reg \$r\d+|a label at address|'
                             r'DW_OP_bregx register \d+ \[\$r\d+\] offset -?\d+', text):
                fail('gdb info scope %s: %s' % (routine, text))
        insns = re.findall(r'<\+\d+>:\t(\S+)\s+(\S*)', code or '')
        slots = re.findall(r'at offset (-?\d+) from base reg \$(r\d+)', out or '')
        slots += [(o, r) for r, o in re.findall(r'DW_OP_bregx register \d+ \[\$(r\d+)\] offset (-?\d+)', out or '')]
        for off, reg in slots:
            if not any(op.startswith('st') and re.search(r',%s\(%s\)$' % (off, reg), args) for op, args in insns):
                fail('gdb info scope %s: offset %s from %s, but no store there:\n%s' % (routine, off, reg, code))
        for reg in re.findall(r'a variable in \$(r\d+)', out or ''):
            if not any(re.search(r'(^|,)%s(,|$)' % reg, args) for op, args in insns):
                fail('gdb info scope %s: register %s, which the code does not use' % (routine, reg))


def stop_commands(e):
    commands = []
    for line, actions in e.stops:
        where = line if isinstance(line, str) else '%s:%d' % (e.name, line)
        commands += ['tbreak ' + where, 'continue']
        commands += [a if a in ('finish', 'bt') else 'print ' + a.lstrip('~') for a in actions]
    return commands


def qemu_session(program, commands, cwd):
    port = debug_check.free_port()
    qemu = subprocess.Popen(['qemu-ppc', '-g', str(port), './' + program], cwd=cwd,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(0.3)
        return gdb_session(program, commands, cwd, port)
    finally:
        qemu.kill()
        qemu.wait()


def stop_values(e, outputs):
    """Per stop: its line, then per action the value printed, returned, or the callers."""
    got, k = [], 0
    for line, actions in e.stops:
        k += 1
        if isinstance(line, str):
            m = re.search(r'Temporary breakpoint \d+, (?:0x[0-9a-f]+ in )?(\w+) ', outputs[k] or '')
            got.append(('stop', line, m and '*' + m.group(1)))
        else:
            m = re.search(r' at \S+:(\d+)\n', (outputs[k] or '') + '\n')
            got.append(('stop', line, m and int(m.group(1))))
        k += 1
        for a in actions:
            out = outputs[k] or ''
            if a == 'finish':
                m = re.search(r'Value returned is \$\d+ = (.*)', out)
                got.append((a, line, m and m.group(1)))
            elif a == 'bt':
                got.append((a, line, re.findall(r'^#\d+\s+(?:0x[0-9a-f]+ in )?(\w+)', out, re.M)))
            else:
                m = re.match(r'\$\d+ = (.*)$', out.strip())
                got.append((a, line, m.group(1) if m else out.strip()))
            k += 1
    return got


twin_stops = {}


def check_stops(e, prog, twin, cwd, tracked=None):
    commands = stop_commands(e)
    ours, text = qemu_session(prog, commands, cwd)
    # The twin's session is the same for the plain and the tracking build.
    if twin not in twin_stops:
        twin_stops[twin] = qemu_session(twin, commands, cwd)
    theirs, ttext = twin_stops[twin]
    mine, ref = stop_values(e, ours), stop_values(e, theirs)
    for a, b in zip(mine, ref):
        if a[0] == 'stop' and isinstance(a[1], str):
            if a[2] != a[1] or b[2] != b[1]:
                fail('%s stop at %s: stopped in %s, the twin in %s' % (prog, a[1], a[2], b[2]))
        elif a[0] == 'stop' and (a[2] != a[1] or b[2] != b[1]):
            fail('%s stop at line %s: stopped at %s, the twin at %s' % (prog, a[1], a[2], b[2]))
        elif a[0].startswith('~') and not tracked:
            continue
        elif a[0] != 'stop' and a[2] != b[2] and not (tracked and a[2] == '<optimized out>'):
            fail('%s at line %s, %s: %r, the twin %r' % (prog, a[1], a[0], a[2], b[2]))
    if any(a[0] != 'stop' and a[2] is None for a in ref):
        fail('the twin printed nothing for a stop:\n%s' % ttext)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--build', required=True)
    ap.add_argument('fixture')
    a = ap.parse_args()
    src = os.path.abspath(a.fixture)
    name = os.path.basename(src)
    e = Expect(os.path.join(src, name + '.expect'), name)
    build = os.path.abspath(a.build)
    base = os.path.join(build, 'tests', 'debuginfo', 'e2e', name)
    shutil.rmtree(base, ignore_errors=True)
    cwd = os.path.join(base, e.workdir) if e.workdir else base
    os.makedirs(cwd)
    for f in os.listdir(src):
        if not f.endswith(('.ir', '.expect')):
            shutil.copy(os.path.join(src, f), cwd)
    gas_compat = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'support', 'gas-compat')
    with open(os.path.join(cwd, 'unit.ir'), 'w', encoding='latin-1') as f:
        f.write(expand(open(os.path.join(src, name + '.ir'), encoding='latin-1').read()))
    steps = [([os.path.join(build, 'tests/support/irwrite/mkir'), 'unit.ir', '-o', 'unit.B'], 'mkir'),
             ([os.path.join(build, 'bin/vxcgen')] + e.options + ['-s', 'unit.s', 'unit.B'], 'vxcgen'),
             ([os.path.join(build, 'bin/vxcasm'), '-o', 'vx.o', 'unit.s'], 'vxcasm')]
    for argv, what in steps:
        if not quiet(argv, cwd, what):
            return report(name)
    # Without debug information (the header's suppress word set) nothing of the writer is left,
    # and the code is the same, byte for byte.
    text = open(os.path.join(cwd, 'unit.ir'), encoding='latin-1').read()
    with open(os.path.join(cwd, 'plain.ir'), 'w', encoding='latin-1') as f:
        f.write(re.sub(r'^suppress 0$', 'suppress 1', text, flags=re.M))
    if quiet([steps[0][0][0], 'plain.ir', '-o', 'plain.B'], cwd, 'mkir plain.ir') and \
            quiet([steps[1][0][0]] + e.options + ['-s', 'plain.s', 'plain.B'], cwd, 'vxcgen plain.B') and \
            quiet([steps[2][0][0], '-o', 'plain.o', 'plain.s'], cwd, 'vxcasm plain.s'):
        plain = open(os.path.join(cwd, 'plain.s'), encoding='latin-1').read()
        if re.search(r'\.push_sect|\.\.[dL]', plain):
            fail('debug output with the suppress word set:\n' + plain)
        # The hex lines of the code; none where the object has no code.
        code = ['\n'.join(l for l in run(['powerpc-linux-gnu-readelf', '-x', '.text', o], cwd)[1].split('\n')
                          if l.startswith('  0x')) for o in ('vx.o', 'plain.o')]
        if code[0] != code[1]:
            fail('the code differs with debug output:\n%s\nwithout:\n%s' % tuple(code))
    # The assembler's own line information cannot be added to a source that carries its own.
    status, out, err = run([os.path.join(build, 'bin/vxcasm'), '-g', '-o', 'vx-g.o', 'unit.s'], cwd)
    if status == 0 or '#A0506 ' not in out + err or os.path.exists(os.path.join(cwd, 'vx-g.o')):
        fail('vxcasm -g: status %d, expected fatal message 506 and no object\n%s%s' % (status, out, err))
    status, gas_text, err = run([gas_compat, os.path.join(cwd, 'unit.s')], cwd)
    if status != 0:
        fail('gas-compat: ' + err)
        return report(name)
    open(os.path.join(cwd, 'gas.s'), 'w', encoding='latin-1').write(gas_text)
    if not quiet(['powerpc-linux-gnu-as', '-o', 'gas.o', 'gas.s'], cwd, 'powerpc-linux-gnu-as'):
        return report(name)
    vx, gas = dumps('vx.o', cwd), dumps('gas.o', cwd)
    for k in SECTIONS:
        if vx[k] != gas[k]:
            fail('readelf --debug-dump=%s differs between vxcasm and GNU as:\n--- vxcasm\n%s--- as\n%s'
                 % (k, vx[k], gas[k]))
    check_unit(e, vx, cwd)
    check_frames(e, vx, 'vx.o', cwd)
    for o in ('vx.o', 'gas.o'):
        check_verify(o, cwd)
    status, out, err = run(['powerpc-linux-gnu-readelf', '-SW', 'vx.o'], cwd)
    for sect, size in e.sections:
        m = re.search(r'\] %s\s+\S+\s+\S+\s+\S+\s+([0-9a-f]+)' % re.escape(sect), out)
        if not m or int(m.group(1), 16) != size:
            fail('section %s: size %s, expected %d' % (sect, m and int(m.group(1), 16), size))
    # The line program ends at the end of the code, whatever section the file ends in.
    code = re.search(r'\] \.text\s+\S+\s+\S+\s+\S+\s+([0-9a-f]+)', out)
    rows = decoded_rows('vx.o', cwd, e.name)
    if not code or not rows or rows[-1][1] is not None or rows[-1][2] != int(code.group(1), 16):
        fail('the line program must end at the end of .text (%s): %s' % (code and code.group(1), rows[-1:]))
    prog = 'vx.o'
    if os.path.exists(os.path.join(cwd, 'harness.c')):
        prog = 'prog'
        if not (quiet(['powerpc-linux-gnu-gcc', '-c', '-O1', '-Wall', '-Werror', '-o', 'harness.o', 'harness.c'],
                      cwd, 'gcc harness.c')
                and quiet(['powerpc-linux-gnu-gcc'] + STATIC_LINK + ['-Wl,-z,noexecstack', '-o', prog, 'harness.o', 'vx.o'],
                          cwd, 'link')
                and quiet(['qemu-ppc', './' + prog], cwd, 'qemu-ppc ./' + prog, 30)):
            return report(name)
    check_rows(e, prog, cwd)
    check_entries(e, vx, cwd, prog)
    twin = None
    if e.same or e.infolines or e.breaks or e.addresses or e.scopes or e.stops:
        twin = build_twin(e, cwd)
    if twin:
        check_static_gdb(e, prog, twin, cwd)
        if e.stops and prog != 'vx.o':
            check_stops(e, prog, twin, cwd)
    if twin and e.tracking is not None and prog != 'vx.o':
        check_tracking(e, build, twin, cwd)
    if e.gdbmacros:
        check_macros(e, 'vx.o', e.name, cwd)
    for routine in e.gdbframes:
        check_frame(routine, prog, cwd)
    return report(name)


def check_tracking(e, build, twin, cwd):
    """The same unit with register tracking: verified, and the stops print the twin's values or
    <optimized out>."""
    if not (quiet([os.path.join(build, 'bin/vxcgen')] + e.options + e.tracking + ['-s', 'tracked.s', 'unit.B'],
                  cwd, 'vxcgen ' + ' '.join(e.tracking))
            and quiet([os.path.join(build, 'bin/vxcasm'), '-o', 'tracked.o', 'tracked.s'], cwd, 'vxcasm tracked.s')
            and quiet(['powerpc-linux-gnu-gcc'] + STATIC_LINK + ['-Wl,-z,noexecstack', '-o', 'tracked', 'harness.o',
                       'tracked.o'], cwd, 'link tracked')
            and quiet(['qemu-ppc', './tracked'], cwd, 'qemu-ppc ./tracked', 30)):
        return
    check_verify('tracked.o', cwd)
    if e.stops:
        check_stops(e, 'tracked', twin, cwd, tracked=True)


def report(name):
    for f in failures:
        print('%s: %s\n' % (name, f))
    print('%s: %s' % (name, 'FAILED' if failures else 'ok'))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())

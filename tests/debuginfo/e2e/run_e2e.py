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
In the expectations and in the fixture, <<TEXT*N>> stands for N copies of TEXT.
"""
import argparse
import os
import re
import shutil
import socket
import subprocess
import sys
import time

SECTIONS = ('info', 'abbrev', 'line', 'frames', 'aranges', 'pubnames', 'macro')
PRODUCER = 'Orvane Labs Varnel PPC C/C++ Compiler 3.5.11  '
# The compile unit's sibling reference points one past the unit, as the writer does by design.
ACCEPTED_VERIFY = [re.compile(r'error: DW_FORM_ref4 CU offset (0x[0-9a-f]+) is invalid '
                              r'\(must be less than CU size of (0x[0-9a-f]+)\):'),
                   re.compile(r'error: Unable to resolve location list offset pair: Base address not defined')]

failures = []


def expand(text):
    return re.sub(r'<<(.*?)\*(\d+)>>', lambda m: m.group(1) * int(m.group(2)), text)


def fail(text):
    failures.append(text)


def run(argv, cwd, timeout=120, stdin=None):
    p = subprocess.run(argv, cwd=cwd, input=stdin, capture_output=True, text=True,
                       encoding='latin-1', timeout=timeout)
    return p.returncode, p.stdout, p.stderr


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
            else:
                raise SystemExit('%s: unknown directive %s' % (path, key))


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
    for text, key, want in ((ar, 'Length', 20), (ar, 'Version', 2), (ar, 'Offset into .debug_info', 0),
                            (ar, 'Pointer Size', 4), (ar, 'Segment Size', 0),
                            (pn, 'Length', 14), (pn, 'Version', 2),
                            (pn, 'Offset into .debug_info section', 0),
                            (pn, 'Size of area in .debug_info section', length + 4)):
        if not re.match(r'-?(0x)?[0-9a-f]+$', field(text, key) or '') or int(field(text, key), 0) != want:
            fail('%s of %s: %r, expected %s' % (key, text.split('\n')[0], field(text, key), want))
    if e.macinfo is not None:
        got = [l.strip() for l in d['macro'].split('\n') if l.strip().startswith('DW_MACINFO')]
        if got != e.macinfo:
            fail('macro records:\n%s\nexpected:\n%s' % ('\n'.join(got), '\n'.join(e.macinfo)))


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
    status, out, err = run(['llvm-dwarfdump', '--verify', obj], cwd)
    errors = [l for l in (out + err).split('\n') if l.startswith('error:')]
    units = 0
    for l in errors:
        m = ACCEPTED_VERIFY[0].match(l)
        if m and m.group(1) == m.group(2):
            units += 1
        elif not ACCEPTED_VERIFY[1].match(l):
            fail('llvm-dwarfdump --verify %s: %s' % (obj, l))
    if units > 1:
        fail('llvm-dwarfdump --verify %s: %d sibling reports for one unit' % (obj, units))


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


def free_port():
    s = socket.socket()
    s.bind(('127.0.0.1', 0))
    port = s.getsockname()[1]
    s.close()
    return port


def check_frame(routine, prog, cwd):
    port = free_port()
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
                and quiet(['powerpc-linux-gnu-gcc', '-static', '-Wl,-z,noexecstack', '-o', prog, 'harness.o', 'vx.o'],
                          cwd, 'link')
                and quiet(['qemu-ppc', './' + prog], cwd, 'qemu-ppc ./' + prog, 30)):
            return report(name)
    check_rows(e, prog, cwd)
    if e.gdbmacros:
        check_macros(e, 'vx.o', e.name, cwd)
    for routine in e.gdbframes:
        check_frame(routine, prog, cwd)
    return report(name)


def report(name):
    for f in failures:
        print('%s: %s\n' % (name, f))
    print('%s: %s' % (name, 'FAILED' if failures else 'ok'))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())

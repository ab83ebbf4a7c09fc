#!/usr/bin/env python3
"""dwarf1walk on hand-made sections: a sound unit is read back as its tree and rows, and each fault
(an entry length past its level, a length below 4, a sibling into the middle of an entry, a
reference to no entry, a ".line" length that does not fit, a row address that decreases) is
reported with status 1."""
import os
import struct
import subprocess
import sys
import tempfile

WALK = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'support', 'dwarf1walk')


def entry(tag, attrs):
    body = struct.pack('>H', tag) + b''.join(attrs)
    return struct.pack('>I', 4 + len(body)) + body


def sib(offset):
    return struct.pack('>HI', 0x12, offset)


def name(text):
    return struct.pack('>H', 0x38) + text.encode() + b'\0'


def null():
    return struct.pack('>I', 4)


def unit(child_sibling_fix=0, ref=None):
    """compile_unit { variable "v" of the structure S { member "m" } } and the end."""
    cu_head = 4 + 2 + 6 + len(name('u.c'))
    s_len = 4 + 2 + 6 + len(name('S'))
    m_len = 4 + 2 + 6 + len(name('m'))
    s_at = cu_head
    m_at = s_at + s_len
    null1 = m_at + m_len
    v_at = null1 + 4
    v_len = 4 + 2 + 6 + len(name('v')) + 6
    null2 = v_at + v_len
    end = null2 + 4
    data = entry(0x11, [sib(end), name('u.c')])
    data += entry(0x13, [sib(v_at), name('S')])
    data += entry(0x0d, [sib(null1 + child_sibling_fix), name('m')])
    data += null()
    data += entry(0x34, [sib(null2), name('v'), struct.pack('>HI', 0x72, s_at if ref is None else ref)])
    data += null()
    return data


def line(rows, length_fix=0):
    body = b''.join(struct.pack('>IHI', l, 0xffff, d) for l, d in rows)
    return struct.pack('>II', 8 + len(body) + length_fix, 0x1000) + body


def walk(debug, lines):
    with tempfile.TemporaryDirectory() as d:
        open(os.path.join(d, 'debug'), 'wb').write(debug)
        open(os.path.join(d, 'line'), 'wb').write(lines)
        p = subprocess.run([sys.executable, WALK, '--debug', os.path.join(d, 'debug'), '--line',
                            os.path.join(d, 'line')], capture_output=True, text=True)
    return p.returncode, p.stdout, p.stderr


failures = []
good_lines = line([(3, 0), (4, 8), (0, 16)])
status, out, err = walk(unit(), good_lines)
want = '''compile_unit name="u.c"
  structure_type name="S"
    member name="m"
    null
  tag0x34 name="v" user_def_type={structure_type "S"}
  null
unit base 0x1000
row 3 0x1000
row 4 0x1008
row 0 0x1010
'''
if status != 0 or out != want:
    failures.append('sound unit: status %d\n%s%s' % (status, out, err))

broken_length = bytearray(unit())
broken_length[3] += 200  # the unit's own length past the section
cases = [
    ('length past its level', bytes(broken_length), good_lines, 'runs past the end'),
    ('length below 4', unit()[:-4] + struct.pack('>I', 2), good_lines, 'entry length 2'),
    ('sibling into an entry', unit(child_sibling_fix=2), good_lines, 'is not the start of an entry'),
    ('reference to no entry', unit(ref=3), good_lines, 'names no entry'),
    ('line length', unit(), line([(3, 0)], length_fix=4), 'does not fit'),
    ('decreasing row', unit(), line([(3, 8), (4, 4)]), 'row address 0x1004 after 0x1008'),
]
for what, debug, lines, message in cases:
    status, out, err = walk(debug, lines)
    if status != 1 or message not in err:
        failures.append('%s: status %d, %s' % (what, status, err))
for f in failures:
    print(f)
print('FAILED' if failures else 'ok')
sys.exit(1 if failures else 0)

#!/usr/bin/env python3
"""cvcheck on a small CodeView output written by hand, sound and spoiled: a wrong length, a gap
in the type indices, a reference to a type no record defines, padding out of order, a wrong
signature, a scope without its S_END and an undefined block label are each reported."""
import os
import subprocess
import sys
import tempfile

CVCHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'support', 'cvcheck')

GOOD = '''\t.debug$T
\t.ualong\t1\t# type signature
# Type Index: 0x1000: 4096:
\t.uashort\t6
\t.uashort\t0x0002
\t.uashort\t0x000a\t# near32 ptr and misc. (10)
\t.uashort\t0x1001\t# ptr to cv type index (4097)
# Type Index: 0x1001: 4097:
\t.uashort\t10
\t.uashort\t0x0003
\t.uashort\t0x0074\t# @elemtype (116)
\t.uashort\t0x0074\t# @idxtype (116)
\t.uashort\t0x0028\t# numeric val
\t.byte\t0\t# name length is 0
\t.byte\t0xf1
\t.previous
..BLKS.1.0:
\t.debug$S
\t.ualong\t1\t# symbol signature
\t.uashort\t24,0x207\t# S_BLOCK32
\t.ualong\t0\t# pParent
\t.ualong\t0\t# pEnd
\t.ualong\t..BLKE.1.0-..BLKS.1.0\t# block len
\t.ualong\t[secoff]..BLKS.1.0\t# offset
\t.uashort\t[secnum]..BLKS.1.0\t# segment
\t.byte\t0x0\t# name (null)
\t.byte\t0x0\t# padding
\t.uashort\t0x0\t# padding
\t.uashort\t12,0x20c\t# S_REGREL32
\t.ualong\t0x8\t# offset
\t.uashort\t2\t# sp
\t.uashort\t0x1000\t# @type
\t.byte\t1,"i"
\t.previous
..BLKE.1.0:
\t.debug$S
\t.uashort\t2,0x6\t# S_END
\t.previous
'''

CASES = [
    ('length', ('\t.uashort\t10\n', '\t.uashort\t12\n'), 'bytes up to the next record'),
    ('gap', ('0x1001: 4097:', '0x1002: 4098:'), 'without a gap'),
    ('undefined type', ('\t.uashort\t0x1000\t# @type', '\t.uashort\t0x1005\t# @type'), 'no record defines'),
    ('padding', ('\t.byte\t0xf1\n\t.previous', '\t.byte\t0xf2\n\t.previous'), 'padding out of order'),
    ('signature', ('\t.ualong\t1\t# symbol signature', '\t.ualong\t2\t# symbol signature'), 'signature 1'),
    ('scope', ('\t.uashort\t2,0x6\t# S_END\n', ''), 'not closed by S_END'),
    ('label', ('..BLKE.1.0:\n', ''), 'label ..BLKE.1.0 is named but not defined'),
]


def check(text):
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, 'cv.s')
        open(path, 'w').write(text)
        p = subprocess.run([sys.executable, CVCHECK, '--labels', path], capture_output=True, text=True)
    return p.returncode, p.stdout + p.stderr


failures = []
status, out = check(GOOD)
if status != 0 or out.strip() != 'ok':
    failures.append('sound output: %d %s' % (status, out))
for what, (old, new), message in CASES:
    assert old in GOOD, what
    status, out = check(GOOD.replace(old, new, 1))
    if status != 1 or message not in out:
        failures.append('%s: status %d, %s' % (what, status, out))
for f in failures:
    print(f)
print('FAILED' if failures else 'ok')
sys.exit(1 if failures else 0)

#!/usr/bin/env python3
"""Writes the kernels too long to write by hand: dot8 (dot8.ir, dot8_fe.ir) and live (live.c,
live.ir, live_fe.ir). Run it in this folder and commit its outputs.

  dot8  the dot product with eight accumulators, eight elements a pass, the tail one at a time
  live  LIVE accumulators updated from each element of an int array: more values live across the
        loop than the allocator has registers for them
"""
LIVE = 26
KEYS = [37 * k + 1 for k in range(LIVE)]


def write(name, lines):
    with open(name, 'w') as f:
        f.write('\n'.join(lines) + '\n')


def head(w, unit, c_file, stack, formals, fe):
    w('file "%s"' % c_file)
    w('sym %s class=func sclass=defined type=I4' % unit)
    w('unit %s stack=%d' % (unit, stack))
    w('  tn sp dedicated=Sp_TN')
    w('  tn ra dedicated=Rp_TN')
    if fe:
        w('  tn ctr dedicated=Ctr_TN')
    for k, f in enumerate(formals):
        w('  formal %s type=I4 parm=%d' % (f, k + 1))


def reg_vars(w, names):
    """Register variables of the front end's form: a RADICAL TN each, the copy of a local."""
    for v in names:
        w('  tn %s flags=0x400' % v)
    for k, v in enumerate(names):
        w('  local %s_v type=I4 base=stack ofst=%d copy=%s' % (v, 8 + 4 * k, v))


class Copies:
    """The OP_REGCOPY instructions of the front end's form, each with a DUMMY result of its own."""

    def __init__(self):
        self.n = 0

    def __call__(self, value, var, line):
        self.n += 1
        return '    ins c%d = OP_REGCOPY %s %s line=%d' % (self.n, value, var, line)

    def tns(self):
        return ['  tn c%d flags=0x4' % k for k in range(1, self.n + 1)]


def dot8_pass(w, scale, line, accumulate, unique=''):
    """The eight products of a pass of dot8's main loop from line on; accumulate(j, line) adds
    product tj into sj as the form does it."""
    w('    ins x4 = %s i k2 line=%d' % (scale, line))
    w('    ins pa = OP_IADD a x4 line=%d' % line)
    w('    ins pb = OP_IADD b x4 line=%d' % line)
    for j in range(8):
        off = 'k0' if j == 0 else 'o%d' % j
        w('    ins u%d = OP_LOAD pa %s%s line=%d' % (j, off, unique, line + j))
        w('    ins v%d = OP_LOAD pb %s%s line=%d' % (j, off, unique, line + j))
        w('    ins t%d = OP_IMPY u%d v%d line=%d' % (j, j, j, line + j))
        accumulate(j, line + j)


def dot8_converted():
    L = []
    w = L.append
    w('# k_dot8(a, b, n): s0..s7 = 0; for (i = 0; i + 8 <= n; i += 8) sj += a[i + j] * b[i + j] for j = 0..7;')
    w('# for (; i < n; i++) s0 += a[i] * b[i]; return s0 + s1 + ... + s7;  (written by make_kernels.py)')
    head(w, 'k_dot8', 'dot8.c', 8, ['a', 'b', 'n'], False)
    for k in (0, 1, 2, 8):
        w('  lit k%d value=%d' % (k, k))
    for j in range(1, 8):
        w('  lit o%d value=%d' % (j, 4 * j))
    for t in ['s%d' % j for j in range(8)] + ['i', 'i8', 'x4', 'pa', 'pb', 'y4', 'u', 'v', 't']:
        w('  tn %s' % t)
    for j in range(8):
        w('  tn u%d\n  tn v%d\n  tn t%d' % (j, j, j))
    for j in range(1, 8):
        w('  tn r%d' % j)
    w('  block B1 entry=k_dot8 lines=1..1 goto=TEST8')
    for j in range(8):
        w('    ins s%d = OP_COPY k0 line=1' % j)
    w('    ins i = OP_COPY k0 line=1')
    w('  block BODY8 lines=2..10 goto=TEST8')
    dot8_pass(w, 'OP_LSHL', 2, lambda j, line: w('    ins s%d = OP_IADD s%d t%d line=%d' % (j, j, j, line)))
    w('    ins i = OP_IADD i k8 line=10')
    w('  block TEST8 lines=11..11 logif=BODY8..TEST1 cond=6 a=i8 b=n')
    w('    ins i8 = OP_IADD i k8 line=11')
    w('  block BODY1 lines=12..12 goto=TEST1')
    w('    ins y4 = OP_LSHL i k2 line=12')
    w('    ins u = OP_LOAD a y4 line=12')
    w('    ins v = OP_LOAD b y4 line=12')
    w('    ins t = OP_IMPY u v line=12')
    w('    ins s0 = OP_IADD s0 t line=12')
    w('    ins i = OP_IADD i k1 line=12')
    w('  block TEST1 lines=13..13 logif=BODY1..EXIT cond=4 a=i b=n')
    w('  block EXIT lines=14..14 return=r7')
    w('    ins r1 = OP_IADD s0 s1 line=14')
    for j in range(2, 8):
        w('    ins r%d = OP_IADD r%d s%d line=14' % (j, j - 1, j))
    return L


def dot8_fe():
    L = []
    w = L.append
    c = Copies()
    body = []
    b = body.append
    b('  block B1 entry=k_dot8 lines=1..1 logif=PRE8..G1 cond=6 a=g b=n')
    for j in range(8):
        b(c('k0', 's%d' % j, 1))
    b(c('k0', 'i', 1))
    b('    ins g = OP_IADD i k8 line=1')
    b('  block PRE8 lines=2..2 dohead goto=LOOP8 dotail=TAIL8')
    b('  block LOOP8 lines=3..11 logif=LOOP8..TAIL8 cond=6 a=g8 b=n')
    def accumulate(j, line):
        b('    ins w%d = OP_IADD s%d t%d line=%d' % (j, j, j, line))
        b(c('w%d' % j, 's%d' % j, line))
    dot8_pass(b, 'OP_ASHL', 3, accumulate, ' unique')
    b('    ins ip8 = OP_IADD i k8 line=11')
    b(c('ip8', 'i', 11))
    b('    ins g8 = OP_IADD i k8 line=11')
    b('  block TAIL8 lines=12..12 dotail ivar=i goto=G1')
    b('  block G1 lines=13..13 logif=PRE1..EXIT cond=4 a=i b=n')
    b('  block PRE1 lines=14..14 dohead goto=LOOP1 dotail=TAIL1')
    b('  block LOOP1 lines=15..16 logif=LOOP1..TAIL1 cond=4 a=i b=n')
    b('    ins y4 = OP_ASHL i k2 line=15')
    b('    ins u = OP_LOAD a y4 unique line=15')
    b('    ins v = OP_LOAD b y4 unique line=15')
    b('    ins t = OP_IMPY u v line=15')
    b('    ins w = OP_IADD s0 t line=15')
    b(c('w', 's0', 15))
    b('    ins ip1 = OP_IADD i k1 line=16')
    b(c('ip1', 'i', 16))
    b('  block TAIL1 lines=17..17 dotail ivar=i goto=EXIT')
    b('  block EXIT lines=18..18 return=r7')
    b('    ins r1 = OP_IADD s0 s1 line=18')
    for j in range(2, 8):
        b('    ins r%d = OP_IADD r%d s%d line=18' % (j, j - 1, j))
    w('# k_dot8(a, b, n) as the front end writes it: s0..s7 = 0; for (i = 0; i + 8 <= n; i += 8)')
    w('# sj += a[i + j] * b[i + j] for j = 0..7; for (; i < n; i++) s0 += a[i] * b[i]; return s0 + ... + s7;')
    w('# (register variables assigned by OP_REGCOPY only, as in sum_fe.ir; written by make_kernels.py)')
    names = ['s%d' % j for j in range(8)] + ['i']
    head(w, 'k_dot8', 'dot8.c', 8 + 4 * len(names), ['a', 'b', 'n'], True)
    for k in (0, 1, 2, 8):
        w('  lit k%d value=%d' % (k, k))
    for j in range(1, 8):
        w('  lit o%d value=%d' % (j, 4 * j))
    reg_vars(w, names)
    for t in ['g', 'g8', 'x4', 'pa', 'pb', 'ip8', 'y4', 't', 'w', 'ip1']:
        w('  tn %s' % t)
    for t in ['u', 'v'] + ['u%d' % j for j in range(8)] + ['v%d' % j for j in range(8)]:
        w('  tn %s flags=0x8 xtn=2 match=%s' % (t, t))
    for j in range(8):
        w('  tn t%d\n  tn w%d' % (j, j))
    for j in range(1, 8):
        w('  tn r%d' % j)
    L += c.tns() + body
    return L


def live_c():
    L = ['/* More values live across a loop than there are registers for them: %d accumulators, each' % LIVE,
         '   updated from every element of an int array, mixed into the result at the end.',
         '   (written by make_kernels.py) */',
         '#include <stdint.h>',
         '',
         '__attribute__((noinline)) int32_t k_live(const int32_t *a, int32_t n)',
         '{']
    L.append('    int32_t %s;' % ', '.join('s%d = 0' % k for k in range(LIVE)))
    L.append('    for (int32_t i = 0; i < n; i++) {')
    L.append('        int32_t x = a[i];')
    for k in range(LIVE):
        L.append('        s%d += x ^ %d;' % (k, KEYS[k]))
    L.append('    }')
    L.append('    int32_t r = s0;')
    for k in range(1, LIVE):
        L.append('    r = r * 31 + s%d;' % k)
    L += ['    return r;', '}']
    return L


def live_lits(w):
    w('  lit k0 value=0\n  lit k1 value=1\n  lit k2 value=2\n  lit k31 value=31')
    for k in range(LIVE):
        w('  lit key%d value=%d' % (k, KEYS[k]))


def live_converted():
    L = []
    w = L.append
    w('# k_live(a, n): s0..s%d = 0; for (i = 0; i < n; i++) { x = a[i]; sk += x ^ (37k + 1); }' % (LIVE - 1))
    w('# r = s0; r = r * 31 + sk for k = 1..%d; return r;  (written by make_kernels.py)' % (LIVE - 1))
    head(w, 'k_live', 'live.c', 8, ['a', 'n'], False)
    live_lits(w)
    for t in ['s%d' % k for k in range(LIVE)] + ['i', 'x4', 'x', 'r']:
        w('  tn %s' % t)
    for k in range(LIVE):
        w('  tn e%d' % k)
    for k in range(1, LIVE):
        w('  tn m%d' % k)
    w('  block B1 entry=k_live lines=1..1 goto=TEST')
    for k in range(LIVE):
        w('    ins s%d = OP_COPY k0 line=1' % k)
    w('    ins i = OP_COPY k0 line=1')
    w('  block BODY lines=2..3 goto=TEST')
    w('    ins x4 = OP_LSHL i k2 line=2')
    w('    ins x = OP_LOAD a x4 line=2')
    for k in range(LIVE):
        w('    ins e%d = OP_BXOR x key%d line=3' % (k, k))
        w('    ins s%d = OP_IADD s%d e%d line=3' % (k, k, k))
    w('    ins i = OP_IADD i k1 line=3')
    w('  block TEST lines=4..4 logif=BODY..EXIT cond=4 a=i b=n')
    w('  block EXIT lines=5..5 return=r')
    w('    ins r = OP_COPY s0 line=5')
    for k in range(1, LIVE):
        w('    ins m%d = OP_IMPY r k31 line=5' % k)
        w('    ins r = OP_IADD m%d s%d line=5' % (k, k))
    return L


def live_fe():
    L = []
    w = L.append
    c = Copies()
    body = []
    b = body.append
    b('  block B1 entry=k_live lines=1..1 logif=PRE..EXIT cond=4 a=i b=n')
    for k in range(LIVE):
        b(c('k0', 's%d' % k, 1))
    b(c('k0', 'i', 1))
    b('  block PRE lines=2..2 dohead goto=LOOP dotail=TAIL')
    b('  block LOOP lines=3..5 logif=LOOP..TAIL cond=4 a=i b=n')
    b('    ins x4 = OP_ASHL i k2 line=3')
    b('    ins w = OP_LOAD a x4 unique line=3')
    b(c('w', 'x', 3))
    for k in range(LIVE):
        b('    ins e%d = OP_BXOR x key%d line=4' % (k, k))
        b('    ins t%d = OP_IADD s%d e%d line=4' % (k, k, k))
        b(c('t%d' % k, 's%d' % k, 4))
    b('    ins u = OP_IADD i k1 line=5')
    b(c('u', 'i', 5))
    b('  block TAIL lines=6..6 dotail ivar=i goto=EXIT')
    b('  block EXIT lines=7..7 return=r')
    b(c('s0', 'r', 7))
    for k in range(1, LIVE):
        b('    ins m%d = OP_IMPY r k31 line=7' % k)
        b('    ins q%d = OP_IADD m%d s%d line=7' % (k, k, k))
        b(c('q%d' % k, 'r', 7))
    w('# k_live(a, n) as the front end writes it: s0..s%d = 0; for (i = 0; i < n; i++) { x = a[i];' % (LIVE - 1))
    w('# sk += x ^ (37k + 1); } r = s0; r = r * 31 + sk for k = 1..%d; return r;  (register variables' % (LIVE - 1))
    w('# assigned by OP_REGCOPY only, as in sum_fe.ir; written by make_kernels.py)')
    names = ['s%d' % k for k in range(LIVE)] + ['i', 'x', 'r']
    head(w, 'k_live', 'live.c', 8 + 4 * len(names), ['a', 'n'], True)
    live_lits(w)
    reg_vars(w, names)
    w('  tn x4\n  tn w flags=0x8 xtn=2 match=w\n  tn u')
    for k in range(LIVE):
        w('  tn e%d\n  tn t%d' % (k, k))
    for k in range(1, LIVE):
        w('  tn m%d\n  tn q%d' % (k, k))
    L += c.tns() + body
    return L


if __name__ == '__main__':
    write('dot8.ir', dot8_converted())
    write('dot8_fe.ir', dot8_fe())
    write('live.c', live_c())
    write('live.ir', live_converted())
    write('live_fe.ir', live_fe())

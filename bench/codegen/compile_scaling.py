#!/usr/bin/env python3
"""Compile time and peak memory of vxcgen as a unit grows, against powerpc-linux-gnu-gcc -O2 -S.

Generates one routine per shape and size (the block counts of --sizes, 2,000 to 64,000 by
default) as an IR fixture in the fixture language of tests/support/irwrite, turned into an IR
file by mkir, and the same routine in C:
  chain     diamonds one after the other, forward branches only, 16 variables live across all
            of them (the converted form: a variable is a TN that its own instructions redefine)
  loops     counted loops one after the other, each guarded and laid out with its DOHEAD and
            DOTAIL blocks, an if inside each loop's body
  switch    dense switches of 16 cases one after the other, each through a jump table
  live      the chain's diamonds over 48 variables, more than the registers: every variable
            lives across every block
  chain_fe  the chain as the front end writes it: its variables register-copy TNs assigned by
            OP_REGCOPY only and every other value an expression TN written once (from about
            8,000 blocks the unit has so many TNs that the optimizer lowers its level)
  cross     values crossing blocks: each step defines a value written once and read up to eight
            steps later, and stores behind a forward branch, so that the unit has about as many
            global values as blocks
  block     one block of straight-line code, its size counted in steps (the "blocks" column): each
            step loads one of 64 outside words, stores it plus one into the next through that
            word's own address, loads the first again and adds it to a running sum; the 64
            addresses, set up at the top, are more values than registers (run only when --shapes
            names it: past the default controls it still grows faster than linearly, minutes from
            16,000 steps at -XO2)
  units     a file of as many small routines as blocks, one block each (a file of generated code)
vxcgen compiles each file at the default controls, -Xreg=1, -XO2 and -XO3, gcc -O2 -S the C. For
each run the script prints the CPU seconds (user and system, as the system counts them for the
child), the peak resident memory in MiB and per IR instruction in bytes, and the growth of the
time and of the memory from the size before (the ratio of the two, measured in this run: about
2.0 per doubling is linear growth), and a last line per shape and setting with the ratio of the
time at 4x the first size given by --four (8,000 blocks by default) to that size. --chain N adds
the 20,000-TN dependence chain of tests/optimizer/cases/ir/ffa_chain.py at the optimizer levels
-Xmopt=3 and -XO3, whose peak memory is the closure of the flow-free analysis's use lists.

gcc -O2 itself grows faster than linearly on the larger loops units (minutes from 16,000
blocks); --no-gcc leaves it out. Nothing passes or fails on a time; the script exits 1 when a compile fails. Build the optimised
tree first (make opt), then
  python3 bench/codegen/compile_scaling.py --build build-opt
Usage: compile_scaling.py [--build build-opt] [--sizes 2000,4000,...] [--shapes chain,loops]
                          [--settings default,reg1] [--runs 1] [--no-gcc] [--chain 20000]
                          [--keep DIR]
"""
import argparse
import os
import resource
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
FFA_CHAIN = os.path.join(HERE, '..', '..', 'tests', 'optimizer', 'cases', 'ir', 'ffa_chain.py')
GCC = 'powerpc-linux-gnu-gcc'
SETTINGS = {
    'default': [],
    'reg1': ['-Xreg=1'],
    'XO2': ['-XO2'],
    'XO3': ['-XO3'],
}
SIZES = [2000, 4000, 8000, 16000, 32000, 64000]
SHAPES = ['chain', 'loops', 'switch', 'live', 'chain_fe', 'cross', 'block', 'units']
# The shapes a run takes when --shapes is not given.
DEFAULT_SHAPES = [s for s in SHAPES if s != 'block']
# The comparisons of the chain's LOGIF blocks (">", "<", ">=", "<=", "!=") and their C.
CONDS = [(3, '>'), (4, '<'), (5, '>='), (6, '<='), (2, '!=')]


class Unit:
    """One routine int f(int a, int n) in both languages; IR lines and C lines, and the count of
    IR instructions."""

    def __init__(self, shape, size):
        self.head = ['# written by compile_scaling.py %s %d' % (shape, size), 'file "scale.c"',
                     'sym f class=func sclass=defined type=I4']
        self.syms = []
        self.decl = []
        self.body = []
        self.c = ['/* written by compile_scaling.py %s %d */' % (shape, size), 'int f(int a, int n)', '{']
        self.ins_count = 0
        self.line = 1

    def ins(self, text):
        self.body.append('    ins %s line=%d' % (text, min(self.line, 65000)))
        self.ins_count += 1

    def block(self, text):
        self.line += 1
        self.body.append('  block %s lines=%d..%d' % (text.split(' ', 1)[0], min(self.line, 65000),
                                                     min(self.line, 65000)) +
                         (' ' + text.split(' ', 1)[1] if ' ' in text else ''))

    def ir(self, stack):
        unit = ['unit f stack=%d' % stack, '  tn sp dedicated=Sp_TN', '  tn ra dedicated=Rp_TN',
                '  tn ctr dedicated=Ctr_TN', '  formal a type=I4 parm=1', '  formal n type=I4 parm=2']
        return '\n'.join(self.head + self.syms + unit + self.decl + self.body) + '\n'


def lits(u, count):
    u.decl += ['  lit k%d value=%d' % (k, k) for k in range(count)]


def start_vars(u, nvars):
    """Variables s0.. as TNs of their own, s_j = a + j in the entry block."""
    u.decl += ['  tn s%d' % j for j in range(nvars)] + ['  tn t', '  tn r']
    u.body.append('  block B0 entry=f lines=1..1 goto=C1')
    for j in range(nvars):
        u.ins('s%d = OP_IADD a k%d' % (j, j % 16))
    u.c += ['    int t, r;'] + ['    int s%d = a + %d;' % (j, j % 16) for j in range(nvars)]


def finish_vars(u, name, nvars):
    """The exit block: the exclusive or of every variable."""
    u.block('%s return=r' % name)
    u.ins('r = OP_BXOR s0 s1')
    for j in range(2, nvars):
        u.ins('r = OP_BXOR r s%d' % j)
    u.c += ['    r = s0 ^ s1;'] + ['    r ^= s%d;' % j for j in range(2, nvars)] + ['    return r;', '}']


def step_vars(k, nvars):
    """The variables that diamond k reads and writes (p, q, w, x, y, u, v) and its test."""
    return (k % nvars, (k * 7 + 3) % nvars, (k * 5 + 1) % nvars, (k * 3 + 2) % nvars, (k * 11 + 5) % nvars,
            (k * 13 + 4) % nvars, (k * 17 + 6) % nvars) + CONDS[k % len(CONDS)]


def diamonds(u, steps, nvars):
    """Step k: block Ck computes and tests two variables, Tk (taken when the test holds) changes
    another, both go on to C(k+1)."""
    for k in range(1, steps + 1):
        p, q, w, x, y, u_, v, cond, cop = step_vars(k, nvars)
        u.block('C%d logif=T%d..C%d cond=%d a=s%d b=s%d' % (k, k, k + 1, cond, x, y))
        u.ins('t = OP_IADD s%d s%d' % (p, q))
        u.ins('s%d = OP_BXOR t s%d' % (w, v))
        u.ins('s%d = OP_IADD s%d k1' % (p, p))
        u.block('T%d goto=C%d' % (k, k + 1))
        u.ins('t = OP_ISUB s%d s%d' % (u_, v))
        u.ins('s%d = OP_IADD t k3' % u_)
        u.c += ['    t = s%d + s%d;' % (p, q), '    s%d = t ^ s%d;' % (w, v), '    s%d = s%d + 1;' % (p, p),
                '    if (s%d %s s%d) { t = s%d - s%d; s%d = t + 3; }' % (x, cop, y, u_, v, u_)]


def shape_chain(size, nvars=16, shape='chain'):
    u = Unit(shape, size)
    lits(u, 16)
    start_vars(u, nvars)
    steps = max(1, (size - 2) // 2)
    diamonds(u, steps, nvars)
    finish_vars(u, 'C%d' % (steps + 1), nvars)
    return u.ir(8), '\n'.join(u.c) + '\n', u.ins_count


def shape_live(size):
    return shape_chain(size, 48, 'live')


def shape_loops(size):
    """Loop k: Gk sets i and guards, Pk is the DOHEAD, Lk tests a variable, Ak changes it, Bk
    counts and closes the loop, Ek is the DOTAIL."""
    nvars = 16
    u = Unit('loops', size)
    lits(u, 16)
    u.decl.append('  tn i')
    start_vars(u, nvars)
    loops = max(1, (size - 2) // 6)
    for k in range(1, loops + 1):
        p, q, w = k % nvars, (k * 7 + 3) % nvars, (k * 5 + 1) % nvars
        u.block('C%d logif=P%d..C%d cond=4 a=i b=n' % (k, k, k + 1))
        u.ins('i = OP_COPY k0')
        u.block('P%d dohead goto=L%d dotail=E%d' % (k, k, k))
        u.block('L%d logif=A%d..B%d cond=3 a=s%d b=i' % (k, k, k, q))
        u.ins('t = OP_IADD s%d i' % p)
        u.ins('s%d = OP_BXOR t s%d' % (p, w))
        u.block('A%d goto=B%d' % (k, k))
        u.ins('s%d = OP_IADD s%d k%d' % (q, q, 1 + k % 15))
        u.block('B%d logif=L%d..E%d cond=4 a=i b=n' % (k, k, k))
        u.ins('s%d = OP_ISUB s%d s%d' % (w, w, p))
        u.ins('i = OP_IADD i k1')
        u.block('E%d dotail ivar=i goto=C%d' % (k, k + 1))
        u.c += ['    for (int i = 0; i < n; i++) {', '        t = s%d + i;' % p, '        s%d = t ^ s%d;' % (p, w),
                '        if (s%d > i) s%d += %d;' % (q, q, 1 + k % 15), '        s%d -= s%d;' % (w, p), '    }']
    finish_vars(u, 'C%d' % (loops + 1), nvars)
    return u.ir(8), '\n'.join(u.c) + '\n', u.ins_count


CASE_OPS = [('OP_IADD', '+'), ('OP_BXOR', '^'), ('OP_ISUB', '-'), ('OP_BOR', '|')]


def shape_switch(size):
    """Switch k: Ck loads the target of case s_x & 15 from its table, Dk_c are the cases, each
    going on to C(k+1)."""
    nvars = 16
    u = Unit('switch', size)
    lits(u, 16)
    start_vars(u, nvars)
    u.decl.append('  tn sel')
    switches = max(1, (size - 2) // 17)
    for k in range(1, switches + 1):
        u.syms.append('sym tab%d class=var sclass=static type=I4 name="L..SW.%d"' % (k, k))
        u.decl += ['  lit l%d str="L..SW.%d"' % (k, k), '  tn x%d flags=0x8 xtn=2 match=x%d' % (k, k)]
        x = k % nvars
        targets = ','.join('D%d_%d' % (k, c) for c in range(16))
        u.block('C%d vargoto=x%d list=tab%d targets=%s' % (k, k, k, targets))
        u.ins('sel = OP_BAND s%d k15' % x)
        u.ins('sel = OP_LSHL sel k2')
        u.ins('t = OP_ILDLIT l%d' % k)
        u.ins('x%d = OP_LOAD t sel unique' % k)
        u.c.append('    switch (s%d & 15) {' % x)
        for c in range(16):
            y = (k + c * 3 + 1) % nvars
            op, cop = CASE_OPS[c % len(CASE_OPS)]
            u.block('D%d_%d goto=C%d' % (k, c, k + 1))
            u.ins('s%d = %s s%d k%d' % (y, op, y, c))
            u.c.append('    case %d: s%d = s%d %s %d; break;' % (c, y, y, cop, c))
        u.c.append('    }')
    finish_vars(u, 'C%d' % (switches + 1), nvars)
    return u.ir(8), '\n'.join(u.c) + '\n', u.ins_count


def shape_chain_fe(size):
    """The chain in the front end's form: each variable sJ a register-copy TN with its home,
    every expression a TN of its own, every assignment an OP_REGCOPY with a DUMMY result."""
    nvars = 16
    u = Unit('chain_fe', size)
    lits(u, 16)
    fresh = [0]

    def tn(flags=''):
        fresh[0] += 1
        u.decl.append('  tn e%d%s' % (fresh[0], flags))
        return 'e%d' % fresh[0]

    def assign(var, value):
        u.ins('%s = OP_REGCOPY %s s%d' % (tn(' flags=0x4'), value, var))

    u.decl += ['  tn s%d flags=0x400 def=none' % j for j in range(nvars)]
    u.decl += ['  local v%d type=I4 base=stack ofst=%d copy=s%d' % (j, 8 + 4 * j, j) for j in range(nvars)]
    u.body.append('  block B0 entry=f lines=1..1 goto=C1')
    for j in range(nvars):
        e = tn()
        u.ins('%s = OP_IADD a k%d' % (e, j))
        assign(j, e)
    u.c += ['    int t, r;'] + ['    int s%d = a + %d;' % (j, j) for j in range(nvars)]
    steps = max(1, (size - 2) // 2)
    for k in range(1, steps + 1):
        p, q, w, x, y, u_, v, cond, cop = step_vars(k, nvars)
        u.block('C%d logif=T%d..C%d cond=%d a=s%d b=s%d' % (k, k, k + 1, cond, x, y))
        e1 = tn()
        u.ins('%s = OP_IADD s%d s%d' % (e1, p, q))
        e2 = tn()
        u.ins('%s = OP_BXOR %s s%d' % (e2, e1, v))
        assign(w, e2)
        e3 = tn()
        u.ins('%s = OP_IADD s%d k1' % (e3, p))
        assign(p, e3)
        u.block('T%d goto=C%d' % (k, k + 1))
        e4 = tn()
        u.ins('%s = OP_ISUB s%d s%d' % (e4, u_, v))
        e5 = tn()
        u.ins('%s = OP_IADD %s k3' % (e5, e4))
        assign(u_, e5)
        u.c += ['    t = s%d + s%d;' % (p, q), '    s%d = t ^ s%d;' % (w, v), '    s%d = s%d + 1;' % (p, p),
                '    if (s%d %s s%d) { t = s%d - s%d; s%d = t + 3; }' % (x, cop, y, u_, v, u_)]
    u.block('C%d return=r' % (steps + 1))
    prev = 's0'
    for j in range(1, nvars):
        e = tn()
        u.ins('%s = OP_BXOR %s s%d' % (e, prev, j))
        prev = e
    u.decl.append('  tn r')
    u.ins('r = OP_COPY %s' % prev)
    u.c += ['    r = s0 ^ s1;'] + ['    r ^= s%d;' % j for j in range(2, nvars)] + ['    return r;', '}']
    return u.ir(8 + 4 * nvars), '\n'.join(u.c) + '\n', u.ins_count


def shape_cross(size):
    """Values crossing blocks: step k defines value x_k in Ck from values of the last eight steps
    and, behind a forward branch, y_k in Tk; each is a TN written once and read up to eight steps
    later, so the unit has about as many global values as blocks."""
    u = Unit('cross', size)
    lits(u, 16)
    u.decl += ['  tn x0', '  tn r']
    u.body.append('  block B0 entry=f lines=1..1 goto=C1')
    u.ins('x0 = OP_IADD a k1')
    u.c += ['    int x0 = a + 1;']
    steps = max(1, (size - 2) // 2)
    old = lambda k, d: 'x%d' % max(0, k - d)
    for k in range(1, steps + 1):
        cond, cop = CONDS[k % len(CONDS)]
        u.decl += ['  tn x%d' % k, '  tn y%d' % k, '  tn z%d' % k, '  tn m%d flags=4' % k]
        a1, a2, a3 = old(k, 1), old(k, 3), old(k, 8)
        u.block('C%d logif=T%d..C%d cond=%d a=%s b=%s' % (k, k, k + 1, cond, a1, old(k, 5)))
        u.ins('z%d = OP_IADD %s %s' % (k, a1, a2))
        u.ins('x%d = OP_BXOR z%d %s' % (k, k, a3))
        u.block('T%d goto=C%d' % (k, k + 1))
        u.ins('y%d = OP_ISUB %s %s' % (k, old(k, 2), old(k, 7)))
        u.ins('m%d = OP_STORE y%d a k%d unique' % (k, k, 4 * (k % 4)))
        u.c += ['    int z%d = %s + %s;' % (k, a1, a2), '    int x%d = z%d ^ %s;' % (k, k, a3),
                '    if (%s %s %s) p[%d] = %s - %s;' % (a1, cop, old(k, 5), k % 4, old(k, 2), old(k, 7))]
    u.block('C%d return=r' % (steps + 1))
    u.ins('r = OP_BXOR x%d x%d' % (steps, max(0, steps - 1)))
    u.c += ['    return x%d ^ x%d;' % (steps, max(0, steps - 1)), '}']
    u.c[1] = 'int f(int *p, int n)'
    u.c.insert(3, '    int a = (int)(long)p;')
    return u.ir(8), '\n'.join(u.c) + '\n', u.ins_count


def shape_block(size):
    """Step i: a_i = g[i % 64], g[(i + 1) % 64] = a_i + 1, b_i = g[i % 64] again, r += b_i; each
    word's address p_j a TN set once at the top."""
    nwords = 64
    u = Unit('block', size)
    lits(u, 2)
    u.syms += ['sym g%d class=var sclass=extern type=I4 more=0x400000' % j for j in range(nwords)]
    for j in range(nwords):
        u.decl += ['  lit s%d str="g%d"' % (j, j), '  tn p%d' % j]
    steps = max(1, size)
    u.body.append('  block B1 entry=f lines=1..1 return=r%d' % (steps - 1))
    for j in range(nwords):
        u.ins('p%d = OP_COPY s%d' % (j, j))
    for i in range(steps):
        a, b = i % nwords, (i + 1) % nwords
        u.decl += ['  tn a%d flags=0x8 xtn=2 match=a%d' % (i, i), '  tn w%d flags=0x8 xtn=2 match=w%d' % (i, i),
                   '  tn m%d flags=0x14 share=w%d' % (i, i), '  tn b%d flags=0x8 xtn=2 match=b%d' % (i, i),
                   '  tn r%d' % i]
        u.ins('a%d = OP_LOAD p%d k0 unique tree=(TK_ID g%d)' % (i, a, a))
        u.ins('w%d = OP_IADD a%d k1' % (i, i))
        u.ins('m%d = OP_STORE w%d p%d k0 unique tree=(TO_LET (TK_ID g%d) (TO_TN w%d))' % (i, i, b, b, i))
        u.ins('b%d = OP_LOAD p%d k0 unique tree=(TK_ID g%d)' % (i, a, a))
        u.ins('r%d = OP_IADD %s b%d' % (i, ('r%d' % (i - 1)) if i else 'b0', i))
        u.c.append('    g%d = g%d + 1;' % (b, a))
        u.c.append('    r %s g%d;' % ('+=' if i else '= g%d +' % a, a))
    u.c.insert(1, 'extern int %s;' % ', '.join('g%d' % j for j in range(nwords)))
    u.c.insert(4, '    int r;')
    u.c += ['    return r;', '}']
    return u.ir(8), '\n'.join(u.c) + '\n', u.ins_count


def shape_units(size):
    """One routine of one block per block of the size: fK(a, n) = (a + K) * n, a file of many small
    routines as generated code gives."""
    ir = ['# written by compile_scaling.py units %d' % size, 'file "scale.c"']
    ir += ['sym f%d class=func sclass=defined type=I4' % k for k in range(size)]
    c = ['/* written by compile_scaling.py units %d */' % size]
    for k in range(size):
        ir += ['unit f%d stack=8' % k, '  tn sp dedicated=Sp_TN', '  tn ra dedicated=Rp_TN',
               '  formal a type=I4 parm=1', '  formal n type=I4 parm=2', '  lit k value=%d' % (k % 30000 + 1),
               '  tn s', '  tn t', '  block B1 entry=f%d lines=1..1 return=t' % k,
               '    ins s = OP_IADD a k line=1', '    ins t = OP_IMPY s n line=1']
        c.append('int f%d(int a, int n) { return (a + %d) * n; }' % (k, k % 30000 + 1))
    return '\n'.join(ir) + '\n', '\n'.join(c) + '\n', 2 * size


SHAPE_MAKERS = {'chain': shape_chain, 'loops': shape_loops, 'switch': shape_switch, 'live': shape_live,
                'chain_fe': shape_chain_fe, 'cross': shape_cross, 'block': shape_block, 'units': shape_units}


# A child forked from this script starts its peak resident memory at the script's own (the
# generated units), so the peak is read by GNU time, whose own child the command is.
TIME = '/usr/bin/time'


def measure(cmd, runs, cwd=None):
    """The best CPU seconds (user + system of the child) over runs and the peak resident memory
    in KiB; None when the command fails."""
    best, peak = None, 0
    peak_file = os.path.join(cwd or '.', 'peak.txt')
    if os.access(TIME, os.X_OK):
        cmd = [TIME, '-f', '%M', '-o', peak_file] + cmd
    for _ in range(runs):
        with open(os.devnull, 'w') as null:
            p = subprocess.Popen(cmd, stdout=null, stderr=subprocess.PIPE, cwd=cwd)
            err = p.stderr.read()
            _, status, ru = os.wait4(p.pid, 0)
            p.stderr.close()
            p.returncode = status
        if status != 0:
            sys.stderr.write('failed (%d): %s\n%s' % (status, ' '.join(cmd), err.decode(errors='replace')[-2000:]))
            return None, None
        cpu = ru.ru_utime + ru.ru_stime
        best = cpu if best is None else min(best, cpu)
        if cmd[0] == TIME:
            with open(peak_file) as f:
                peak = max(peak, int(f.read().split()[-1]))
        else:
            peak = max(peak, ru.ru_maxrss)
    return best, peak


def ratio(a, b):
    return '%.2f' % (a / b) if a is not None and b else '-'


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--build', default='build-opt')
    ap.add_argument('--sizes', default=','.join(str(s) for s in SIZES))
    ap.add_argument('--shapes', default=','.join(DEFAULT_SHAPES))
    ap.add_argument('--settings', default=','.join(SETTINGS))
    ap.add_argument('--four', type=int, default=8000)
    ap.add_argument('--runs', type=int, default=1)
    ap.add_argument('--no-gcc', action='store_true')
    ap.add_argument('--chain', type=int, default=0)
    ap.add_argument('--keep', default=None)
    args = ap.parse_args()
    vxcgen = os.path.abspath(os.path.join(args.build, 'bin', 'vxcgen'))
    mkir = os.path.abspath(os.path.join(args.build, 'tests', 'support', 'irwrite', 'mkir'))
    sizes = [int(s) for s in args.sizes.split(',') if s]
    settings = [s for s in args.settings.split(',') if s]
    runs = [(name, SETTINGS[name]) for name in settings]
    if not args.no_gcc:
        runs.append(('gcc-O2', None))
    failed = False
    tmp_obj = None if args.keep else tempfile.TemporaryDirectory()
    tmp = args.keep or tmp_obj.name
    os.makedirs(tmp, exist_ok=True)
    print('%-9s %-8s %7s %8s %9s %8s %9s %9s %7s' % ('shape', 'setting', 'blocks', 'ir-ins', 'cpu-s', 'growth',
                                                      'peak-MiB', 'B/ir-ins', 'growth'))
    for shape in [s for s in args.shapes.split(',') if s]:
        files = {}
        for size in sizes:
            ir, c, count = SHAPE_MAKERS[shape](size)
            base = os.path.join(tmp, '%s_%d' % (shape, size))
            with open(base + '.ir', 'w') as f:
                f.write(ir)
            with open(base + '.c', 'w') as f:
                f.write(c)
            subprocess.run([mkir, base + '.ir', '-o', base + '.B'], check=True)
            files[size] = (base, count)
        for name, opts in runs:
            prev, times = None, {}
            for size in sizes:
                base, count = files[size]
                if opts is None:
                    cmd = [GCC, '-O2', '-S', '-fwrapv', '-o', base + '.gcc.s', base + '.c']
                else:
                    cmd = [vxcgen] + opts + ['-b', base + '.B', '-s', base + '.%s.s' % name, '-d',
                                             base + '.%s.D' % name]
                cpu, peak = measure(cmd, args.runs, cwd=tmp)
                if cpu is None:
                    failed = True
                    print('%-9s %-8s %7d %8d failed' % (shape, name, size, count))
                    prev = None
                    continue
                times[size] = cpu
                print('%-9s %-8s %7d %8d %9.2f %8s %9.1f %9.0f %7s' % (
                    shape, name, size, count, cpu, ratio(cpu, prev[0]) if prev else '-', peak / 1024.0,
                    peak * 1024.0 / count, ratio(peak, prev[1]) if prev else '-'))
                sys.stdout.flush()
                prev = (cpu, peak)
            four = args.four
            if four in times and four * 4 in times:
                print('%-9s %-8s 4x from %d blocks: time x%s' % (shape, name, four, ratio(times[four * 4], times[four])))
    if args.chain:
        base = os.path.join(tmp, 'ffa_chain_%d' % args.chain)
        subprocess.run([sys.executable, FFA_CHAIN, str(args.chain), base + '.ir'], check=True)
        subprocess.run([mkir, base + '.ir', '-o', base + '.B'], check=True)
        for opts in (['-Xmopt=3'], ['-XO3']):
            cmd = [vxcgen] + opts + ['-b', base + '.B', '-s', base + '.s', '-d', base + '.D']
            cpu, peak = measure(cmd, args.runs, cwd=tmp)
            if cpu is None:
                failed = True
                continue
            print('ffa_chain %d TNs %s: cpu-s %.2f peak-MiB %.1f' % (args.chain, ' '.join(opts), cpu, peak / 1024.0))
    if tmp_obj:
        tmp_obj.cleanup()
    sys.exit(1 if failed else 0)


if __name__ == '__main__':
    main()

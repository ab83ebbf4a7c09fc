#!/usr/bin/env python3
"""Writes the pressure suite's fixtures (fixtures/NAME: NAME.ir, twin.c, harness.c, run.cfg and
stubs.S for the fixtures with calls). Each unit keeps more values live than the registers hold,
in one block, around loops or across calls. Run it again after changing it; the files are kept
under version control as written."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
GRID = '0, 1, -1, 2, 3, 7, 31, 127, -128, 255, 32767, -32768, 65535, INT32_MAX, INT32_MIN, 65537, 1000003'

HEAD = '''#include <limits.h>
#include <stdint.h>
#include <stdio.h>

#include "run_harness.h"

#define N(a) ((int)(sizeof(a) / sizeof((a)[0])))
#define W(p) ((uint32_t)(uintptr_t)(p))

static const int32_t grid[] = {%s};
static char what[96];
''' % GRID


def write(name, files):
    d = os.path.join(HERE, 'fixtures', name)
    os.makedirs(d, exist_ok=True)
    for fname, text in files.items():
        with open(os.path.join(d, fname), 'w') as f:
            f.write(text)


def lits(names_values):
    return ''.join('  lit %s value=%d\n' % nv for nv in names_values)


def wide():
    n = 30
    ir = ['# wide.ir: thirty values live at once in one block, two more than the general registers:',
          '# v1..v30 count up from a, and the sums take them back from v30 to v1.',
          'file "wide.c"', 'sym wide class=func sclass=defined type=I4', 'unit wide stack=8',
          '  tn sp dedicated=Sp_TN', '  tn ra dedicated=Rp_TN', '  formal a type=I4 parm=1']
    ir += ['  lit c%d value=%d' % (k, k * 7 + 1) for k in range(1, n + 1)]
    ir += ['  tn v%d' % k for k in range(1, n + 1)] + ['  tn u%d' % k for k in range(1, n)]
    ir += ['  block B1 entry=wide lines=1..2 return=u1', '    ins v1 = OP_IADD a c1 unique line=1']
    ir += ['    ins v%d = OP_IADD v%d c%d unique line=1' % (k, k - 1, k) for k in range(2, n + 1)]
    ir += ['    ins u%d = OP_IADD v%d v%d unique line=2' % (n - 1, n, n - 1)]
    ir += ['    ins u%d = OP_IADD u%d v%d unique line=2' % (k, k + 1, k) for k in range(n - 2, 0, -1)]
    twin = '''/* The C twin of wide.ir, in unsigned arithmetic so that the sums wrap as the machine's do. */
#include <stdint.h>

int32_t c_wide(int32_t a)
{
    uint32_t v[%d];
    v[0] = (uint32_t)a + 8u;
    for (int k = 1; k < %d; k++)
        v[k] = v[k - 1] + (uint32_t)(7 * (k + 1) + 1);
    uint32_t u = v[%d] + v[%d];
    for (int k = %d; k >= 0; k--)
        u += v[k];
    return (int32_t)u;
}
''' % (n, n, n - 1, n - 2, n - 3)
    harness = '''/* Calls wide over the value grid through call_checked and compares it with the twin. */
''' + HEAD + '''
int32_t wide(int32_t), c_wide(int32_t);

int main(void)
{
    for (int i = 0; i < N(grid); i++) {
        snprintf(what, sizeof what, "wide(%d)", (int)grid[i]);
        vx_check(what, vx_call("wide", wide, 1, (uint32_t)grid[i]), (uint32_t)c_wide(grid[i]));
    }
    return vx_done();
}
'''
    write('wide', {'wide.ir': '\n'.join(ir) + '\n', 'twin.c': twin, 'harness.c': harness,
                   'run.cfg': '# Thirty values live at once in one block.\n'})


def loopwide():
    n = 30
    ir = ['# loopwide.ir: thirty values made before a counted loop, each updated in the loop and all',
          '# summed after it: more globals than general registers, live around the loop. The loop is',
          '# laid out as the front end lays out a for loop (guard, DOHEAD, loop, DOTAIL).',
          'file "loopwide.c"', 'sym loopwide class=func sclass=defined type=I4', 'unit loopwide stack=8',
          '  tn sp dedicated=Sp_TN', '  tn ra dedicated=Rp_TN', '  tn ctr dedicated=Ctr_TN',
          '  formal a type=I4 parm=1', '  formal m type=I4 parm=2', '  lit k0 value=0', '  lit k1 value=1']
    ir += ['  lit c%d value=%d' % (k, k * 5 + 3) for k in range(1, n + 1)]
    ir += ['  tn v%d def=none' % k for k in range(1, n + 1)] + ['  tn i def=none']
    ir += ['  tn u%d' % k for k in range(1, n)]
    ir += ['  block B1 entry=loopwide lines=1..1 logif=PRE..EXIT cond=4 a=i b=m']
    ir += ['    ins v%d = OP_IADD a c%d unique line=1' % (k, k) for k in range(1, n + 1)]
    ir += ['    ins i = OP_COPY k0 line=1', '  block PRE lines=2..2 dohead goto=LOOP dotail=TAIL',
           '  block LOOP lines=3..4 logif=LOOP..TAIL cond=4 a=i b=m']
    ir += ['    ins v%d = OP_IADD v%d v%d unique line=3' % (k, k, k % n + 1) for k in range(1, n + 1)]
    ir += ['    ins i = OP_IADD i k1 unique line=4', '  block TAIL lines=5..5 dotail ivar=i goto=EXIT',
           '  block EXIT lines=6..6 return=u1']
    ir += ['    ins u%d = OP_IADD v%d v%d unique line=6' % (n - 1, n, n - 1)]
    ir += ['    ins u%d = OP_IADD u%d v%d unique line=6' % (k, k + 1, k) for k in range(n - 2, 0, -1)]
    twin = '''/* The C twin of loopwide.ir, in unsigned arithmetic so that the sums wrap as the machine's do. */
#include <stdint.h>

int32_t c_loopwide(int32_t a, int32_t m)
{
    uint32_t v[%d];
    for (int k = 0; k < %d; k++)
        v[k] = (uint32_t)a + (uint32_t)((k + 1) * 5 + 3);
    for (int32_t i = 0; i < m; i++)
        for (int k = 0; k < %d; k++)
            v[k] += v[(k + 1) %% %d];
    uint32_t u = v[%d] + v[%d];
    for (int k = %d; k >= 0; k--)
        u += v[k];
    return (int32_t)u;
}
''' % (n, n, n, n, n - 1, n - 2, n - 3)
    harness = '''/* Calls loopwide over the value grid and trip counts 0, 1, 2, 5 and 17 through call_checked. */
''' + HEAD + '''
int32_t loopwide(int32_t, int32_t), c_loopwide(int32_t, int32_t);

int main(void)
{
    static const int32_t trips[] = {0, 1, 2, 5, 17, -3};
    for (int i = 0; i < N(grid); i++)
        for (int t = 0; t < N(trips); t++) {
            snprintf(what, sizeof what, "loopwide(%d, %d)", (int)grid[i], (int)trips[t]);
            vx_check(what, vx_call("loopwide", loopwide, 2, (uint32_t)grid[i], (uint32_t)trips[t]),
                     (uint32_t)c_loopwide(grid[i], trips[t]));
        }
    return vx_done();
}
'''
    write('loopwide', {'loopwide.ir': '\n'.join(ir) + '\n', 'twin.c': twin, 'harness.c': harness,
                       'run.cfg': '# Thirty values live around a counted loop.\n'})


def floatwide():
    n = 34
    ir = ['# floatwide.ir: thirty-four doubles live at once, two more than the floating registers:',
          '# v1 and v2 are loaded, each later one is the sum of the two before, and the sums take them',
          '# back from v34 to v1; the result is stored through the second argument.',
          'file "floatwide.c"', 'sym floatwide class=func sclass=defined type=I4', 'unit floatwide stack=8',
          '  tn sp dedicated=Sp_TN', '  tn ra dedicated=Rp_TN', '  formal x type=I4 parm=1',
          '  formal out type=I4 parm=2', '  lit k0 value=0', '  lit k8 value=8']
    ir += ['  tn v%d size=8 float' % k for k in range(1, n + 1)] + ['  tn u%d size=8 float' % k for k in range(1, n)]
    ir += ['  tn m flags=4', '  tn z', '  block B1 entry=floatwide lines=1..3 return=z',
           '    ins v1 = OP_LOADDOUBLE x k0 unique line=1', '    ins v2 = OP_LOADDOUBLE x k8 unique line=1']
    ir += ['    ins v%d = OP_FADDDDD v%d v%d unique line=2' % (k, k - 1, k - 2) for k in range(3, n + 1)]
    ir += ['    ins u%d = OP_FADDDDD v%d v%d unique line=3' % (n - 1, n, n - 1)]
    ir += ['    ins u%d = OP_FADDDDD u%d v%d unique line=3' % (k, k + 1, k) for k in range(n - 2, 0, -1)]
    ir += ['    ins m = OP_STOREDOUBLE u1 out k0 line=3', '    ins z = OP_COPY k0 line=3']
    twin = '''/* The C twin of floatwide.ir: the same additions in the same order. */
#include <stdint.h>

int32_t c_floatwide(const double *x, double *out)
{
    double v[%d];
    v[0] = x[0];
    v[1] = x[1];
    for (int k = 2; k < %d; k++)
        v[k] = v[k - 1] + v[k - 2];
    double u = v[%d] + v[%d];
    for (int k = %d; k >= 0; k--)
        u = u + v[k];
    *out = u;
    return 0;
}
''' % (n, n, n - 1, n - 2, n - 3)
    harness = '''/* Calls floatwide over pairs of doubles through call_checked; the stored sums are compared
   bit for bit with the twin's. */
''' + HEAD + '''#include <string.h>

int32_t floatwide(const double *, double *), c_floatwide(const double *, double *);

static uint64_t bits(double d)
{
    uint64_t b;
    memcpy(&b, &d, sizeof b);
    return b;
}

int main(void)
{
    static const double vals[] = {0.0, 1.0, -1.0, 0.5, 3.25, -7.125, 1e-3, 1e10, -2.5e-7};
    (void)grid;
    for (int i = 0; i < N(vals); i++)
        for (int j = 0; j < N(vals); j++) {
            double x[2] = {vals[i], vals[j]}, out = -99.0, want = -98.0;
            snprintf(what, sizeof what, "floatwide(%g, %g)", vals[i], vals[j]);
            vx_check(what, vx_call("floatwide", floatwide, 2, W(x), W(&out)), 0);
            c_floatwide(x, &want);
            vx_check(what, bits(out), bits(want));
        }
    return vx_done();
}
'''
    write('floatwide', {'floatwide.ir': '\n'.join(ir) + '\n', 'twin.c': twin, 'harness.c': harness,
                        'run.cfg': '# Thirty-four doubles live at once in one block.\n'})


def callvals():
    ir = '''# callvals.ir: a counted loop that calls g on every trip while a, b, c and the running sum
# stay live across the call; g is reached through a clobbering stub.
file "callvals.c"
sym callvals class=func sclass=defined type=I4
sym st_g class=func sclass=extern type=I4 flags=0x80 more=0x400000
unit callvals stack=8
  tn sp dedicated=Sp_TN
  tn ra dedicated=Rp_TN
  tn ctr dedicated=Ctr_TN
  formal a type=I4 parm=1
  formal n type=I4 parm=2
  lit k0 value=0
  lit k1 value=1
  lit k3 value=3
  lit k11 value=11
  tn b
  tn c
  tn s def=none
  tn i def=none
  tn t
  tn x
  tn y
  tn z
  block B1 entry=callvals lines=1..1 logif=PRE..EXIT cond=4 a=i b=n
    ins b = OP_IADD a k11 line=1
    ins c = OP_IMPY a k3 line=1
    ins s = OP_COPY k0 line=1
    ins i = OP_COPY k0 line=1
  block PRE lines=2..2 dohead goto=LOOP dotail=TAIL
  block LOOP lines=3..4 flags=0x20 logif=LOOP..TAIL cond=4 a=i b=n
    call t = st_g(i) line=3
    ins x = OP_IADD s t unique line=3
    ins y = OP_IADD x a unique line=3
    ins z = OP_IADD y b unique line=3
    ins s = OP_IADD z c unique line=3
    ins i = OP_IADD i k1 unique line=4
  block TAIL lines=5..5 dotail ivar=i goto=EXIT
  block EXIT lines=6..6 return=s
'''
    twin = '''/* The C twin of callvals.ir, in unsigned arithmetic. */
#include <stdint.h>

int32_t g(int32_t);

int32_t c_callvals(int32_t a, int32_t n)
{
    uint32_t b = (uint32_t)a + 11u, c = (uint32_t)a * 3u, s = 0;
    for (int32_t i = 0; i < n; i++)
        s = s + (uint32_t)g(i) + (uint32_t)a + b + c;
    return (int32_t)s;
}
'''
    harness = '''/* Calls callvals over the value grid and trip counts through call_checked; g is reached
   through the clobbering stub st_g (stubs.S). */
''' + HEAD + '''
int32_t callvals(int32_t, int32_t), c_callvals(int32_t, int32_t);

int32_t g(int32_t i) { return i * 7 - 2; }

int main(void)
{
    static const int32_t trips[] = {0, 1, 2, 9};
    for (int i = 0; i < N(grid); i++)
        for (int t = 0; t < N(trips); t++) {
            snprintf(what, sizeof what, "callvals(%d, %d)", (int)grid[i], (int)trips[t]);
            vx_check(what, vx_call("callvals", callvals, 2, (uint32_t)grid[i], (uint32_t)trips[t]),
                     (uint32_t)c_callvals(grid[i], trips[t]));
        }
    return vx_done();
}
'''
    stubs = '''/* stubs.S: the clobbering stub through which callvals reaches g (harness.c). */

	.include "clobber_stub.inc"

	CLOBBER_STUB st_g, g, i32, 0
'''
    write('callvals', {'callvals.ir': ir, 'twin.c': twin, 'harness.c': harness, 'stubs.S': stubs,
                       'run.cfg': '# Values live across a call inside a counted loop.\n'})


def twoentry():
    ir = '''# twoentry.ir: a unit with two entry points, f and f2, that meet in a shared block which uses
# the value each entry computes from both of its arguments.
file "twoentry.c"
sym f class=func sclass=defined type=I4
sym f2 class=func sclass=defined type=I4
unit f stack=8 entries=2
  entry f f2
  tn sp dedicated=Sp_TN
  tn ra dedicated=Rp_TN
  formal a type=I4 parm=1
  formal b type=I4 parm=2
  lit k1 value=1
  lit k2 value=2
  lit k5 value=5
  tn s def=none
  tn q0
  tn q1
  tn r
  label B3 more=0x20000000
  block B1 entry=f lines=1..1 goto=B3
    ins q0 = OP_IADD a k1 line=1
    ins s = OP_IADD q0 b line=1
  block B2 entry=f2 lines=2..2 goto=B3
    ins q1 = OP_IMPY a k5 line=2
    ins s = OP_IADD q1 b line=2
  block B3 lines=3..3 return=r
    ins r = OP_IADD s k2 line=3
'''
    twin = '''/* The C twin of twoentry.ir. */
#include <stdint.h>

int32_t c_f(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + 1u + (uint32_t)b + 2u); }
int32_t c_f2(int32_t a, int32_t b) { return (int32_t)((uint32_t)a * 5u + (uint32_t)b + 2u); }
'''
    harness = '''/* Calls both entry points over the value grid through call_checked. */
''' + HEAD + '''
int32_t f(int32_t, int32_t), c_f(int32_t, int32_t);
int32_t f2(int32_t, int32_t), c_f2(int32_t, int32_t);

int main(void)
{
    for (int i = 0; i < N(grid); i++)
        for (int j = 0; j < N(grid); j += 3) {
            snprintf(what, sizeof what, "f(%d, %d)", (int)grid[i], (int)grid[j]);
            vx_check(what, vx_call("f", f, 2, (uint32_t)grid[i], (uint32_t)grid[j]), (uint32_t)c_f(grid[i], grid[j]));
            snprintf(what, sizeof what, "f2(%d, %d)", (int)grid[i], (int)grid[j]);
            vx_check(what, vx_call("f2", f2, 2, (uint32_t)grid[i], (uint32_t)grid[j]), (uint32_t)c_f2(grid[i], grid[j]));
        }
    return vx_done();
}
'''
    write('twoentry', {'twoentry.ir': ir, 'twin.c': twin, 'harness.c': harness,
                       'run.cfg': '# Two entry points meeting in one block.\n'})


def nest3():
    ir = '''# nest3.ir: three nested counted loops, each laid out as the front end lays out a for loop
# (guard, DOHEAD, loop, DOTAIL), the sum and all three counters live through the innermost one.
file "nest3.c"
sym nest3 class=func sclass=defined type=I4
unit nest3 stack=8
  tn sp dedicated=Sp_TN
  tn ra dedicated=Rp_TN
  tn ctr dedicated=Ctr_TN
  formal n type=I4 parm=1
  formal m type=I4 parm=2
  formal p type=I4 parm=3
  lit k0 value=0
  lit k1 value=1
  tn s def=none
  tn i def=none
  tn j def=none
  tn k def=none
  tn t def=none
  block B1 entry=nest3 lines=1..1 logif=PRE1..EXIT cond=4 a=i b=n
    ins s = OP_COPY k0 line=1
    ins i = OP_COPY k0 line=1
  block PRE1 lines=2..2 dohead goto=L1 dotail=TAIL1
  block L1 lines=3..3 logif=PRE2..NEXT1 cond=4 a=j b=m
    ins j = OP_COPY k0 line=3
  block PRE2 lines=4..4 dohead goto=L2 dotail=TAIL2
  block L2 lines=5..5 logif=PRE3..NEXT2 cond=4 a=k b=p
    ins k = OP_COPY k0 line=5
  block PRE3 lines=6..6 dohead goto=L3 dotail=TAIL3
  block L3 lines=7..8 logif=L3..TAIL3 cond=4 a=k b=p
    ins t = OP_IMPY i j line=7
    ins t = OP_IADD t k line=7
    ins s = OP_IADD s t line=7
    ins k = OP_IADD k k1 line=8
  block TAIL3 lines=9..9 dotail ivar=k goto=NEXT2
  block NEXT2 lines=10..10 logif=L2..TAIL2 cond=4 a=j b=m
    ins j = OP_IADD j k1 line=10
  block TAIL2 lines=11..11 dotail ivar=j goto=NEXT1
  block NEXT1 lines=12..12 logif=L1..TAIL1 cond=4 a=i b=n
    ins i = OP_IADD i k1 line=12
  block TAIL1 lines=13..13 dotail ivar=i goto=EXIT
  block EXIT lines=14..14 return=s
'''
    twin = '''/* The C twin of nest3.ir, in unsigned arithmetic. */
#include <stdint.h>

int32_t c_nest3(int32_t n, int32_t m, int32_t p)
{
    uint32_t s = 0;
    for (int32_t i = 0; i < n; i++)
        for (int32_t j = 0; j < m; j++)
            for (int32_t k = 0; k < p; k++)
                s += (uint32_t)i * (uint32_t)j + (uint32_t)k;
    return (int32_t)s;
}
'''
    harness = '''/* Calls nest3 over small trip counts (0, 1, 2, 3, 7 and a negative one) through call_checked. */
''' + HEAD + '''
int32_t nest3(int32_t, int32_t, int32_t), c_nest3(int32_t, int32_t, int32_t);

int main(void)
{
    static const int32_t trips[] = {0, 1, 2, 3, 7, -1};
    (void)grid;
    for (int a = 0; a < N(trips); a++)
        for (int b = 0; b < N(trips); b++)
            for (int c = 0; c < N(trips); c++) {
                snprintf(what, sizeof what, "nest3(%d, %d, %d)", (int)trips[a], (int)trips[b], (int)trips[c]);
                vx_check(what, vx_call("nest3", nest3, 3, (uint32_t)trips[a], (uint32_t)trips[b], (uint32_t)trips[c]),
                         (uint32_t)c_nest3(trips[a], trips[b], trips[c]));
            }
    return vx_done();
}
'''
    write('nest3', {'nest3.ir': ir, 'twin.c': twin, 'harness.c': harness,
                    'run.cfg': '# Three nested counted loops.\n'})


if __name__ == '__main__':
    wide()
    loopwide()
    floatwide()
    callvals()
    twoentry()
    nest3()

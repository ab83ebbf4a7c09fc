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



def pair_grid_main(name, step):
    """The main of a harness that checks name(a, b) against its twin over pairs of the value grid,
    b taking every grid value (step 'j++') or every k-th ('j += k')."""
    return """int main(void)
{
    for (int i = 0; i < N(grid); i++)
        for (int j = 0; j < N(grid); %s) {
            snprintf(what, sizeof what, "%s(%%d, %%d)", (int)grid[i], (int)grid[j]);
            vx_check(what, vx_call("%s", %s, 2, (uint32_t)grid[i], (uint32_t)grid[j]),
                     (uint32_t)c_%s(grid[i], grid[j]));
        }
    return vx_done();
}
""" % (step, name, name, name, name)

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
          '# The local allocator spills here (reg1, sched1): 30 general values at once, 28 general registers.',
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
          '# The local allocator spills here (sched1): 29 general values at once in the scheduled loop, 28 registers: the',
          '# 23 the global allocator keeps in registers across it and 6 of its own (the reloads of the',
          '# values it spilled, which the scheduler hoists above the sums).',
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
          '# The local allocator spills here (reg1, sched1): 34 floating values at once, 32 floating registers.',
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


# A counted loop that calls CALLEE on every trip while a, b = a + KB, c = a * KC and the running sum
# stay live across the call; the fixtures differ only in names, constants and the callee's body.
def loop_calls(name, callee, kb, kc, body, ir_note, harness_note, cfg):
    ir = ir_note + '''file "NAME.c"
sym NAME class=func sclass=defined type=I4
sym st_CALLEE class=func sclass=extern type=I4 flags=0x80 more=0x400000
unit NAME stack=8
  tn sp dedicated=Sp_TN
  tn ra dedicated=Rp_TN
  tn ctr dedicated=Ctr_TN
  formal a type=I4 parm=1
  formal n type=I4 parm=2
  lit k0 value=0
  lit k1 value=1
  lit kKC value=KC
  lit kKB value=KB
  tn b
  tn c
  tn s def=none
  tn i def=none
  tn t
  tn x
  tn y
  tn z
  block B1 entry=NAME lines=1..1 logif=PRE..EXIT cond=4 a=i b=n
    ins b = OP_IADD a kKB line=1
    ins c = OP_IMPY a kKC line=1
    ins s = OP_COPY k0 line=1
    ins i = OP_COPY k0 line=1
  block PRE lines=2..2 dohead goto=LOOP dotail=TAIL
  block LOOP lines=3..4 flags=0x20 logif=LOOP..TAIL cond=4 a=i b=n
    call t = st_CALLEE(i) line=3
    ins x = OP_IADD s t unique line=3
    ins y = OP_IADD x a unique line=3
    ins z = OP_IADD y b unique line=3
    ins s = OP_IADD z c unique line=3
    ins i = OP_IADD i k1 unique line=4
  block TAIL lines=5..5 dotail ivar=i goto=EXIT
  block EXIT lines=6..6 return=s
'''
    twin = '''/* The C twin of NAME.ir, in unsigned arithmetic. */
#include <stdint.h>

int32_t CALLEE(int32_t);

int32_t c_NAME(int32_t a, int32_t n)
{
    uint32_t b = (uint32_t)a + KBu, c = (uint32_t)a * KCu, s = 0;
    for (int32_t i = 0; i < n; i++)
        s = s + (uint32_t)CALLEE(i) + (uint32_t)a + b + c;
    return (int32_t)s;
}
'''
    harness = harness_note + HEAD + '''
int32_t NAME(int32_t, int32_t), c_NAME(int32_t, int32_t);

int32_t CALLEE(int32_t i) { return BODY; }

int main(void)
{
    static const int32_t trips[] = {0, 1, 2, 9};
    for (int i = 0; i < N(grid); i++)
        for (int t = 0; t < N(trips); t++) {
            snprintf(what, sizeof what, "NAME(%d, %d)", (int)grid[i], (int)trips[t]);
            vx_check(what, vx_call("NAME", NAME, 2, (uint32_t)grid[i], (uint32_t)trips[t]),
                     (uint32_t)c_NAME(grid[i], trips[t]));
        }
    return vx_done();
}
'''
    stubs = '''/* stubs.S: the clobbering stub through which NAME reaches CALLEE (harness.c). */

	.include "clobber_stub.inc"

	CLOBBER_STUB st_CALLEE, CALLEE, i32, 0
'''
    files = {'NAME.ir': ir, 'twin.c': twin, 'harness.c': harness, 'stubs.S': stubs, 'run.cfg': cfg}
    sub = {'NAME': name, 'CALLEE': callee, 'KB': str(kb), 'KC': str(kc), 'BODY': body}
    for k in files:
        for key, val in sub.items():
            files[k] = files[k].replace(key, val)
    write(name, {k.replace('NAME', name): v for k, v in files.items()})


def callvals():
    loop_calls('callvals', 'g', 11, 3, 'i * 7 - 2',
               """# callvals.ir: a counted loop that calls g on every trip while a, b, c and the running sum
# stay live across the call; g is reached through a clobbering stub.
""", """/* Calls callvals over the value grid and trip counts through call_checked; g is reached
   through the clobbering stub st_g (stubs.S). */
""", '# Values live across a call inside a counted loop.\n')


def rarecall():
    loop_calls('rarecall', 'log_fail', 13, 5, 'i * 9 - 4',
               """# rarecall.ir: callvals with a callee whose name marks it rarely called (log_fail), so that
# without profile data its estimate is the unlikely one: under -tt14,0x8000 the loop is no call
# block of the allocator's and a, b, c and the running sum are saved and reloaded around the call.
""", """/* Calls rarecall over the value grid and trip counts through call_checked; log_fail is reached
   through the clobbering stub st_log_fail (stubs.S). */
""", RARE_CFG)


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


def llpairs():
    n = 10
    ir = ['# llpairs.ir: ten long long values in register pairs, made before a counted loop that calls',
          '# gq on every trip (passing one of them in a pair and getting a pair back), each updated in the',
          '# loop and all summed after it: twenty-odd words live across the call and around the loop.',
          'file "llpairs.c"', 'sym llpairs class=func sclass=defined type=I8',
          'sym st_gq class=func sclass=extern type=I8 flags=0x80 more=0x400000', 'unit llpairs stack=8',
          '  tn sp dedicated=Sp_TN', '  tn ra dedicated=Rp_TN', '  tn ctr dedicated=Ctr_TN',
          '  formal a type=I8 parm=2.1', '  formal m type=I4 parm=3', '  lit k0 value=0', '  lit k1 value=1',
          '  tn w size=8']
    ir += ['  tn v%d size=8 def=none' % k for k in range(1, n + 1)]
    ir += ['  tn s size=8 def=none', '  tn i def=none', '  tn t size=8']
    ir += ['  tn u%d size=8' % k for k in range(1, n)]
    ir += ['  block B1 entry=llpairs lines=1..1 logif=PRE..EXIT cond=4 a=i b=m',
           '    ins w = OP_SEXT48 m line=1', '    ins v1 = OP_IADD a w line=1', '    ins v2 = OP_IADD v1 a line=1']
    ir += ['    ins v%d = OP_IADD v%d v%d line=1' % (k, k - 1, k - 2) for k in range(3, n + 1)]
    ir += ['    ins s = OP_COPY w line=1', '    ins i = OP_COPY k0 line=1',
           '  block PRE lines=2..2 dohead goto=LOOP dotail=TAIL',
           '  block LOOP lines=3..5 flags=0x20 logif=LOOP..TAIL cond=4 a=i b=m',
           '    call t = st_gq(i, v3) line=3', '    ins s = OP_IADD s t unique line=3']
    ir += ['    ins v%d = OP_IADD v%d v%d unique line=4' % (k, k, k % n + 1) for k in range(1, n + 1)]
    ir += ['    ins i = OP_IADD i k1 unique line=5', '  block TAIL lines=6..6 dotail ivar=i goto=EXIT',
           '  block EXIT lines=7..7 return=u1']
    ir += ['    ins u%d = OP_IADD v%d s line=7' % (n - 1, n)]
    ir += ['    ins u%d = OP_IADD u%d v%d line=7' % (k, k + 1, k + 1) for k in range(n - 2, 0, -1)]
    twin = """/* The C twin of llpairs.ir, in unsigned arithmetic so that the sums wrap as the machine's do. */
#include <stdint.h>

int64_t gq(int32_t, int64_t);

int64_t c_llpairs(int64_t a, int32_t m)
{
    uint64_t v[%d], w = (uint64_t)(int64_t)m, s = w;
    v[0] = (uint64_t)a + w;
    v[1] = v[0] + (uint64_t)a;
    for (int k = 2; k < %d; k++)
        v[k] = v[k - 1] + v[k - 2];
    for (int32_t i = 0; i < m; i++) {
        s = s + (uint64_t)gq(i, (int64_t)v[2]);
        for (int k = 0; k < %d; k++)
            v[k] += v[(k + 1) %% %d];
    }
    uint64_t u = v[%d] + s;
    for (int k = %d; k >= 1; k--)
        u += v[k];
    return (int64_t)u;
}
""" % (n, n, n, n, n - 1, n - 2)
    harness = """/* Calls llpairs over long long values and trip counts through call_checked; gq is reached
   through the clobbering stub st_gq (stubs.S). */
""" + HEAD + """
#define HI(v) ((uint32_t)((uint64_t)(v) >> 32))
#define LO(v) ((uint32_t)(uint64_t)(v))

int64_t llpairs(int64_t, int32_t), c_llpairs(int64_t, int32_t);

int64_t gq(int32_t i, int64_t v) { return (int64_t)((uint64_t)v * 3u + (uint64_t)(int64_t)i); }

int main(void)
{
    static const int64_t vals[] = {0, 1, -1, 0x7fffffff, -0x80000000LL, 0x100000000LL, 0x123456789abcdefLL,
                                   INT64_MAX, INT64_MIN};
    static const int32_t trips[] = {0, 1, 2, 5, -3};
    (void)grid;
    for (int i = 0; i < N(vals); i++)
        for (int t = 0; t < N(trips); t++) {
            snprintf(what, sizeof what, "llpairs(%lld, %d)", (long long)vals[i], (int)trips[t]);
            vx_check(what, vx_call64("llpairs", llpairs, 3, HI(vals[i]), LO(vals[i]), (uint32_t)trips[t]),
                     (uint64_t)c_llpairs(vals[i], trips[t]));
        }
    return vx_done();
}
"""
    stubs = """/* stubs.S: the clobbering stub through which llpairs reaches gq (harness.c). */

	.include "clobber_stub.inc"

	CLOBBER_STUB st_gq, gq, i64, 0
"""
    write('llpairs', {'llpairs.ir': '\n'.join(ir) + '\n', 'twin.c': twin, 'harness.c': harness, 'stubs.S': stubs,
                      'run.cfg': '# Long long values in pairs across blocks, a loop and a call.\n'})


def mixloop():
    n = 20
    ir = ['# mixloop.ir: twenty integers and twenty doubles made before one counted loop, each updated',
          '# on every trip (the doubles also by the loaded element x[i]) and summed after it: both',
          '# register files under pressure in the same loop. The double sum is stored through out, the',
          '# integer sum returned.',
          'file "mixloop.c"', 'sym mixloop class=func sclass=defined type=I4', 'unit mixloop stack=8',
          '  tn sp dedicated=Sp_TN', '  tn ra dedicated=Rp_TN', '  tn ctr dedicated=Ctr_TN',
          '  formal a type=I4 parm=1', '  formal x type=I4 parm=2', '  formal m type=I4 parm=3',
          '  formal out type=I4 parm=4', '  lit k0 value=0', '  lit k1 value=1', '  lit k3 value=3',
          '  lit k8 value=8']
    ir += ['  lit c%d value=%d' % (k, k * 11 + 5) for k in range(1, n + 1)]
    ir += ['  tn v%d def=none' % k for k in range(1, n + 1)]
    ir += ['  tn f%d size=8 float def=none' % k for k in range(1, n + 1)]
    ir += ['  tn i def=none', '  tn o', '  tn d size=8 float', '  tn g0 size=8 float', '  tn g1 size=8 float']
    ir += ['  tn u%d' % k for k in range(1, n)] + ['  tn h%d size=8 float' % k for k in range(1, n)]
    ir += ['  tn mm flags=4']
    ir += ['  block B1 entry=mixloop lines=1..2 logif=PRE..EXIT cond=4 a=i b=m']
    ir += ['    ins v%d = OP_IADD a c%d unique line=1' % (k, k) for k in range(1, n + 1)]
    ir += ['    ins g0 = OP_LOADDOUBLE x k0 unique line=2', '    ins g1 = OP_LOADDOUBLE x k8 unique line=2',
           '    ins f1 = OP_FADDDDD g0 g1 line=2', '    ins f2 = OP_FADDDDD f1 g0 line=2']
    ir += ['    ins f%d = OP_FADDDDD f%d f%d line=2' % (k, k - 1, k - 2) for k in range(3, n + 1)]
    ir += ['    ins i = OP_COPY k0 line=2', '  block PRE lines=3..3 dohead goto=LOOP dotail=TAIL',
           '  block LOOP lines=4..6 logif=LOOP..TAIL cond=4 a=i b=m',
           '    ins o = OP_LSHL i k3 unique line=4', '    ins d = OP_LOADDOUBLE x o unique line=4']
    for k in range(1, n + 1):
        ir.append('    ins v%d = OP_IADD v%d v%d unique line=5' % (k, k, k % n + 1))
        ir.append('    ins f%d = OP_FADDDDD f%d %s unique line=5' % (k, k, 'd' if k % 2 else 'f%d' % (k % n + 1)))
    ir += ['    ins i = OP_IADD i k1 unique line=6', '  block TAIL lines=7..7 dotail ivar=i goto=EXIT',
           '  block EXIT lines=8..9 return=u1']
    ir += ['    ins u%d = OP_IADD v%d v%d line=8' % (n - 1, n, n - 1)]
    ir += ['    ins u%d = OP_IADD u%d v%d line=8' % (k, k + 1, k) for k in range(n - 2, 0, -1)]
    ir += ['    ins h%d = OP_FADDDDD f%d f%d line=9' % (n - 1, n, n - 1)]
    ir += ['    ins h%d = OP_FADDDDD h%d f%d line=9' % (k, k + 1, k) for k in range(n - 2, 0, -1)]
    ir += ['    ins mm = OP_STOREDOUBLE h1 out k0 line=9']
    twin = """/* The C twin of mixloop.ir: the integers in unsigned arithmetic, the doubles added in the same
   order. */
#include <stdint.h>

int32_t c_mixloop(int32_t a, const double *x, int32_t m, double *out)
{
    uint32_t v[%d];
    double f[%d];
    for (int k = 0; k < %d; k++)
        v[k] = (uint32_t)a + (uint32_t)((k + 1) * 11 + 5);
    f[0] = x[0] + x[1];
    f[1] = f[0] + x[0];
    for (int k = 2; k < %d; k++)
        f[k] = f[k - 1] + f[k - 2];
    for (int32_t i = 0; i < m; i++) {
        double d = x[i];
        for (int k = 0; k < %d; k++) {
            v[k] += v[(k + 1) %% %d];
            f[k] = f[k] + (k %% 2 == 0 ? d : f[(k + 1) %% %d]);
        }
    }
    uint32_t u = v[%d] + v[%d];
    double h = f[%d] + f[%d];
    for (int k = %d; k >= 0; k--) {
        u += v[k];
        h = h + f[k];
    }
    *out = h;
    return (int32_t)u;
}
""" % (n, n, n, n, n, n, n, n - 1, n - 2, n - 1, n - 2, n - 3)
    harness = """/* Calls mixloop over the value grid and trip counts through call_checked; the integer result
   and the stored double (bit for bit) are compared with the twin's. */
""" + HEAD + """#include <string.h>

int32_t mixloop(int32_t, const double *, int32_t, double *), c_mixloop(int32_t, const double *, int32_t, double *);

static uint64_t bits(double d)
{
    uint64_t b;
    memcpy(&b, &d, sizeof b);
    return b;
}

int main(void)
{
    static const double x[] = {0.5, -1.25, 3.0, 1e-3, -7.5, 2.0, 0.125, 9.75, -0.0, 4.5};
    static const int32_t trips[] = {0, 1, 2, 5, 10, -1};
    for (int i = 0; i < N(grid); i += 2)
        for (int t = 0; t < N(trips); t++) {
            double got = -99.0, want = -98.0;
            snprintf(what, sizeof what, "mixloop(%d, x, %d)", (int)grid[i], (int)trips[t]);
            vx_check(what, vx_call("mixloop", mixloop, 4, (uint32_t)grid[i], W(x), (uint32_t)trips[t], W(&got)),
                     (uint32_t)c_mixloop(grid[i], x, trips[t], &want));
            vx_check(what, bits(got), bits(want));
        }
    return vx_done();
}
"""
    write('mixloop', {'mixloop.ir': '\n'.join(ir) + '\n', 'twin.c': twin, 'harness.c': harness,
                      'run.cfg': '# Integers and doubles under pressure in one counted loop.\n'})


def switchp():
    n = 24
    ir = ['# switchp.ir: twenty-four values made before a dense switch (cases 0 to 5 and a default, as',
          '# a front end writes it: one unsigned range check, the selector scaled and the target loaded',
          '# from the STATIC jump table L..SW.1 of the VARGOTO block), changed in some cases and all',
          '# summed after it, so that they stay live across the dispatch.',
          'file "switchp.c"', 'sym switchp class=func sclass=defined type=I4',
          'sym swtab class=var sclass=static type=I4 name="L..SW.1"', 'unit switchp stack=8',
          '  tn sp dedicated=Sp_TN', '  tn ra dedicated=Rp_TN', '  formal a type=I4 parm=1',
          '  formal x type=I4 parm=2', '  lit k2 value=2', '  lit k5 value=5', '  lit k7 value=7',
          '  lit km9 value=-9', '  lit tab str="L..SW.1"']
    ir += ['  lit c%d value=%d' % (k, k * 13 + 2) for k in range(1, n + 1)]
    ir += ['  tn v%d def=none' % k for k in range(1, n + 1)]
    ir += ['  tn o', '  tn ta', '  tn addr'] + ['  tn u%d' % k for k in range(1, n)]
    ir += ['  block B1 entry=switchp lines=1..1 logif=DEF..DISP cond=7 a=x b=k5']
    ir += ['    ins v%d = OP_IADD a c%d unique line=1' % (k, k) for k in range(1, n + 1)]
    ir += ['  block DISP lines=2..2 vargoto=addr list=swtab targets=C0,C1,C2,C3,C3,C5',
           '    ins o = OP_LSHL x k2 line=2', '    ins ta = OP_ILDLIT tab line=2', '    ins addr = OP_LOAD ta o line=2',
           '  block C0 lines=3..3 goto=END']
    ir += ['    ins v%d = OP_IADD v%d v%d unique line=3' % (k, k, k + 1) for k in range(1, 9)]
    ir += ['  block C1 lines=4..4 goto=END']
    ir += ['    ins v%d = OP_IMPY v%d k7 unique line=4' % (k, k) for k in range(5, 17)]
    ir += ['  block C2 lines=5..5 goto=C3']
    ir += ['    ins v%d = OP_ISUB v%d v%d unique line=5' % (k, k, k - 1) for k in range(n, 12, -1)]
    ir += ['  block C3 lines=6..6 goto=END']
    ir += ['    ins v%d = OP_IADD v%d x unique line=6' % (k, k) for k in range(1, n + 1, 3)]
    ir += ['  block C5 lines=7..7 goto=END', '    ins v1 = OP_IADD v%d v%d unique line=7' % (n, n - 1)]
    ir += ['  block DEF lines=8..8 goto=END']
    ir += ['    ins v%d = OP_IADD v%d km9 unique line=8' % (k, k) for k in range(2, n + 1, 2)]
    ir += ['  block END lines=9..9 return=u1']
    ir += ['    ins u%d = OP_IADD v%d v%d line=9' % (n - 1, n, n - 1)]
    ir += ['    ins u%d = OP_IADD u%d v%d line=9' % (k, k + 1, k) for k in range(n - 2, 0, -1)]
    twin = """/* The C twin of switchp.ir, in unsigned arithmetic so that the sums wrap as the machine's do. */
#include <stdint.h>

int32_t c_switchp(int32_t a, int32_t x)
{
    uint32_t v[%d + 1];
    for (int k = 1; k <= %d; k++)
        v[k] = (uint32_t)a + (uint32_t)(k * 13 + 2);
    switch (x) {
    case 0:
        for (int k = 1; k < 9; k++) v[k] += v[k + 1];
        break;
    case 1:
        for (int k = 5; k < 17; k++) v[k] *= 7u;
        break;
    case 2:
        for (int k = %d; k > 12; k--) v[k] -= v[k - 1];
        /* fall through */
    case 3:
    case 4:
        for (int k = 1; k <= %d; k += 3) v[k] += (uint32_t)x;
        break;
    case 5:
        v[1] = v[%d] + v[%d];
        break;
    default:
        for (int k = 2; k <= %d; k += 2) v[k] += (uint32_t)-9;
        break;
    }
    uint32_t u = v[%d] + v[%d];
    for (int k = %d; k >= 1; k--)
        u += v[k];
    return (int32_t)u;
}
""" % (n, n, n, n, n, n - 1, n, n, n - 1, n - 2)
    harness = """/* Calls switchp over the value grid and every selector (each case, the default on both sides
   of the range, and extremes that wrap the unsigned range check) through call_checked. */
""" + HEAD + """
int32_t switchp(int32_t, int32_t), c_switchp(int32_t, int32_t);

int main(void)
{
    static const int32_t sel[] = {0, 1, 2, 3, 4, 5, 6, -1, 100, INT32_MAX, INT32_MIN};
    for (int i = 0; i < N(grid); i++)
        for (int s = 0; s < N(sel); s++) {
            snprintf(what, sizeof what, "switchp(%d, %d)", (int)grid[i], (int)sel[s]);
            vx_check(what, vx_call("switchp", switchp, 2, (uint32_t)grid[i], (uint32_t)sel[s]),
                     (uint32_t)c_switchp(grid[i], sel[s]));
        }
    return vx_done();
}
"""
    write('switchp', {'switchp.ir': '\n'.join(ir) + '\n', 'twin.c': twin, 'harness.c': harness,
                      'run.cfg': '# Values live across a switch dispatched through a jump table.\n'})


def nestcalls():
    nv, nl = 32, 8
    ir = ['# nestcalls.ir: three nested counted loops, each laid out as the front end lays out a for loop',
          '# (guard, DOHEAD, loop, DOTAIL) so that global detection gives them nest levels 1 to 3. Before',
          '# the loops: thirty-two integers v1..v32 and eight long long values L1..L8 in register pairs.',
          '# The middle loop calls hv at its top and hq at its bottom (both blocks flagged as calling);',
          '# the innermost loop, a single block, updates v1, v2, the sum s and L1 alone, so the other',
          '# thirty-six values only pass through it. All forty are live across the innermost loop and',
          '# summed after the outermost one.',
          'file "nestcalls.c"', 'sym nestcalls class=func sclass=defined type=I8',
          'sym st_hv class=func sclass=extern type=I4 flags=0x80 more=0x400000',
          'sym st_hq class=func sclass=extern type=I8 flags=0x80 more=0x400000', 'unit nestcalls stack=8',
          '  tn sp dedicated=Sp_TN', '  tn ra dedicated=Rp_TN', '  tn ctr dedicated=Ctr_TN',
          '  formal q type=I8 parm=2.1', '  formal n type=I4 parm=3', '  formal m type=I4 parm=4',
          '  formal p type=I4 parm=5', '  formal a type=I4 parm=6', '  lit k0 value=0', '  lit k1 value=1']
    ir += ['  lit c%d value=%d' % (k, k * 13 + 5) for k in range(1, nv + 1)]
    ir += ['  tn w size=8']
    ir += ['  tn v%d def=none' % k for k in range(1, nv + 1)]
    ir += ['  tn L%d size=8 def=none' % k for k in range(1, nl + 1)]
    ir += ['  tn s def=none', '  tn i def=none', '  tn j def=none', '  tn k def=none', '  tn t', '  tn T size=8']
    ir += ['  tn u%d' % k for k in range(1, nv)] + ['  tn us', '  tn e size=8']
    ir += ['  tn r%d size=8' % k for k in range(1, nl + 1)]
    ir += ['  block B1 entry=nestcalls lines=1..2 logif=PRE1..EXIT cond=4 a=i b=n',
           '    ins w = OP_SEXT48 a line=1']
    ir += ['    ins v%d = OP_IADD a c%d unique line=1' % (k, k) for k in range(1, nv + 1)]
    ir += ['    ins L1 = OP_IADD q w line=2', '    ins L2 = OP_IADD L1 q line=2']
    ir += ['    ins L%d = OP_IADD L%d L%d line=2' % (k, k - 1, k - 2) for k in range(3, nl + 1)]
    ir += ['    ins s = OP_COPY k0 line=2', '    ins i = OP_COPY k0 line=2',
           '  block PRE1 lines=3..3 dohead goto=OUTER dotail=TAIL1',
           '  block OUTER lines=4..4 logif=PRE2..NEXT1 cond=4 a=j b=m',
           '    ins j = OP_COPY k0 line=4',
           '  block PRE2 lines=5..5 dohead goto=MID dotail=TAIL2',
           '  block MID lines=6..7 flags=0x20 logif=PRE3..NEXT2 cond=4 a=k b=p',
           '    call t = st_hv(j, v1) line=6',
           '    ins s = OP_IADD s t unique line=6', '    ins v2 = OP_IADD v2 t unique line=6',
           '    ins k = OP_COPY k0 line=7',
           '  block PRE3 lines=8..8 dohead goto=INNER dotail=TAIL3',
           '  block INNER lines=9..10 logif=INNER..TAIL3 cond=4 a=k b=p',
           '    ins v1 = OP_IADD v1 v2 unique line=9', '    ins v2 = OP_IADD v2 k unique line=9',
           '    ins s = OP_IADD s v3 unique line=9', '    ins L1 = OP_IADD L1 L2 unique line=9',
           '    ins k = OP_IADD k k1 unique line=10',
           '  block TAIL3 lines=11..11 dotail ivar=k goto=NEXT2',
           '  block NEXT2 lines=12..13 flags=0x20 logif=MID..TAIL2 cond=4 a=j b=m',
           '    call T = st_hq(j, L3) line=12',
           '    ins L3 = OP_IADD L3 T unique line=12', '    ins L4 = OP_IADD L4 L3 unique line=12',
           '    ins v4 = OP_IADD v4 s unique line=12', '    ins j = OP_IADD j k1 unique line=13',
           '  block TAIL2 lines=14..14 dotail ivar=j goto=NEXT1',
           '  block NEXT1 lines=15..16 logif=OUTER..TAIL1 cond=4 a=i b=n',
           '    ins v5 = OP_IADD v5 v6 unique line=15', '    ins L5 = OP_IADD L5 L6 unique line=15',
           '    ins i = OP_IADD i k1 unique line=16',
           '  block TAIL1 lines=17..17 dotail ivar=i goto=EXIT',
           '  block EXIT lines=18..19 return=r1']
    ir += ['    ins u%d = OP_IADD v%d v%d line=18' % (nv - 1, nv, nv - 1)]
    ir += ['    ins u%d = OP_IADD u%d v%d line=18' % (k, k + 1, k) for k in range(nv - 2, 0, -1)]
    ir += ['    ins us = OP_IADD u1 s line=18', '    ins e = OP_SEXT48 us line=19']
    ir += ['    ins r%d = OP_IADD L%d e line=19' % (nl, nl)]
    ir += ['    ins r%d = OP_IADD r%d L%d line=19' % (k, k + 1, k) for k in range(nl - 1, 0, -1)]
    twin = """/* The C twin of nestcalls.ir, in unsigned arithmetic so that the sums wrap as the machine's do. */
#include <stdint.h>

int32_t hv(int32_t, int32_t);
int64_t hq(int32_t, int64_t);

int64_t c_nestcalls(int64_t q, int32_t n, int32_t m, int32_t p, int32_t a)
{
    uint32_t v[%(nv)d + 1], s = 0;
    uint64_t L[%(nl)d + 1], w = (uint64_t)(int64_t)a;
    for (int k = 1; k <= %(nv)d; k++)
        v[k] = (uint32_t)a + (uint32_t)(k * 13 + 5);
    L[1] = (uint64_t)q + w;
    L[2] = L[1] + (uint64_t)q;
    for (int k = 3; k <= %(nl)d; k++)
        L[k] = L[k - 1] + L[k - 2];
    for (int32_t i = 0; i < n; i++) {
        for (int32_t j = 0; j < m; j++) {
            uint32_t t = (uint32_t)hv(j, (int32_t)v[1]);
            s += t;
            v[2] += t;
            for (int32_t k = 0; k < p; k++) {
                v[1] += v[2];
                v[2] += (uint32_t)k;
                s += v[3];
                L[1] += L[2];
            }
            L[3] += (uint64_t)hq(j, (int64_t)L[3]);
            L[4] += L[3];
            v[4] += s;
        }
        v[5] += v[6];
        L[5] += L[6];
    }
    uint32_t u = s;
    for (int k = 1; k <= %(nv)d; k++)
        u += v[k];
    uint64_t r = (uint64_t)(int64_t)(int32_t)u;
    for (int k = 1; k <= %(nl)d; k++)
        r += L[k];
    return (int64_t)r;
}
""" % {'nv': nv, 'nl': nl}
    harness = """/* Calls nestcalls over long long values, trip counts of each loop and a few integers through
   call_checked; hv and hq are reached through the clobbering stubs st_hv and st_hq (stubs.S). */
""" + HEAD + """
#define HI(v) ((uint32_t)((uint64_t)(v) >> 32))
#define LO(v) ((uint32_t)(uint64_t)(v))

int64_t nestcalls(int64_t, int32_t, int32_t, int32_t, int32_t);
int64_t c_nestcalls(int64_t, int32_t, int32_t, int32_t, int32_t);

int32_t hv(int32_t j, int32_t v) { return (int32_t)((uint32_t)v * 5u + (uint32_t)j); }
int64_t hq(int32_t j, int64_t v) { return (int64_t)((uint64_t)v * 3u - (uint64_t)(int64_t)j); }

int main(void)
{
    static const int64_t vals[] = {0, -1, 0x7fffffff, 0x123456789abcdefLL, INT64_MIN};
    static const int32_t trips[] = {0, 1, 2, 3, -1};
    static const int32_t as[] = {0, -7, INT32_MAX};
    for (int x = 0; x < N(vals); x++)
        for (int n = 0; n < N(trips); n++)
            for (int m = 0; m < N(trips); m++)
                for (int p = 0; p < N(trips); p++) {
                    int a = (x + n + m + p) % N(as);
                    snprintf(what, sizeof what, "nestcalls(%lld, %d, %d, %d, %d)", (long long)vals[x],
                             (int)trips[n], (int)trips[m], (int)trips[p], (int)as[a]);
                    vx_check(what,
                             vx_call64("nestcalls", nestcalls, 6, HI(vals[x]), LO(vals[x]), (uint32_t)trips[n],
                                       (uint32_t)trips[m], (uint32_t)trips[p], (uint32_t)as[a]),
                             (uint64_t)c_nestcalls(vals[x], trips[n], trips[m], trips[p], as[a]));
                }
    (void)grid;
    return vx_done();
}
"""
    stubs = """/* stubs.S: the clobbering stubs through which nestcalls reaches hv and hq (harness.c). */

	.include "clobber_stub.inc"

	CLOBBER_STUB st_hv, hv, i32, 0
	CLOBBER_STUB st_hq, hq, i64, 0
"""
    write('nestcalls', {'nestcalls.ir': '\n'.join(ir) + '\n', 'twin.c': twin, 'harness.c': harness, 'stubs.S': stubs,
                        'run.cfg': '# Forty values live across the innermost of three nested loops, calls in the middle one.\n'})


RARE_CFG = '''# Values live across a call to a routine rarely called: the estimates exist only with reg 1 and
# above, and -tt14,0x8000 saves the values around such calls; the settings table's others beside.
variant default
variant reg1 -Xreg=1
variant rare_reg1 -Xreg=1 -tt14,0x8000
variant rare_reg1_g1 -Xreg=1 -Xg=1 -tt14,0x8000
variant rare_reg2 -Xreg=2 -tt14,0x8000
variant rare_reg3 -Xreg=3 -tt14,0x8000
variant rare_mopt2 -Xreg=1 -Xmopt=2 -tt14,0x8000
variant rare_mopt3 -Xreg=1 -Xmopt=3 -tt14,0x8000
variant rare_sched1 -Xreg=1 -Xsched=1 -tt14,0x8000
variant rare_sched2 -Xreg=1 -Xsched=2 -tt14,0x8000
variant rare_flow1 -Xreg=1 -Xflow=1 -tt14,0x8000
'''


def llwords():
    n = 8
    ir = ['# llwords.ir: long long values combined from words and split back into them, in one block.',
          '# t1..t8 and u1..u8 are words; q_k = zext(t_k) + sext(u_k) makes eight pairs that are all',
          '# live at once (sixteen registers) before each is split into its high and low word, and the',
          '# two words of each are combined into the sum.',
          'file "llwords.c"', 'sym llwords class=func sclass=defined type=I4', 'unit llwords stack=8',
          '  tn sp dedicated=Sp_TN', '  tn ra dedicated=Rp_TN', '  formal a type=I4 parm=1',
          '  formal b type=I4 parm=2', '  lit w0 value=0', '  lit w1 value=1']
    ir += ['  lit c%d value=%d' % (k, k * 11 + 5) for k in range(1, n + 1)]
    ir += ['  lit d%d value=%d' % (k, k * 1009 - 3) for k in range(1, n + 1)]
    ir += ['  tn t%d' % k for k in range(1, n + 1)] + ['  tn u%d' % k for k in range(1, n + 1)]
    ir += ['  tn z%d size=8' % k for k in range(1, n + 1)] + ['  tn e%d size=8' % k for k in range(1, n + 1)]
    ir += ['  tn q%d size=8' % k for k in range(1, n + 1)]
    ir += ['  tn h%d' % k for k in range(1, n + 1)] + ['  tn l%d' % k for k in range(1, n + 1)]
    ir += ['  tn x%d' % k for k in range(1, n + 1)] + ['  tn s%d' % k for k in range(2, n + 1)]
    ir += ['  block B1 entry=llwords lines=1..3 return=s%d' % n]
    for k in range(1, n + 1):
        ir += ['    ins t%d = OP_IADD a c%d line=1' % (k, k), '    ins u%d = OP_ISUB b d%d line=1' % (k, k),
               '    ins z%d = OP_ZEXT48 t%d line=1' % (k, k), '    ins e%d = OP_SEXT48 u%d line=1' % (k, k),
               '    ins q%d = OP_IADD z%d e%d line=1' % (k, k, k)]
    for k in range(n, 0, -1):
        ir += ['    ins h%d = OP_SPLIT q%d w0 line=2' % (k, k), '    ins l%d = OP_SPLIT q%d w1 line=2' % (k, k),
               '    ins x%d = OP_BXOR h%d l%d line=2' % (k, k, k)]
    ir += ['    ins s2 = OP_IADD x1 x2 line=3']
    ir += ['    ins s%d = OP_IADD s%d x%d line=3' % (k, k - 1, k) for k in range(3, n + 1)]
    twin = """/* The C twin of llwords.ir, in unsigned arithmetic so that the sums wrap as the machine's do. */
#include <stdint.h>

int32_t c_llwords(int32_t a, int32_t b)
{
    uint64_t q[%d];
    for (int k = 1; k <= %d; k++) {
        uint32_t t = (uint32_t)a + (uint32_t)(k * 11 + 5), u = (uint32_t)b - (uint32_t)(k * 1009 - 3);
        q[k - 1] = (uint64_t)t + (uint64_t)(int64_t)(int32_t)u;
    }
    uint32_t s = 0;
    for (int k = 0; k < %d; k++)
        s += (uint32_t)(q[k] >> 32) ^ (uint32_t)q[k];
    return (int32_t)s;
}
""" % (n, n, n)
    harness = """/* Calls llwords over pairs of the value grid through call_checked and compares it with the twin. */
""" + HEAD + """
int32_t llwords(int32_t, int32_t), c_llwords(int32_t, int32_t);

""" + pair_grid_main('llwords', 'j += 3')
    write('llwords', {'llwords.ir': '\n'.join(ir) + '\n', 'twin.c': twin, 'harness.c': harness,
                      'run.cfg': '# Long long values combined from words and split into them.\n'})


def unalign():
    n = 20
    offs = [1, 3, 5, 6, 9, 14]
    ir = ['# unalign.ir: words loaded from unaligned addresses (the loaded TNs carry TN flag bit 25)',
          '# while twenty other values are live. Each address but the last is made just for its load',
          '# and dies there, so the loaded value could take its register; the last load reads p + 7',
          '# directly.',
          'file "unalign.c"', 'sym unalign class=func sclass=defined type=I4', 'unit unalign stack=8',
          '  tn sp dedicated=Sp_TN', '  tn ra dedicated=Rp_TN', '  formal p type=I4 parm=1',
          '  formal a type=I4 parm=2', '  lit k0 value=0', '  lit k7 value=7']
    ir += ['  lit c%d value=%d' % (k, k * 17 + 1) for k in range(1, n + 1)]
    ir += ['  lit o%d value=%d' % (j, o) for j, o in enumerate(offs, 1)]
    ir += ['  tn v%d' % k for k in range(1, n + 1)]
    ir += ['  tn m%d' % j for j in range(1, len(offs) + 1)]
    ir += ['  tn x%d flags=0x2000008 xtn=2 match=x%d' % (j, j) for j in range(1, len(offs) + 2)]
    ir += ['  tn s%d' % k for k in range(2, n + len(offs) + 2)]
    ir += ['  block B1 entry=unalign lines=1..3 return=s%d' % (n + len(offs) + 1)]
    ir += ['    ins v%d = OP_IADD a c%d unique line=1' % (k, k) for k in range(1, n + 1)]
    for j in range(1, len(offs) + 1):
        ir += ['    ins m%d = OP_IADD p o%d line=2' % (j, j),
               '    ins x%d = OP_LOAD m%d k0 unique tree=(TO_DEREF (TO_TN m%d)) line=2' % (j, j, j)]
    j = len(offs) + 1
    ir += ['    ins x%d = OP_LOAD p k7 unique tree=(TO_DEREF (TO_TN p)) line=2' % j]
    vals = ['v%d' % k for k in range(n, 0, -1)] + ['x%d' % j for j in range(1, len(offs) + 2)]
    ir += ['    ins s2 = OP_IADD %s %s line=3' % (vals[0], vals[1])]
    ir += ['    ins s%d = OP_IADD s%d %s line=3' % (k + 1, k, vals[k]) for k in range(2, len(vals))]
    twin = """/* The C twin of unalign.ir, in unsigned arithmetic; the words are read as the machine reads
   them, big-endian, from any address. */
#include <stdint.h>
#include <string.h>

static uint32_t word_at(const unsigned char *p)
{
    uint32_t w;
    memcpy(&w, p, sizeof w);
    return w;
}

int32_t c_unalign(const unsigned char *p, int32_t a)
{
    static const int offs[] = {%s, 7};
    uint32_t s = 0;
    for (int k = 1; k <= %d; k++)
        s += (uint32_t)a + (uint32_t)(k * 17 + 1);
    for (int j = 0; j < (int)(sizeof offs / sizeof offs[0]); j++)
        s += word_at(p + offs[j]);
    return (int32_t)s;
}
""" % (', '.join(str(o) for o in offs), n)
    harness = """/* Calls unalign over the value grid and three buffer patterns through call_checked. */
""" + HEAD + """
int32_t unalign(const unsigned char *, int32_t), c_unalign(const unsigned char *, int32_t);

int main(void)
{
    static unsigned char buf[24] __attribute__((aligned(8)));
    for (int pat = 0; pat < 3; pat++) {
        for (int k = 0; k < (int)sizeof buf; k++)
            buf[k] = (unsigned char)(pat == 0 ? k + 1 : pat == 1 ? 0xff - 7 * k : 0x80 ^ (k * 37));
        for (int i = 0; i < N(grid); i++) {
            snprintf(what, sizeof what, "unalign(pattern %d, %d)", pat, (int)grid[i]);
            vx_check(what, vx_call("unalign", unalign, 2, W(buf), (uint32_t)grid[i]),
                     (uint32_t)c_unalign(buf, grid[i]));
        }
    }
    return vx_done();
}
"""
    write('unalign', {'unalign.ir': '\n'.join(ir) + '\n', 'twin.c': twin, 'harness.c': harness,
                      'run.cfg': '# Unaligned loads among many live values.\n'})


def callreg2():
    n = 12
    ir = ['# callreg2.ir: values live across calls inside one block under interprocedural allocation.',
          '# leafk, compiled first, touches few registers; callreg2 keeps v1..v12 across its call of',
          '# leafk (whose record leaves the registers it does not use to the caller) and then across',
          '# a call of g through a clobbering stub (no record: every volatile register changes).',
          'file "callreg2.c"', 'sym leafk class=func sclass=defined type=I4',
          'sym callreg2 class=func sclass=defined type=I4',
          'sym st_g class=func sclass=extern type=I4 flags=0x80 more=0x400000',
          'unit leafk stack=8', '  tn sp dedicated=Sp_TN', '  tn ra dedicated=Rp_TN', '  formal x type=I4 parm=1',
          '  lit k3 value=3', '  lit k1 value=1', '  tn y', '  tn z',
          '  block B1 entry=leafk lines=1..1 return=z', '    ins y = OP_IMPY x k3 line=1',
          '    ins z = OP_IADD y k1 line=1', '',
          'unit callreg2 stack=8', '  tn sp dedicated=Sp_TN', '  tn ra dedicated=Rp_TN', '  formal a type=I4 parm=1',
          '  formal b type=I4 parm=2']
    ir += ['  lit c%d value=%d' % (k, k * 29 + 3) for k in range(1, n + 1)]
    ir += ['  tn v%d' % k for k in range(1, n + 1)] + ['  tn r', '  tn r2', '  tn w']
    ir += ['  tn s%d' % k for k in range(1, n + 1)]
    ir += ['  block B1 entry=callreg2 lines=1..4 flags=0x20 return=s%d' % n]
    ir += ['    ins v%d = OP_IADD a c%d unique line=1' % (k, k) for k in range(1, n + 1)]
    ir += ['    call r = leafk(b) inittree line=2', '    ins w = OP_IADD r v1 line=2',
           '    call r2 = st_g(w) line=3', '    ins s1 = OP_IADD r2 r line=4']
    ir += ['    ins s%d = OP_IADD s%d v%d line=4' % (k, k - 1, k) for k in range(2, n + 1)]
    twin = """/* The C twin of callreg2.ir, in unsigned arithmetic. */
#include <stdint.h>

int32_t g(int32_t);

int32_t c_leafk(int32_t x) { return (int32_t)((uint32_t)x * 3u + 1u); }

int32_t c_callreg2(int32_t a, int32_t b)
{
    uint32_t v[%d + 1];
    for (int k = 1; k <= %d; k++)
        v[k] = (uint32_t)a + (uint32_t)(k * 29 + 3);
    uint32_t r = (uint32_t)c_leafk(b);
    uint32_t s = (uint32_t)g((int32_t)(r + v[1])) + r;
    for (int k = 2; k <= %d; k++)
        s += v[k];
    return (int32_t)s;
}
""" % (n, n, n)
    harness = """/* Calls leafk and callreg2 over the value grid through call_checked; g is reached through the
   clobbering stub st_g (stubs.S). */
""" + HEAD + """
int32_t leafk(int32_t), c_leafk(int32_t);
int32_t callreg2(int32_t, int32_t), c_callreg2(int32_t, int32_t);

int32_t g(int32_t w) { return (int32_t)((uint32_t)w * 5u - 11u); }

int main(void)
{
    for (int i = 0; i < N(grid); i++) {
        snprintf(what, sizeof what, "leafk(%d)", (int)grid[i]);
        vx_check(what, vx_call("leafk", leafk, 1, (uint32_t)grid[i]), (uint32_t)c_leafk(grid[i]));
        for (int j = 0; j < N(grid); j += 4) {
            snprintf(what, sizeof what, "callreg2(%d, %d)", (int)grid[i], (int)grid[j]);
            vx_check(what, vx_call("callreg2", callreg2, 2, (uint32_t)grid[i], (uint32_t)grid[j]),
                     (uint32_t)c_callreg2(grid[i], grid[j]));
        }
    }
    return vx_done();
}
"""
    stubs = """/* stubs.S: the clobbering stub through which callreg2 reaches g (harness.c). */

	.include "clobber_stub.inc"

	CLOBBER_STUB st_g, g, i32, 0
"""
    cfg = """# Values across calls in one block, with the callee's register record (interprocedural
# allocation) and without it.
variant default
variant reg1 -Xreg=1
variant reg1_sched1 -Xreg=1 -Xsched=1
variant reg2 -Xreg=2
variant reg2_sched1 -Xreg=2 -Xsched=1
variant reg2_sched2 -Xreg=2 -Xsched=2
variant reg2_mopt2 -Xreg=2 -Xmopt=2
variant reg3 -Xreg=3
"""
    write('callreg2', {'callreg2.ir': '\n'.join(ir) + '\n', 'twin.c': twin, 'harness.c': harness,
                       'stubs.S': stubs, 'run.cfg': cfg})


def parmlive():
    ir = """# parmlive.ir: x and y are made in B1 and passed to h in both orders, h(x, y) in XY and
# h(y, x) in YX. Each is one value over both paths, so in one of the two blocks at least one sits
# on entry in the register of the other's argument: the block writes a parameter register while
# the value that lives there on entry is still to be read. B1 ends in a compare of x with a
# fourth of y, so both stay live to its end.
file "parmlive.c"
sym parmlive class=func sclass=defined type=I4
sym st_h class=func sclass=extern type=I4 flags=0x80 more=0x400000
unit parmlive stack=8
  tn sp dedicated=Sp_TN
  tn ra dedicated=Rp_TN
  formal a type=I4 parm=1
  formal b type=I4 parm=2
  lit k5 value=5
  lit k9 value=9
  lit k2 value=2
  tn x
  tn y
  tn q
  tn r def=none
  tn r1
  tn r2
  label XY more=0x20000000
  label YX more=0x20000000
  label END more=0x20000000
  block B1 entry=parmlive lines=1..1 logif=XY..YX cond=4 a=x b=q
    ins x = OP_IADD a k5 line=1
    ins y = OP_IMPY b k9 line=1
    ins q = OP_ASHR y k2 line=1
  block XY lines=2..2 flags=0x20 goto=END
    call r1 = st_h(x, y) line=2
    ins r = OP_COPY r1 line=2
  block YX lines=3..3 flags=0x20 goto=END
    call r2 = st_h(y, x) line=3
    ins r = OP_COPY r2 line=3
  block END lines=4..4 return=r
"""
    twin = """/* The C twin of parmlive.ir, in unsigned arithmetic (the shift is arithmetic, as OP_ASHR). */
#include <stdint.h>

int32_t h(int32_t, int32_t);

int32_t c_parmlive(int32_t a, int32_t b)
{
    int32_t x = (int32_t)((uint32_t)a + 5u), y = (int32_t)((uint32_t)b * 9u), q = y >> 2;
    return x < q ? h(x, y) : h(y, x);
}
"""
    harness = """/* Calls parmlive over pairs of the value grid through call_checked; h is reached through the
   clobbering stub st_h (stubs.S). */
""" + HEAD + """
int32_t parmlive(int32_t, int32_t), c_parmlive(int32_t, int32_t);

int32_t h(int32_t u, int32_t v) { return (int32_t)((uint32_t)u * 7u - (uint32_t)v); }

""" + pair_grid_main('parmlive', 'j++')
    stubs = """/* stubs.S: the clobbering stub through which parmlive reaches h (harness.c). */

	.include "clobber_stub.inc"

	CLOBBER_STUB st_h, h, i32, 0
"""
    write('parmlive', {'parmlive.ir': ir, 'twin.c': twin, 'harness.c': harness, 'stubs.S': stubs,
                       'run.cfg': '# A parameter register written while a value live on entry sits in it.\n'})


def callres():
    ir = """# callres.ir: g = 5a + b + 9 is made in B1 and lives across the call of k in B2 (a callee-saved
# register); after the call B2 computes x = 9g, y = g + 3 and z = 8g before it reads the call's
# result, which comes back in r3: values made between a call and the first read of its result
# must not take the result's register.
file "callres.c"
sym callres class=func sclass=defined type=I4
sym st_k class=func sclass=extern type=I4 flags=0x80 more=0x400000
unit callres stack=8
  tn sp dedicated=Sp_TN
  tn ra dedicated=Rp_TN
  formal a type=I4 parm=1
  formal b type=I4 parm=2
  lit k5 value=5
  lit k9 value=9
  lit k3 value=3
  lit k8 value=8
  tn t
  tn u
  tn g
  tn r
  tn x
  tn y
  tn z
  tn s1
  tn s2
  tn s
  label B2 more=0x20000000
  block B1 entry=callres lines=1..2 goto=B2
    ins t = OP_IMPY a k5 line=1
    ins u = OP_IADD b k9 line=1
    ins g = OP_IADD t u line=2
  block B2 lines=3..5 flags=0x20 return=s
    call r = st_k(b) line=3
    ins x = OP_IMPY g k9 line=4
    ins y = OP_IADD g k3 line=4
    ins z = OP_IMPY g k8 line=4
    ins s1 = OP_ISUB r x line=5
    ins s2 = OP_IADD s1 y line=5
    ins s = OP_BXOR s2 z line=5
"""
    twin = """/* The C twin of callres.ir, in unsigned arithmetic. */
#include <stdint.h>

int32_t k(int32_t);

int32_t c_callres(int32_t a, int32_t b)
{
    uint32_t g = (uint32_t)a * 5u + (uint32_t)b + 9u;
    uint32_t r = (uint32_t)k(b);
    return (int32_t)(((r - g * 9u) + (g + 3u)) ^ (g * 8u));
}
"""
    harness = """/* Calls callres over pairs of the value grid through call_checked; k is reached through the
   clobbering stub st_k (stubs.S). */
""" + HEAD + """
int32_t callres(int32_t, int32_t), c_callres(int32_t, int32_t);

int32_t k(int32_t v) { return (int32_t)((uint32_t)v * 13u + 101u); }

""" + pair_grid_main('callres', 'j += 2')
    stubs = """/* stubs.S: the clobbering stub through which callres reaches k (harness.c). */

	.include "clobber_stub.inc"

	CLOBBER_STUB st_k, k, i32, 0
"""
    write('callres', {'callres.ir': ir, 'twin.c': twin, 'harness.c': harness, 'stubs.S': stubs,
                      'run.cfg': '# Values made between a call and the first read of its result.\n'})



def brnext():
    ir = """# brnext.ir: B2 ends with a GOTO to B4 over B3, which holds nothing but the copies q := r and
# r := q. Expansion keeps the branch (B3 is not empty then); binding gives q and r one register,
# copy removal deletes both copies, and B3 is left empty, so the branch of B2 goes to the
# instruction that follows it and the branch clean-up at the unit's end deletes it.
file "brnext.c"
sym brnext class=func sclass=defined type=I4
unit brnext stack=8
  tn sp dedicated=Sp_TN
  tn ra dedicated=Rp_TN
  formal a type=I4 parm=1
  formal b type=I4 parm=2
  lit k1 value=1
  lit k3 value=3
  tn r def=none
  tn q
  block B1 entry=brnext lines=1..1 logif=B3..B2 cond=4 a=a b=b
    ins r = OP_IMPY a k3 line=1
  block B2 lines=2..2 goto=B4
    ins r = OP_IADD r k1 unique line=2
  block B3 lines=3..3 goto=B4
    ins q = OP_COPY r line=3
    ins r = OP_COPY q line=3
  block B4 lines=4..4 return=r
"""
    twin = """/* The C twin of brnext.ir, in unsigned arithmetic. */
#include <stdint.h>

int32_t c_brnext(int32_t a, int32_t b)
{
    uint32_t r = (uint32_t)a * 3u;
    if (a < b) {
        uint32_t q = r;
        r = q;
    } else {
        r = r + 1u;
    }
    return (int32_t)r;
}
"""
    harness = """/* Calls brnext over pairs of the value grid through call_checked and compares it with the twin. */
""" + HEAD + """
int32_t brnext(int32_t, int32_t), c_brnext(int32_t, int32_t);

""" + pair_grid_main('brnext', 'j++')
    write('brnext', {'brnext.ir': ir, 'twin.c': twin, 'harness.c': harness,
                     'run.cfg': '# A branch over a block that holds only copies that copy removal deletes.\n'})


def wide_unit(name, n, step):
    """The lines of a unit like wide's: n values v1..vn counting up from a by step * k + 1, summed back."""
    ir = ['unit %s stack=8' % name, '  tn sp dedicated=Sp_TN', '  tn ra dedicated=Rp_TN', '  formal a type=I4 parm=1']
    ir += ['  lit c%d value=%d' % (k, k * step + 1) for k in range(1, n + 1)]
    ir += ['  tn v%d' % k for k in range(1, n + 1)] + ['  tn u%d' % k for k in range(1, n)]
    ir += ['  block B1 entry=%s lines=1..2 return=u1' % name, '    ins v1 = OP_IADD a c1 unique line=1']
    ir += ['    ins v%d = OP_IADD v%d c%d unique line=1' % (k, k - 1, k) for k in range(2, n + 1)]
    ir += ['    ins u%d = OP_IADD v%d v%d unique line=2' % (n - 1, n, n - 1)]
    ir += ['    ins u%d = OP_IADD u%d v%d unique line=2' % (k, k + 1, k) for k in range(n - 2, 0, -1)]
    return ir


def twospill():
    # The first unit spills more values than the second: if the second took over a temporary of
    # the first, it would address a slot of the first one's frame, beyond its own.
    units = [('spill_a', 40, 5), ('spill_b', 31, 9)]
    ir = ['# twospill.ir: two units of one file that both keep more values live in one block than the',
          '# general registers hold (spill_a 40, spill_b 31, against 28), so both spill. The spill',
          '# temporaries are frame slots of the unit that made them: the second unit must get slots of',
          '# its own frame, not the first one\'s.',
          'file "twospill.c"']
    ir += ['sym %s class=func sclass=defined type=I4' % u for u, _, _ in units]
    for u, n, step in units:
        ir += wide_unit(u, n, step)
    twin = """/* The C twin of twospill.ir, in unsigned arithmetic so that the sums wrap as the machine's do. */
#include <stdint.h>

static int32_t wide_sum(int32_t a, int n, uint32_t step)
{
    uint32_t v[64];
    v[0] = (uint32_t)a + step + 1u;
    for (int k = 1; k < n; k++)
        v[k] = v[k - 1] + (uint32_t)(k + 1) * step + 1u;
    uint32_t u = v[n - 1] + v[n - 2];
    for (int k = n - 3; k >= 0; k--)
        u += v[k];
    return (int32_t)u;
}

""" + ''.join('int32_t c_%s(int32_t a) { return wide_sum(a, %d, %du); }\n' % (u, n, step) for u, n, step in units)
    harness = """/* Calls both units of twospill over the value grid through call_checked, the second right after
   the first, and compares them with the twins. */
""" + HEAD + ''.join('\nint32_t %s(int32_t), c_%s(int32_t);' % (u, u) for u, _, _ in units) + """

int main(void)
{
    for (int i = 0; i < N(grid); i++) {
"""
    for u, _, _ in units:
        harness += """        snprintf(what, sizeof what, "%s(%%d)", (int)grid[i]);
        vx_check(what, vx_call("%s", %s, 1, (uint32_t)grid[i]), (uint32_t)c_%s(grid[i]));
""" % (u, u, u, u)
    harness += """    }
    return vx_done();
}
"""
    write('twospill', {'twospill.ir': '\n'.join(ir) + '\n', 'twin.c': twin, 'harness.c': harness,
                       'run.cfg': '# Two units of one file that both spill.\n'})


def manylocks():
    n = 26
    ir = ['# manylocks.ir: twenty-six long long values v_k = zext(a) + sext(b - d_k), all live at once',
          '# (fifty-two registers), then summed: every long long add is an addc/adde pair whose carry',
          '# locks the stretch between them, 26 + 25 = 51 locks in one block, so the spills of this',
          '# block must find their restore points among the locks or fall back to memory.',
          'file "manylocks.c"', 'sym manylocks class=func sclass=defined type=I4', 'unit manylocks stack=8',
          '  tn sp dedicated=Sp_TN', '  tn ra dedicated=Rp_TN', '  formal a type=I4 parm=1',
          '  formal b type=I4 parm=2', '  lit w0 value=0', '  lit w1 value=1', '  tn z size=8']
    ir += ['  lit d%d value=%d' % (k, k * 977 - 5) for k in range(1, n + 1)]
    ir += ['  tn u%d' % k for k in range(1, n + 1)] + ['  tn e%d size=8' % k for k in range(1, n + 1)]
    ir += ['  tn v%d size=8' % k for k in range(1, n + 1)] + ['  tn s%d size=8' % k for k in range(2, n + 1)]
    ir += ['  tn h', '  tn l', '  tn x']
    ir += ['  block B1 entry=manylocks lines=1..3 return=x', '    ins z = OP_ZEXT48 a line=1']
    for k in range(1, n + 1):
        ir += ['    ins u%d = OP_ISUB b d%d line=1' % (k, k), '    ins e%d = OP_SEXT48 u%d line=1' % (k, k),
               '    ins v%d = OP_IADD z e%d line=1' % (k, k)]
    ir += ['    ins s2 = OP_IADD v%d v%d line=2' % (n, n - 1)]
    ir += ['    ins s%d = OP_IADD s%d v%d line=2' % (k, k - 1, n + 1 - k) for k in range(3, n + 1)]
    ir += ['    ins h = OP_SPLIT s%d w0 line=3' % n, '    ins l = OP_SPLIT s%d w1 line=3' % n,
           '    ins x = OP_BXOR h l line=3']
    twin = """/* The C twin of manylocks.ir, in unsigned arithmetic so that the sums wrap as the machine's do. */
#include <stdint.h>

int32_t c_manylocks(int32_t a, int32_t b)
{
    uint64_t s = 0;
    for (int k = 1; k <= %d; k++) {
        uint32_t u = (uint32_t)b - (uint32_t)(k * 977 - 5);
        s += (uint64_t)(uint32_t)a + (uint64_t)(int64_t)(int32_t)u;
    }
    return (int32_t)((uint32_t)(s >> 32) ^ (uint32_t)s);
}
""" % n
    harness = """/* Calls manylocks over pairs of the value grid through call_checked and compares it with the twin. */
""" + HEAD + """
int32_t manylocks(int32_t, int32_t), c_manylocks(int32_t, int32_t);

""" + pair_grid_main('manylocks', 'j += 3')
    write('manylocks', {'manylocks.ir': '\n'.join(ir) + '\n', 'twin.c': twin, 'harness.c': harness,
                        'run.cfg': '# More than fifty carry locks in one block under pressure.\n'})


def callsplit():
    n = 20
    ir = ['# callsplit.ir: twenty values v1..v20 and then fp, a copy of the routine address p, are made',
          '# in one block and live across the call of k: twenty-one values across a call, three more',
          '# than the eighteen callee-saved general registers, so some of them leave their register',
          '# kept across the call (stored before it and reloaded after it, or split at it). fp\'s last',
          '# use is the second call itself, which goes through fp.',
          'file "callsplit.c"', 'sym callsplit class=func sclass=defined type=I4',
          'sym st_k class=func sclass=extern type=I4 flags=0x80 more=0x400000', 'unit callsplit stack=8',
          '  tn sp dedicated=Sp_TN', '  tn ra dedicated=Rp_TN', '  tn ctr dedicated=Ctr_TN', '  formal a type=I4 parm=1',
          '  formal p type=I4 parm=2']
    ir += ['  lit c%d value=%d' % (k, k * 13 + 2) for k in range(1, n + 1)]
    ir += ['  tn v%d' % k for k in range(1, n + 1)] + ['  tn fp', '  tn r1', '  tn r2']
    ir += ['  tn s%d' % k for k in range(1, n + 1)]
    ir += ['  block B1 entry=callsplit lines=1..4 flags=0x20 return=s%d' % n]
    ir += ['    ins v%d = OP_IADD a c%d unique line=1' % (k, k) for k in range(1, n + 1)]
    ir += ['    ins fp = OP_COPY p line=1', '    call r1 = st_k(a) line=2', '    call r2 = *fp(r1) line=3',
           '    ins s1 = OP_IADD r2 v1 unique line=4']
    ir += ['    ins s%d = OP_IADD s%d v%d unique line=4' % (k, k - 1, k) for k in range(2, n + 1)]
    twin = """/* The C twin of callsplit.ir, in unsigned arithmetic. */
#include <stdint.h>

int32_t k(int32_t);

int32_t c_callsplit(int32_t a, int32_t (*p)(int32_t))
{
    uint32_t s = (uint32_t)p(k(a));
    for (int j = 1; j <= %d; j++)
        s += (uint32_t)a + (uint32_t)(j * 13 + 2);
    return (int32_t)s;
}
""" % n
    harness = """/* Calls callsplit over the value grid through call_checked, with the clobbering stub st_m as the
   routine it calls through its second argument; k is reached through the stub st_k (stubs.S). */
""" + HEAD + """
int32_t callsplit(int32_t, int32_t), c_callsplit(int32_t, int32_t (*)(int32_t));
int32_t st_m(int32_t);

int32_t k(int32_t v) { return (int32_t)((uint32_t)v * 7u - 3u); }
int32_t m(int32_t v) { return (int32_t)((uint32_t)v ^ 0x5a5a5a5au); }

int main(void)
{
    for (int i = 0; i < N(grid); i++) {
        snprintf(what, sizeof what, "callsplit(%d, st_m)", (int)grid[i]);
        vx_check(what, vx_call("callsplit", callsplit, 2, (uint32_t)grid[i], W(st_m)),
                 (uint32_t)c_callsplit(grid[i], m));
    }
    return vx_done();
}
"""
    stubs = """/* stubs.S: the clobbering stubs through which callsplit reaches k and m (harness.c). */

	.include "clobber_stub.inc"

	CLOBBER_STUB st_k, k, i32, 0
	CLOBBER_STUB st_m, m, i32, 0
"""
    write('callsplit', {'callsplit.ir': '\n'.join(ir) + '\n', 'twin.c': twin, 'harness.c': harness,
                        'stubs.S': stubs, 'run.cfg': '# Twenty-one values across a call, one of them the callee of the next.\n'})


def cvtret():
    ir = """# cvtret.ir: t = (int)(double)a is stored through q and returned. The conversion's expansion
# ends with a copy into t's TN, which binding gives the register of the value it copies (a copy
# between one register, deleted); the return copy into r3 then reads t from the other register:
# the deleted copy is no definition to rename into, so the return copy must stay.
file "cvtret.c"
sym cvtret class=func sclass=defined type=I4
unit cvtret stack=16
  tn sp dedicated=Sp_TN
  tn ra dedicated=Rp_TN
  formal q type=I4 parm=1
  formal a type=I4 parm=2
  lit k0 value=0
  tn d size=8 float
  tn t
  tn m flags=4
  block B1 entry=cvtret lines=1..2 return=t
    ins d = OP_FLOATDS a line=1
    ins t = OP_TRUNCSD d line=1
    ins m = OP_STORE t q k0 line=2
"""
    twin = """/* The C twin of cvtret.ir. */
#include <stdint.h>

int32_t c_cvtret(int32_t *q, int32_t a)
{
    *q = (int32_t)(double)a;
    return *q;
}
"""
    harness = """/* Calls cvtret over the value grid through call_checked and compares its result and the word it
   stores with the twin's. */
""" + HEAD + """
int32_t cvtret(int32_t *, int32_t), c_cvtret(int32_t *, int32_t);

int main(void)
{
    for (int i = 0; i < N(grid); i++) {
        int32_t got = 0, want = 0;
        snprintf(what, sizeof what, "cvtret(&cell, %d)", (int)grid[i]);
        vx_check(what, vx_call("cvtret", cvtret, 2, W(&got), (uint32_t)grid[i]), (uint32_t)c_cvtret(&want, grid[i]));
        snprintf(what, sizeof what, "cvtret(&cell, %d) stored", (int)grid[i]);
        vx_check(what, (uint32_t)got, (uint32_t)want);
    }
    return vx_done();
}
"""
    write('cvtret', {'cvtret.ir': ir, 'twin.c': twin, 'harness.c': harness,
                     'run.cfg': '# A returned value whose copies are deleted around it.\n'})


def spillreg():
    n = 27
    ir = ['# spillreg.ir: a and v1..v27 = a + c_k fill the 28 general registers; w = v2 + v4 and its sign',
          '# extension z, a long long, follow. No register pair is free for z: the allocator frees r3:r4,',
          '# moving v1\'s definition down to its use and keeping a, still read at the end, in another',
          '# register for the stretch. That register must hold nothing else from the copy to the copy',
          '# back: v2 and w are still in r5 when the copy of a is made.',
          'file "spillreg.c"', 'sym spillreg class=func sclass=defined type=I4', 'unit spillreg stack=8',
          '  tn sp dedicated=Sp_TN', '  tn ra dedicated=Rp_TN', '  formal a type=I4 parm=1', '  lit w0 value=0',
          '  lit w1 value=1']
    ir += ['  lit c%d value=%d' % (k, k * 5 + 2) for k in range(1, n + 1)]
    ir += ['  tn v%d' % k for k in range(1, n + 1)] + ['  tn u%d' % k for k in range(1, n + 1)]
    ir += ['  tn w', '  tn z size=8', '  tn h', '  tn l', '  tn x', '  tn y']
    ir += ['  block B1 entry=spillreg lines=1..3 return=y']
    ir += ['    ins v%d = OP_IADD a c%d unique line=1' % (k, k) for k in range(1, n + 1)]
    ir += ['    ins w = OP_IADD v2 v4 unique line=2', '    ins z = OP_SEXT48 w line=2', '    ins h = OP_SPLIT z w0 line=2',
           '    ins l = OP_SPLIT z w1 line=2', '    ins x = OP_BXOR h l line=2']
    rest = [k for k in range(n, 0, -1) if k not in (2, 4)]
    ir += ['    ins u1 = OP_IADD x v%d unique line=3' % rest[0]]
    ir += ['    ins u%d = OP_IADD u%d v%d unique line=3' % (j, j - 1, k) for j, k in enumerate(rest[1:], start=2)]
    ir += ['    ins y = OP_IADD u%d a unique line=3' % len(rest)]
    twin = """/* The C twin of spillreg.ir, in unsigned arithmetic so that the sums wrap as the machine's do. */
#include <stdint.h>

int32_t c_spillreg(int32_t a)
{
    uint32_t v[%d + 1];
    for (int k = 1; k <= %d; k++)
        v[k] = (uint32_t)a + (uint32_t)(k * 5 + 2);
    int64_t z = (int64_t)(int32_t)(v[2] + v[4]);
    uint32_t u = (uint32_t)((uint64_t)z >> 32) ^ (uint32_t)z;
    for (int k = %d; k >= 1; k--)
        if (k != 2 && k != 4)
            u += v[k];
    return (int32_t)(u + (uint32_t)a);
}
""" % (n, n, n)
    harness = """/* Calls spillreg over the value grid through call_checked and compares it with the twin. */
""" + HEAD + """
int32_t spillreg(int32_t), c_spillreg(int32_t);

int main(void)
{
    for (int i = 0; i < N(grid); i++) {
        snprintf(what, sizeof what, "spillreg(%d)", (int)grid[i]);
        vx_check(what, vx_call("spillreg", spillreg, 1, (uint32_t)grid[i]), (uint32_t)c_spillreg(grid[i]));
    }
    return vx_done();
}
"""
    write('spillreg', {'spillreg.ir': '\n'.join(ir) + '\n', 'twin.c': twin, 'harness.c': harness,
                       'run.cfg': '# A register pair made free by a spill to another register: the register the value is kept in\n'
                                    '# must be free from the copy to the copy back, not only at the current definition.\n'})


if __name__ == '__main__':
    wide()
    loopwide()
    floatwide()
    callvals()
    twoentry()
    nest3()
    llpairs()
    mixloop()
    switchp()
    rarecall()
    nestcalls()
    llwords()
    unalign()
    callreg2()
    parmlive()
    callres()
    brnext()
    twospill()
    manylocks()
    callsplit()
    cvtret()
    spillreg()

#!/usr/bin/env python3
"""Writes fixtures/iracalls/iracalls.ir: several units of one file whose calls use the register
usage of units compiled earlier. Sixteen values live at once push a unit into callee-saved
registers, so whether it saves them (OPEN) or leaves them to its callers (CLOSED) shows."""
import os

K = 16


def pressure(name, a, seed, pre=""):
    """Lines of a block body: v1..v16 = a + seed + 7 * i, then their sum into r_<name>."""
    lits, tns, body = [], [], []
    for i in range(1, K + 1):
        lits.append(f"  lit {pre}c{i} value={seed + 7 * i}")
        tns.append(f"  tn {pre}v{i}")
        body.append(f"    ins {pre}v{i} = OP_IADD {a} {pre}c{i} line=1")
    tns += [f"  tn {pre}s{i}" for i in range(2, K + 1)]
    body.append(f"    ins {pre}s2 = OP_IADD {pre}v{K} {pre}v{K - 1} line=2")
    for i in range(3, K + 1):
        body.append(f"    ins {pre}s{i} = OP_IADD {pre}s{i - 1} {pre}v{K + 1 - i} line=2")
    return lits, tns, body, f"{pre}s{K}"


def unit_pressure(name, seed):
    lits, tns, body, res = pressure(name, "a", seed)
    out = [f"unit {name} stack=8", "  tn sp dedicated=Sp_TN", "  tn ra dedicated=Rp_TN",
           "  formal a type=I4 parm=1"] + lits + tns
    out.append(f"  block B1 entry={name} lines=1..2 return={res}")
    return out + body + [""]


syms = """sym g class=func sclass=static type=I4 flags=0x10004
sym f class=func sclass=defined type=I4
sym rec class=func sclass=static type=I4 flags=0x10004
sym recw class=func sclass=defined type=I4
sym early class=func sclass=defined type=I4
sym later class=func sclass=static type=I4 flags=0x10004
sym taken class=func sclass=static type=I4 flags=0x10084
sym ind class=func sclass=defined type=I4
sym e1 class=func sclass=static type=I4 flags=0x10004
sym e2 class=func sclass=static type=I4 flags=0x10004
sym twocall class=func sclass=defined type=I4
sym caller class=func sclass=defined type=I4
sym st_h class=func sclass=extern type=I4 flags=0x80 more=0x400000
"""

L = ["# iracalls.ir: written by make_ira.py. g is static, first and never asked about before its",
     "# unit: CLOSED, it leaves the callee-saved registers it writes to caller, which calls it, the",
     "# OPEN f and a clobbering stub while values stay live. rec calls itself, later is called by",
     "# early before its unit, taken is called through a pointer: static all three, yet OPEN. e1 and",
     "# e2 are two entry points of one CLOSED unit that twocall calls.",
     'file "iracalls.c"'] + syms.strip().split("\n") + [""]
L += unit_pressure("g", 8)
L += unit_pressure("f", 5)
# rec(n) = 0 < n ? rec(n - 1) + n + n * 3 : 0, n and n * 3 kept across the call.
L += ["unit rec stack=8", "  tn sp dedicated=Sp_TN", "  tn ra dedicated=Rp_TN", "  formal n type=I4 parm=1",
      "  lit k0 value=0", "  lit k1 value=1", "  lit k3 value=3", "  tn m", "  tn n3", "  tn t", "  tn u",
      "  tn s def=none", "  label END more=0x20000000",
      "  label MORE more=0x20000000", "  label DONE more=0x20000000",
      "  block B1 entry=rec lines=1..1 logif=MORE..DONE cond=4 a=k0 b=n",
      "  block MORE lines=2..2 flags=0x20 goto=END", "    ins m = OP_ISUB n k1 line=2",
      "    ins n3 = OP_IMPY n k3 line=2", "    call t = rec(m) line=2", "    ins u = OP_IADD t n line=2",
      "    ins s = OP_IADD u n3 line=2",
      "  block DONE lines=3..3 goto=END", "    ins s = OP_COPY k0 line=3",
      "  block END lines=4..4 return=s", ""]
L += ["unit recw stack=8", "  tn sp dedicated=Sp_TN", "  tn ra dedicated=Rp_TN", "  formal x type=I4 parm=1",
      "  lit k15 value=15", "  tn n", "  tn r",
      "  block B1 entry=recw lines=1..1 flags=0x20 return=r", "    ins n = OP_BAND x k15 line=1",
      "    call r = rec(n) line=1", ""]
# early(a) = later(a) + a * 7 + a: later is compiled after it.
L += ["unit early stack=8", "  tn sp dedicated=Sp_TN", "  tn ra dedicated=Rp_TN", "  formal a type=I4 parm=1",
      "  lit k7 value=7", "  tn b", "  tn t", "  tn u", "  tn r",
      "  block B1 entry=early lines=1..1 flags=0x20 return=r", "    ins b = OP_IMPY a k7 line=1",
      "    call t = later(a) line=1", "    ins u = OP_IADD t b line=1", "    ins r = OP_IADD u a line=1", ""]
L += unit_pressure("later", 11)
L += unit_pressure("taken", 3)
# ind(a) = taken(a) + a * 5, taken called through its address.
L += ["unit ind stack=8", "  tn sp dedicated=Sp_TN", "  tn ra dedicated=Rp_TN", "  tn ctr dedicated=Ctr_TN", "  formal a type=I4 parm=1",
      '  lit k5 value=5', '  lit adr str="taken"', "  tn p", "  tn b", "  tn t", "  tn r",
      "  block B1 entry=ind lines=1..1 flags=0x20 return=r", "    ins p = OP_COPY adr line=1",
      "    ins b = OP_IMPY a k5 line=1", "    call t = *p(a) line=1", "    ins r = OP_IADD t b line=1", ""]
# e1(a, b) and e2(a, b) meet in a block of sixteen values over s.
lits, tns, body, res = pressure("e", "s", 2)
L += ["unit e1 stack=8 entries=2", "  entry e1 e2", "  tn sp dedicated=Sp_TN", "  tn ra dedicated=Rp_TN",
      "  formal a type=I4 parm=1", "  formal b type=I4 parm=2", "  lit k1 value=1", "  lit k5 value=5"] + lits + [
      "  tn s def=none", "  tn q0", "  tn q1"] + tns + ["  label B3 more=0x20000000",
      "  block B1 entry=e1 lines=1..1 goto=B3", "    ins q0 = OP_IADD a k1 line=1", "    ins s = OP_IADD q0 b line=1",
      "  block B2 entry=e2 lines=2..2 goto=B3", "    ins q1 = OP_IMPY a k5 line=2", "    ins s = OP_IADD q1 b line=2",
      f"  block B3 lines=1..2 return={res}"] + body + [""]
# twocall(a, b) = e1(a, b) + e2(a, b) + a * 3.
L += ["unit twocall stack=8", "  tn sp dedicated=Sp_TN", "  tn ra dedicated=Rp_TN", "  formal a type=I4 parm=1",
      "  formal b type=I4 parm=2", "  lit k3 value=3", "  tn c", "  tn x", "  tn y", "  tn u", "  tn r",
      "  block B1 entry=twocall lines=1..1 flags=0x20 return=r", "    ins c = OP_IMPY a k3 line=1",
      "    call x = e1(a, b) line=1", "    call y = e2(a, b) line=1", "    ins u = OP_IADD x y line=1",
      "    ins r = OP_IADD u c line=1", ""]
# caller(a) = g(a) + f(a * 3) + h(a + 11) + a * 3 + (a + 11).
L += ["unit caller stack=8", "  tn sp dedicated=Sp_TN", "  tn ra dedicated=Rp_TN", "  formal a type=I4 parm=1",
      "  lit k3 value=3", "  lit k11 value=11", "  tn b", "  tn c", "  tn t1", "  tn t2", "  tn t3", "  tn u1", "  tn u2",
      "  tn u3", "  tn r",
      "  block B1 entry=caller lines=1..1 flags=0x20 return=r", "    ins b = OP_IMPY a k3 line=1",
      "    ins c = OP_IADD a k11 line=1", "    call t1 = g(a) line=1", "    call t2 = f(b) line=1",
      "    call t3 = st_h(c) line=1", "    ins u1 = OP_IADD t1 t2 line=1", "    ins u2 = OP_IADD u1 t3 line=1",
      "    ins u3 = OP_IADD u2 b line=1", "    ins r = OP_IADD u3 c line=1"]

here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "fixtures", "iracalls", "iracalls.ir"), "w") as out:
    out.write("\n".join(L) + "\n")

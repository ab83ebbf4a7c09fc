"""The reducer: given a program that fails at a setting, it removes routines, harness rows, statements
(and with them blocks and instructions), unwraps conditions and loops and simplifies expressions
while the failure stays the same (the same outcome, and for a stop or a crash the same message),
and writes the smallest program it finds: its IR, its C twin and harness.

Edits keep the program valid by the generator's rules: a divisor, a shift count, a mask that keeps
an index inside its array, a loop's start and bound are never replaced, only what they are made of;
a variable's first assignment stays while anything may read it (the definedness check below
refuses an edit that leaves a read before every write); an unwrapped loop sets its counter to its
start, so the body's indexes stay inside the arrays.
"""

import copy
import os
import pickle
import re
import shutil
import tempfile

import rp_c
import rp_ir
import rp_program
import rp_run

GUARDED_POSITIONS = {"div", "rem", "udiv", "urem", "shl", "ashr", "lshr"}


def stop_key(detail):
    """What identifies a stop or a crash: the message name (expand_check.100), else its first line."""
    m = re.search(r"[A-Za-z_]+\.\d+", detail)
    return m.group(0) if m else detail.splitlines()[0][:80] if detail else ""


def same(outcome, want):
    if outcome[0] != want[0]:
        return False
    if want[0] in ("stop", "crash", "asm", "debug"):
        return stop_key(outcome[1]) == stop_key(want[1])
    return True


# -- definedness --------------------------------------------------------------------------------

def reads(e, out):
    k = e[0]
    if k == "var":
        out.add(e[1])
    elif k in ("bin", "fbin"):
        reads(e[3], out)
        reads(e[4], out)
    elif k == "un":
        reads(e[3], out)
    elif k in ("cmp", "fcmp"):
        reads(e[2], out)
        reads(e[3], out)
    elif k == "conv":
        reads(e[2], out)
    elif k == "load":
        m = e[1]
        if m[0] in ("ga", "p"):
            reads(m[2], out)
    return out


def defined_ok(rt):
    """Whether every variable is written on every path before it is read."""
    ok = [True]

    def need(e, have):
        for v in reads(e, set()):
            if not v.param and v not in have:
                ok[0] = False

    def walk(body, have):
        have = set(have)
        for s in body:
            k = s[0]
            if k == "seq":
                have = walk(s[1:], have)
            elif k == "assign":
                need(s[2], have)
                have.add(s[1])
            elif k == "store":
                need(s[2], have)
                if s[1][0] in ("ga", "p"):
                    need(s[1][2], have)
            elif k == "call":
                for a in s[3]:
                    need(a, have)
                if s[1] is not None:
                    have.add(s[1])
            elif k == "return":
                need(s[1], have)
                return None
            elif k == "if":
                need(s[1][1], have)
                need(s[1][2], have)
                a = walk(s[2], have)
                b = walk(s[3], have)
                if a is None and b is None:
                    return None
                have = (a if b is None else b) if (a is None or b is None) else (a & b)
            elif k == "break":
                need(s[1][1], have)
                need(s[1][2], have)
            elif k == "switch":
                need(s[1], have)
                ends = [e for e in (walk(case, have) for case in s[3]) if e is not None]
                if not ends:
                    return None
                have = set.intersection(*ends)
            elif k == "for":
                i, start, op, bound, step, body, guard = s[1:]
                need(bound, have)
                inner = set(have) | {i}
                walk(body, inner)
                have = set(have) | {i}
        return have

    end = walk(rt.body, set())
    if end is not None:
        need(rt.result, end)
    return ok[0] and breaks_in_loops(rt.body, False)


def breaks_in_loops(body, in_loop):
    """Whether every break lies in a loop (unwrapping a loop may leave one outside)."""
    for s in body:
        k = s[0]
        if k == "break" and not in_loop:
            return False
        if k == "if" and not (breaks_in_loops(s[2], in_loop) and breaks_in_loops(s[3], in_loop)):
            return False
        if k == "for" and not breaks_in_loops(s[6], True):
            return False
        if k == "seq" and not breaks_in_loops(s[1:], in_loop):
            return False
        # In C a break in a case leaves the switch, not the loop around it.
        if k == "switch" and not all(breaks_in_loops(case, False) for case in s[3]):
            return False
    return True


# -- edits --------------------------------------------------------------------------------------

def stmt_lists(body):
    """Every statement list of a body, outermost first."""
    yield body
    for s in body:
        if s[0] == "if":
            yield from stmt_lists(s[2])
            yield from stmt_lists(s[3])
        elif s[0] == "for":
            yield from stmt_lists(s[6])
        elif s[0] == "switch":
            for case in s[3]:
                yield from stmt_lists(case)
        elif s[0] == "seq":
            for t in s[1:]:
                if t[0] == "for":
                    yield from stmt_lists(t[6])


def expr_slots(rt):
    """(getter, setter) pairs for every expression place the reducer may simplify."""
    slots = []

    def add_expr(get, set_, e, protected=False):
        if not protected:
            slots.append((get, set_))
        k = e[0]
        kids = []
        if k in ("bin", "fbin"):
            kids = [3, 4]
        elif k == "un":
            kids = [3]
        elif k in ("cmp", "fcmp"):
            kids = [2, 3]
        elif k == "conv":
            kids = [2]
        for j in kids:
            # Operands that keep a division, a shift or an index defined are simplified only
            # inside, never replaced themselves.
            prot = (k == "bin" and j == 4 and e[1] in GUARDED_POSITIONS) or is_guard(e) or is_guard(e[j])

            def g(get=get, j=j):
                return get()[j]

            def s_(v, get=get, set_=set_, j=j):
                cur = list(get())
                cur[j] = v
                set_(tuple(cur))
            add_expr(g, s_, e[j], prot)
        if k == "load" and e[1][0] in ("ga", "p"):
            def gi(get=get):
                return get()[1][2]

            def si(v, get=get, set_=set_):
                m = list(get()[1])
                m[2] = v
                set_(("load", tuple(m)))
            add_expr(gi, si, e[1][2], is_guard(e[1][2]))

    def walk(body):
        for s in body:
            k = s[0]
            if k == "assign":
                # A loop bound's masked value is kept whole, so the loop stays inside the arrays.
                add_expr(lambda s=s: s[2], lambda v, s=s: s.__setitem__(2, v), s[2], is_guard(s[2]))
            elif k == "store":
                add_expr(lambda s=s: s[2], lambda v, s=s: s.__setitem__(2, v), s[2])
            elif k == "return":
                add_expr(lambda s=s: s[1], lambda v, s=s: s.__setitem__(1, v), s[1])
            elif k == "call":
                for j in range(len(s[3])):
                    if s[3][j][0] not in ("addr", "addrg") and (s[3][j][0] != "var" or s[3][j][1].ty != "ptr"):
                        add_expr(lambda s=s, j=j: s[3][j], lambda v, s=s, j=j: s[3].__setitem__(j, v), s[3][j])
            elif k in ("if", "break"):
                # The two sides of the condition.
                for j in (1, 2):
                    def g(s=s, j=j):
                        return s[1][j]

                    def st(v, s=s, j=j):
                        c = list(s[1])
                        c[j] = v
                        s[1] = tuple(c)
                    add_expr(g, st, s[1][j])
                if k == "if":
                    walk(s[2])
                    walk(s[3])
            elif k == "switch":
                add_expr(lambda s=s: s[1], lambda v, s=s: s.__setitem__(1, v), s[1])
                for case in s[3]:
                    walk(case)
            elif k == "for":
                walk(s[6])
            elif k == "seq":
                walk(s[1:])
    walk(rt.body)

    def gr():
        return rt.result

    def sr(v):
        rt.result = v
    add_expr(gr, sr, rt.result)
    return slots


def is_guard(e):
    if e[0] == "bin" and e[1] == "and" and e[4][0] == "lit" and e[4][2] in (7, 15, 31, 0xffff):
        return True
    if e[0] == "bin" and e[1] == "add" and is_guard(e[3]):
        return True
    if e[0] == "fbin" and e[1] == "fmul" and e[3][0] == "conv" and is_guard(e[3][2]):
        return True
    return False


def simpler(e):
    """Candidates that replace e, simplest first: a literal of its type, then each operand of the
    same type."""
    ty = rp_ir.expr_type(e)
    out = []
    zero = ("lit", ty, 0.0 if ty in ("f64", "f32") else 0)
    if e != zero:
        out.append(zero)
    k = e[0]
    kids = []
    if k in ("bin", "fbin"):
        kids = [e[3], e[4]]
    elif k == "un":
        kids = [e[3]]
    elif k in ("cmp", "fcmp"):
        kids = [e[2], e[3]]
    elif k == "conv":
        kids = [e[2]]
    for c in kids:
        if rp_ir.expr_type(c) == ty and not is_guard(c):
            out.append(c)
    return out


def drop_routine(prog, k):
    name = prog.routines[k].name
    p = copy.deepcopy(prog)
    del p.routines[k]
    for rt in p.routines:
        for body in stmt_lists(rt.body):
            for j, s in enumerate(body):
                if s[0] == "call" and s[2] == name:
                    body[j] = ["assign", s[1], ("lit", s[1].ty, 0 if s[1].ty in ("i32", "i64") else 0.0)] \
                        if s[1] is not None else ["seq"]
    p.calls = [[r if r < k else r - 1, v] for (r, v) in p.calls if r != k]
    return p


class Reducer:
    def __init__(self, tools, setting, want):
        self.tools, self.setting, self.want = tools, setting, want
        self.gas = "GNU as" in want[1] or "print differently" in want[1]
        self.tests = 0

    def fails(self, prog):
        for rt in prog.routines:
            if not defined_ok(rt):
                return False
        self.tests += 1
        work = tempfile.mkdtemp(prefix="randprog-reduce-")
        try:
            try:
                p = rp_run.Prepared(self.tools, prog, work, forms=(rp_run.ir_form(self.setting),), with_self=False)
            except RuntimeError:
                return False
            # The object of GNU as is made only when that is where the program went wrong.
            return same(p.judge(self.setting, gas=self.gas), self.want)
        finally:
            shutil.rmtree(work, ignore_errors=True)

    def try_edit(self, prog, edit):
        """Applies edit to a copy of prog; the copy when it still fails, else None."""
        p = copy.deepcopy(prog)
        if edit(p) is False:
            return None
        return p if self.fails(p) else None

    def reduce(self, prog):
        changed = True
        while changed:
            changed = False
            # Whole routines, then harness rows.
            k = 0
            while len(prog.routines) > 1 and k < len(prog.routines):
                p = drop_routine(prog, k)
                if self.fails(p):
                    prog, changed = p, True
                else:
                    k += 1
            # Every routine keeps one row: a run fixture calls each of its routines.
            k = 0
            while len(prog.calls) > 1 and k < len(prog.calls):
                p = copy.deepcopy(prog)
                del p.calls[k]
                if {c[0] for c in p.calls} != {c[0] for c in prog.calls}:
                    k += 1
                    continue
                if self.fails(p):
                    prog, changed = p, True
                else:
                    k += 1
            # Statements: removed, conditions and loops unwrapped.
            for ri in range(len(prog.routines)):
                li = 0
                while True:
                    lists = list(stmt_lists(prog.routines[ri].body))
                    if li >= len(lists):
                        break
                    j = 0
                    while j < len(lists[li]):
                        def edits(ri=ri, li=li, j=j):
                            def remove(p):
                                del list(stmt_lists(p.routines[ri].body))[li][j]
                            yield remove
                            s = lists[li][j]
                            if s[0] == "if":
                                for branch in (2, 3):
                                    def unwrap(p, branch=branch):
                                        body = list(stmt_lists(p.routines[ri].body))[li]
                                        body[j:j + 1] = body[j][branch]
                                    yield unwrap
                            if s[0] == "for" or (s[0] == "seq" and any(t[0] == "for" for t in s[1:])):
                                def unloop(p):
                                    body = list(stmt_lists(p.routines[ri].body))[li]
                                    s = body[j]
                                    pre = []
                                    if s[0] == "seq":
                                        pre, s = list(s[1:-1]), s[-1]
                                    body[j:j + 1] = pre + [["assign", s[1], s[2]]] + s[6]
                                yield unloop
                        done = False
                        for edit in edits():
                            p = self.try_edit(prog, edit)
                            if p is not None:
                                prog, changed, done = p, True, True
                                lists = list(stmt_lists(prog.routines[ri].body))
                                break
                        if not done:
                            j += 1
                        if li >= len(lists):
                            break
                    li += 1
            # Expressions.
            for ri in range(len(prog.routines)):
                si = 0
                while si < len(expr_slots(prog.routines[ri])):
                    slot = expr_slots(prog.routines[ri])[si]
                    done = False
                    for cand in simpler(slot[0]()):
                        def edit(p, si=si, cand=cand, ri=ri):
                            expr_slots(p.routines[ri])[si][1](cand)
                        p = self.try_edit(prog, edit)
                        if p is not None:
                            prog, changed, done = p, True, True
                            break
                    if not done:
                        si += 1
        return prog


def main(tools, seed, setting, features, out):
    prog = rp_program.generate(seed, features)
    work = tempfile.mkdtemp(prefix="randprog-reduce-")
    try:
        p = rp_run.Prepared(tools, prog, work)
        want = p.judge(setting)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if want[0] == "right":
        print("seed %d passes at %s: nothing to reduce" % (seed, setting))
        return 1
    print("seed %d at %s: %s: %s" % (seed, setting, want[0], want[1].splitlines()[0] if want[1] else ""))
    r = Reducer(tools, setting, want)
    small = r.reduce(prog)
    os.makedirs(out, exist_ok=True)
    files = rp_run.program_files(small)
    for name, text in files.items():
        with open(os.path.join(out, name), "w") as f:
            f.write(text)
    # The record itself, which 'randprog.py judge' reads back.
    with open(os.path.join(out, "prog.pickle"), "wb") as f:
        pickle.dump(small, f)
    print("reduced in %d tests to %d routines, %d rows: %s" % (r.tests, len(small.routines), len(small.calls), out))
    print(files["twin.c"])
    return 0

"""The generated program: its record (globals, routines, statements, expressions) and the seeded
generator that fills it.

One record is written twice, as an IR fixture (rp_ir) and as C (rp_c), so that the two can only
disagree where the code generator does. Every construct is chosen so that its C meaning is fully
defined under -fwrapv and equal to what the IR's operators compute: shift counts are literals or
masked, divisors are nonzero and never -1, array indexes are masked or the counter of a loop whose
range lies inside the array, every variable is set before any path can read it, and loops run a
bounded number of passes. The reducer (rp_reduce) edits the same record, so every rule here must
also hold for the pieces it leaves.
"""

import random
from dataclasses import dataclass, field
from typing import List, Optional

# The features a program may use; each one is switchable (rp_gen --features).
FEATURES = ["arith", "lits", "ret", "cond", "loops", "mem", "globals", "calls", "unsigned", "i64", "float",
            "pressure", "litstore", "addr", "break", "loopret", "switch", "manyargs", "indirect", "floatargs",
            "moreops", "wideops"]
# Features a program uses only when asked for by name (+break): the seeds of the default set keep
# their programs.
OPT_IN = ["break", "loopret", "switch", "manyargs", "indirect", "floatargs", "moreops", "wideops"]
DEFAULT_FEATURES = [f for f in FEATURES if f not in OPT_IN]

# The operators of the moreops feature (rp_ir.py names their opcodes, rp_c.py their C): those
# that the machine description expands for this processor (the difference-or-zero and negative
# absolute value of the older instruction set are not among them; the logical operators take
# truth values only, and the IR builder writes them as the bitwise ones).
MORE_BIN = ["bandn", "born", "bxorn", "bnand", "bnor", "uadd", "usub", "umul"]
MORE_UN = ["iabs", "lead0"]

ARRAY_LEN = 16  # every array, global or behind a pointer argument, has this many elements

# The floating comparisons a program makes: those that stay exact for a NaN operand at every
# setting (a floating >= or <= may be inverted where the controls allow it).
FCMP_OPS = ["flt", "fgt", "feq", "fne"]

# Literals of every width and sign, as 32-bit values.
EDGE_LITS = [0, 1, -1, 2, 3, 7, 31, 100, 255, 256, 0x7fff, 0x8000, 0xffff, 0x10000, 0x7fffffff, -0x80000000,
             0x12345678, -32768, -32769, -7, 0x00ff00ff, 0x7ffff]


def wrap32(v):
    v &= 0xffffffff
    return v - (1 << 32) if v & 0x80000000 else v


def wrap64(v):
    v &= 0xffffffffffffffff
    return v - (1 << 64) if v >> 63 else v


@dataclass(eq=False)
class Var:
    name: str
    ty: str            # 'i32', 'i64', 'f64', 'f32', 'ptr' (a pointer to ARRAY_LEN words)
    param: bool = False
    mem: bool = False  # a local in the stack frame whose address the program takes


# Global variables of the program; the harness defines them (and the twin's copies, with the
# prefix c_), the IR names them as outside symbols.
@dataclass
class Global:
    name: str
    ctype: str         # 'i32', 'i16', 'u16', 'i8', 'u8', 'i64', 'f64', 'f32', or 'struct'
    count: int = 0     # 0 for a scalar, else the array length


# The one structure type: (member, type, offset).
STRUCT_FIELDS = [("a", "i32", 0), ("b", "i16", 4), ("c", "i8", 6), ("d", "u8", 7), ("e", "i32", 8),
                 ("h", "u16", 12), ("l", "i64", 16)]
STRUCT_SIZE = 24


def ctype_size(ct):
    return {"i32": 4, "i16": 2, "u16": 2, "i8": 1, "u8": 1, "i64": 8, "f64": 8, "f32": 4}[ct]


# Expressions are tuples:
#   ('lit', ty, value)            a literal of type ty
#   ('var', Var)
#   ('bin', op, ty, a, b)         add sub mul and or xor shl ashr lshr div udiv rem urem
#   ('un', op, ty, a)             neg bnot lnot sext8 sext16 zext8 zext16
#   ('cmp', op, a, b)             lt gt le ge eq ne ult ugt ule uge on i32 (or i64); int 0 or 1
#   ('conv', op, a)               sext (i32 to i64), zext (u32 to i64), lo, hi (i64 to i32),
#                                 i2d, u2d (int to double), d2i (double to int, in range), i2f, f2d, d2f;
#                                 with wideops d2ll, f2ll (in range), d2ull, f2ull (in range, not
#                                 negative), ll2d, ull2d, ll2f, ull2f
#   ('load', mem)
#   ('fbin', op, ty, a, b)        fadd fsub fmul fdiv on f64 or f32
#   ('fcmp', op, a, b)            flt fgt fle fge feq fne on f64 or f32; int
# Memory references:
#   ('g', Global)                 a scalar global
#   ('ga', Global, idx)           an element of a global array
#   ('p', Var, idx)               an element behind a pointer argument (words)
#   ('gs', Global, member)        a member of the global structure
# Statements are lists:
#   ['assign', Var, expr]
#   ['store', mem, expr]
#   ['if', (op, a, b), then, else]       op a comparison as in 'cmp' or 'fcmp' (float operands)
#   ['for', Var i, start, op, bound, step, body, guard]   i = start; while (i op bound) {...; i += step}
#                                         bound a literal or a Var set before the loop and not in it;
#                                         without guard the body runs once before the first test
#   ['call', Var or None, callee name, [args]]
#   ['return', expr]                     an early return (ends the statement list)

@dataclass(eq=False)
class Routine:
    name: str
    ret: str                     # 'i32' or 'i64' or 'f64'
    params: List[Var]
    locals: List[Var]
    body: list
    result: object = None        # the expression of the final return
    uses_ctr: bool = False


# An outside routine the program calls through a clobbering stub: the harness defines it, on the
# generated code's globals under its name and on the twin's under c_NAME
# (tests/codegen/run/support/randprog_outside.h); the IR calls the stub st_NAME.
@dataclass
class Extern:
    name: str
    ret: str                     # 'i32' or 'i64' or 'void'
    params: List[str]
    pure: bool = False           # touches no memory of the caller


EXTERNS = [
    Extern("e_mix", "i32", ["i32", "i32"]),
    Extern("e_pure", "i32", ["i32"], pure=True),
    Extern("e_fill", "void", ["i32"]),
    Extern("e_wide", "i64", ["i64", "i32"]),
    # Takes the address of a word: a local of the caller's frame or the global gi.
    Extern("e_bump", "i32", ["addr", "i32"]),
]

@dataclass
class Program:
    seed: int
    features: List[str]
    globals: List[Global]
    routines: List[Routine]
    externs: List[Extern]
    calls: list = field(default_factory=list)  # the harness's argument rows: [routine index, [values]]


class Gen:
    """The seeded generator. It keeps, per routine, the variables that are set on every path at the
    current point, so that nothing reads a variable before it is written."""

    def __init__(self, seed, features):
        self.r = random.Random(seed)
        self.f = set(features)
        self.seed = seed
        self.counter = 0
        self.in_switch = 0  # cases of switches the current statement is in, up to the nearest loop

    def on(self, feat):
        return feat in self.f

    def fresh(self, prefix):
        self.counter += 1
        return "%s%d" % (prefix, self.counter)

    # -- literals -----------------------------------------------------------------------------
    def lit32(self):
        if self.on("lits") and self.r.random() < 0.5:
            return self.r.choice(EDGE_LITS)
        return self.r.randint(-20, 100)

    def lit64(self):
        c = self.r.random()
        if c < 0.3:
            return self.r.choice([0, 1, -1, 0x7fffffff, -0x80000000, 0xffffffff, 0x100000000, 0x123456789,
                                  -0x100000000, 0x7fffffffffffffff, -0x8000000000000000])
        return self.r.randint(-1000, 1000)

    def litf(self):
        return self.r.choice([0.0, 1.0, -1.0, 0.5, 2.5, -3.75, 100.0, 1e10, 65536.0, 0.1, -1e-3, 3.0, 7.0])

    # -- expressions --------------------------------------------------------------------------
    def readable(self, ty):
        return [v for v in self.avail if v.ty == ty]

    def leaf(self, ty):
        vs = self.readable(ty)
        if vs and self.r.random() < 0.7:
            return ("var", self.r.choice(vs))
        if ty == "i32":
            if self.on("mem") and self.r.random() < 0.3:
                return self.load_expr("i32")
            return ("lit", "i32", wrap32(self.lit32()))
        if ty == "i64":
            return ("lit", "i64", wrap64(self.lit64()))
        return ("lit", ty, self.litf())

    def index(self):
        """An index inside [0, ARRAY_LEN): a literal, a masked expression, or the counter of an
        enclosing loop that stays inside the array."""
        c = self.r.random()
        if self.loop_vars and c < 0.5:
            return ("var", self.r.choice(self.loop_vars))
        if c < 0.75:
            return ("lit", "i32", self.r.randrange(ARRAY_LEN))
        return ("bin", "and", "i32", self.expr("i32", 1), ("lit", "i32", ARRAY_LEN - 1))

    def mem_ref(self, want=None):
        """A memory reference; want restricts its value type ('i32' for the narrow and word
        places, 'i64', 'f64', 'f32')."""
        opts = []
        ptrs = [v for v in self.params if v.ty == "ptr"]
        for g in self.prog_globals:
            if g.ctype == "struct":
                for (m, t, _o) in STRUCT_FIELDS:
                    if value_type(t) == (want or value_type(t)):
                        opts.append(("gs", g, m))
            elif value_type(g.ctype) == (want or value_type(g.ctype)):
                opts.append(("ga", g, None) if g.count else ("g", g))
        if want in (None, "i32"):
            for p in ptrs:
                opts.append(("p", p, None))
                opts.append(("p", p, None))
        if not opts:
            return None
        m = self.r.choice(opts)
        if m[0] in ("ga", "p"):
            return (m[0], m[1], self.index())
        return m

    def load_expr(self, ty):
        m = self.mem_ref(ty)
        if m is None:
            return ("lit", "i32", 0) if ty == "i32" else ("lit", ty, 0 if ty == "i64" else 0.0)
        return ("load", m)

    def expr(self, ty, depth):
        if depth <= 0 or self.r.random() < 0.25:
            return self.leaf(ty)
        if ty == "i64":
            return self.expr64(depth)
        if ty in ("f64", "f32"):
            return self.exprf(ty, depth)
        c = self.r.random()
        if self.on("i64") and c < 0.06:
            return ("conv", self.r.choice(["lo", "hi"]), self.expr("i64", depth - 1))
        if self.on("float") and c < 0.08:
            src = self.r.choice(["f64", "f32"])
            return ("conv", "d2i" if src == "f64" else "f2i", self.bounded_float(src, depth - 1))
        if self.on("float") and c < 0.10:
            src = self.r.choice(["f64", "f32"])
            return ("fcmp", self.r.choice(FCMP_OPS), self.expr(src, depth - 1), self.expr(src, depth - 1))
        if self.on("mem") and c < 0.22:
            return self.load_expr("i32")
        if self.on("moreops") and self.r.random() < 0.3:
            # The operators that C has no single operator for: complemented logic, the absolute
            # value, leading zeros, the unsigned add, subtract and multiply, and bit fields.
            op = self.r.choice(MORE_BIN + MORE_UN + ["field"] * 4)
            if op == "field":
                return ("un", self.bit_field_op(), "i32", self.expr("i32", depth - 1))
            if op in MORE_UN:
                return ("un", op, "i32", self.expr("i32", depth - 1))
            return ("bin", op, "i32", self.expr("i32", depth - 1), self.expr("i32", depth - 1))
        if c < 0.32:
            op = self.r.choice(["lt", "gt", "le", "ge", "eq", "ne"] + (["ult", "ugt", "ule", "uge"] if self.on("unsigned") else []))
            ty = "i64" if self.on("wideops") and self.on("i64") and self.r.random() < 0.3 else "i32"
            return ("cmp", op, self.expr(ty, depth - 1), self.expr(ty, depth - 1))
        if c < 0.42:
            op = self.r.choice(["neg", "bnot", "sext8", "sext16", "zext8", "zext16"])
            return ("un", op, "i32", self.expr("i32", depth - 1))
        if not self.on("arith"):
            return self.leaf("i32")
        ops = ["add", "add", "sub", "mul", "and", "or", "xor", "shl", "ashr", "div", "rem"]
        if self.on("unsigned"):
            ops += ["lshr", "udiv", "urem"]
        op = self.r.choice(ops)
        a = self.expr("i32", depth - 1)
        if op in ("shl", "ashr", "lshr"):
            if self.r.random() < 0.6:
                b = ("lit", "i32", self.r.randrange(32))
            else:
                b = ("bin", "and", "i32", self.expr("i32", depth - 1), ("lit", "i32", 31))
        elif op in ("div", "rem", "udiv", "urem"):
            if self.r.random() < 0.5:
                b = ("lit", "i32", self.r.choice([1, 2, 3, 4, 7, 8, 10, 16, 100, 255, 0x8000, 0x10000, -2, -3, -8,
                                                  0x7fffffff, -0x80000000, 12345]))
            else:  # 1 .. 16
                b = ("bin", "add", "i32", ("bin", "and", "i32", self.expr("i32", depth - 1), ("lit", "i32", 15)),
                     ("lit", "i32", 1))
        else:
            b = self.expr("i32", depth - 1)
        return ("bin", op, "i32", a, b)

    def bit_field_op(self):
        """A bit-field operator as the IR builder writes one for a field of a structure: its name,
        the field's width and the position of its lowest bit ("extu:4:8"), or for a rotate under a
        mask the count and the mask's first and last bit, numbered from the most significant
        ("rlinm:4:8:31")."""
        if self.r.random() < 0.2:
            mb = self.r.randrange(32)
            return "rlinm:%d:%d:%d" % (self.r.randrange(32), mb, self.r.randrange(mb, 32))
        w = self.r.choice([1, 1, 2, 3, 4, 5, 7, 8, 12, 15, 16, 17, 24, 31, 32])
        pos = self.r.randrange(33 - w)
        return "%s:%d:%d" % (self.r.choice(["extu", "exts", "mak", "set", "clr"]), w, pos)

    def bounded_float(self, ty, depth, positive=False):
        """A floating value well inside the range of an int, which a conversion to int may take
        (positive: not negative, for a conversion to an unsigned long long)."""
        i = ("bin", "and", "i32", self.expr("i32", max(depth, 0)), ("lit", "i32", 0xffff))
        return ("fbin", "fmul", ty, ("conv", "i2d" if ty == "f64" else "i2f", i),
                ("lit", ty, self.r.choice([0.5, 100.0, 2.5, 1.0] if positive else [0.5, -3.0, 100.0, 2.5, -0.25, 1.0])))

    def expr64(self, depth):
        if self.on("wideops") and self.r.random() < 0.3:
            return self.wide_expr64(depth)
        c = self.r.random()
        if c < 0.2:
            return ("conv", self.r.choice(["sext", "zext"]), self.expr("i32", depth - 1))
        if self.on("mem") and c < 0.3:
            return self.load_expr("i64")
        if c < 0.4:
            return ("un", self.r.choice(["neg", "bnot"]), "i64", self.expr("i64", depth - 1))
        op = self.r.choice(["add", "sub", "mul", "and", "or", "xor", "shl", "ashr", "lshr"])
        a = self.expr("i64", depth - 1)
        if op in ("shl", "ashr", "lshr"):
            b = ("lit", "i32", self.r.choice([0, 1, 4, 31, 32, 33, 40, 63]))
        else:
            b = self.expr("i64", depth - 1)
        return ("bin", op, "i64", a, b)

    def wide_expr64(self, depth):
        """The long long operations that become calls of run-time routines: division and remainder,
        shifts by a variable count, conversions from floating point."""
        c = self.r.random()
        if c < 0.45:
            op = self.r.choice(["div", "rem"] + (["udiv", "urem"] if self.on("unsigned") else []))
            if self.r.random() < 0.5:
                b = ("lit", "i64", self.r.choice([1, 2, 3, 7, 10, 16, 1000, -2, -7, 0x100000000, 0x7fffffff,
                                                  0x123456789, -0x8000000000000000, 0x7fffffffffffffff]))
            else:  # 1 .. 16
                b = ("bin", "add", "i64", ("bin", "and", "i64", self.expr("i64", depth - 1), ("lit", "i64", 15)),
                     ("lit", "i64", 1))
            return ("bin", op, "i64", self.expr("i64", depth - 1), b)
        if c < 0.75 or not self.on("float"):
            op = self.r.choice(["shl", "ashr", "lshr"])
            n = ("bin", "and", "i32", self.expr("i32", depth - 1), ("lit", "i32", 63))
            return ("bin", op, "i64", self.expr("i64", depth - 1), n)
        src = self.r.choice(["f64", "f32"])
        if self.r.random() < 0.5:
            return ("conv", "d2ll" if src == "f64" else "f2ll", self.bounded_float(src, depth - 1))
        return ("conv", "d2ull" if src == "f64" else "f2ull", self.bounded_float(src, depth - 1, positive=True))

    def exprf(self, ty, depth):
        if self.on("wideops") and self.r.random() < 0.2:
            if self.on("i64") and self.r.random() < 0.5:
                op = self.r.choice(["ll2d", "ull2d"] if ty == "f64" else ["ll2f", "ull2f"])
                return ("conv", op, self.expr("i64", depth - 1))
            return ("fbin", "fdiv", ty, self.expr(ty, depth - 1), self.expr(ty, depth - 1))
        c = self.r.random()
        if c < 0.15:
            return ("conv", "i2d" if ty == "f64" else "i2f", self.expr("i32", depth - 1))
        if c < 0.2 and ty == "f64":
            return ("conv", "u2d", self.expr("i32", depth - 1))
        if c < 0.28:
            return ("conv", "f2d" if ty == "f64" else "d2f", self.expr("f32" if ty == "f64" else "f64", depth - 1))
        if self.on("mem") and c < 0.36:
            return self.load_expr(ty)
        if c < 0.42:
            return ("un", "fneg", ty, self.expr(ty, depth - 1))
        op = self.r.choice(["fadd", "fsub", "fmul", "fadd", "fmul"])
        return ("fbin", op, ty, self.expr(ty, depth - 1), self.expr(ty, depth - 1))

    def value_types(self):
        tys = ["i32"] * 6
        if self.on("i64"):
            tys += ["i64"]
        if self.on("float"):
            tys += ["f64", "f32"]
        return tys

    def cond(self, depth):
        c = self.r.random()
        if self.on("float") and c < 0.1:
            ty = self.r.choice(["f64", "f32"])
            return (self.r.choice(FCMP_OPS), self.expr(ty, depth), self.expr(ty, depth))
        ops = ["lt", "gt", "le", "ge", "eq", "ne"]
        if self.on("unsigned"):
            ops += ["ult", "ugt", "ule", "uge"]
        ty = "i64" if self.on("wideops") and self.on("i64") and self.r.random() < 0.25 else "i32"
        return (self.r.choice(ops), self.expr(ty, depth), self.expr(ty, depth))

    # -- statements ---------------------------------------------------------------------------
    def assign_target(self, ty):
        vs = [v for v in self.locals if v.ty == ty and v not in self.frozen]
        return self.r.choice(vs) if vs else None

    def stmt_list(self, n, depth, in_loop):
        out = []
        for _ in range(n):
            s = self.stmt(depth, in_loop)
            if s is None:
                continue
            out.append(s)
            if s[0] == "return":
                break
        return out

    def stmt(self, depth, in_loop):
        c = self.r.random()
        if self.on("cond") and depth > 0 and c < 0.15:
            cond = self.cond(2)
            saved = list(self.avail)
            then = self.stmt_list(self.r.randint(1, 3), depth - 1, in_loop)
            self.avail = list(saved)
            els = self.stmt_list(self.r.randint(0, 2), depth - 1, in_loop) if self.r.random() < 0.6 else []
            self.avail = saved
            return ["if", cond, then, els]
        if self.on("loops") and depth > 0 and c < 0.27 and self.loop_depth < 2:
            return self.loop(depth)
        if self.on("calls") and c < 0.35:
            s = self.call()
            if s:
                return s
        if self.on("mem") and c < 0.5:
            return self.store()
        if self.on("switch") and depth > 0 and 0.64 <= c < 0.7:
            return self.switch(depth, in_loop)
        if self.on("break") and in_loop and not self.in_switch and 0.5 <= c < 0.6:
            # A conditional early exit of the innermost loop: the loop gets a second exit.
            return ["break", self.cond(2)]
        if self.on("loopret") and self.on("ret") and in_loop and 0.6 <= c < 0.64:
            # A conditional return from inside a loop: one more exit, out of the routine.
            return ["if", self.cond(2), [["return", self.ret_expr()]], []]
        if self.on("ret") and self.on("cond") and not in_loop and depth < self.top_depth and c < 0.53:
            return ["return", self.ret_expr()]
        ty = self.r.choice(self.value_types())
        v = self.assign_target(ty)
        if v is None:
            return None
        return ["assign", v, self.expr(ty, 3)]

    def switch(self, depth, in_loop):
        """A switch on a masked value, a case for each value and none falling through. A break in
        a case would leave the switch in C, so cases make none (a loop inside a case may)."""
        sel = self.expr("i32", 2)
        n = self.r.choice([2, 4, 4, 8])
        saved = list(self.avail)
        self.in_switch += 1
        cases = []
        for _ in range(n):
            self.avail = list(saved)
            cases.append(self.stmt_list(self.r.randint(0, 2), depth - 1, in_loop))
        self.in_switch -= 1
        self.avail = saved
        return ["switch", sel, n, cases]

    def store(self):
        m = self.mem_ref()
        if m is None:
            return None
        ty = mem_value_type(m)
        if ty == "i32" and self.on("litstore") and self.r.random() < 0.3:
            return ["store", m, ("lit", "i32", self.r.choice([0, 0, 1, -1, 7, 0x8000, 0x12345678]))]
        return ["store", m, self.expr(ty, 2)]

    def loop(self, depth):
        i = Var(self.fresh("i"), "i32")
        self.locals.append(i)
        up = self.r.random() < 0.75
        if up:
            start = ("lit", "i32", self.r.choice([0, 0, 0, 1, 2]))
            op = self.r.choice(["lt", "lt", "le", "ne"])
            step = self.r.choice([1, 1, 1, 2, 3])
            if op == "ne":
                step = 1
            if self.r.random() < 0.5:
                bound = ("lit", "i32", self.r.randint(0, ARRAY_LEN - 1 if op == "le" else ARRAY_LEN))
                if op == "ne" and bound[2] < start[2]:
                    bound = ("lit", "i32", start[2])
            else:
                n = Var(self.fresh("n"), "i32")
                self.locals.append(n)
                self.frozen.add(n)
                # n in [start, 15] (or 16 for <): masked, and never below the start for !=.
                mask = ARRAY_LEN - 1
                val = ("bin", "and", "i32", self.expr("i32", 2), ("lit", "i32", mask))
                if op == "ne":
                    val = ("bin", "add", "i32", ("bin", "and", "i32", self.expr("i32", 2), ("lit", "i32", 7)),
                           ("lit", "i32", start[2]))
                pre = ["assign", n, val]
                bound = ("var", n)
        else:
            op = self.r.choice(["ge", "gt"])
            step = -self.r.choice([1, 1, 2])
            start = ("lit", "i32", self.r.randint(0, ARRAY_LEN - 1))
            if self.r.random() < 0.5:
                bound = ("lit", "i32", self.r.randint(0, 5))
            else:
                n = Var(self.fresh("n"), "i32")
                self.locals.append(n)
                self.frozen.add(n)
                pre = ["assign", n, ("bin", "and", "i32", self.expr("i32", 2), ("lit", "i32", 7))]
                bound = ("var", n)
        # Without its guard the body runs once before the first test; a loop to an exact bound
        # that its start may already equal must not run away, so it keeps its guard.
        guard = op == "ne" or self.r.random() < 0.85
        self.frozen.add(i)
        self.loop_depth += 1
        saved = list(self.avail)
        if bound[0] == "var":
            self.avail.append(bound[1])
            saved.append(bound[1])
        self.avail.append(i)
        self.loop_vars.append(i)
        outer_switch, self.in_switch = self.in_switch, 0
        body = self.stmt_list(self.r.randint(1, 4), depth - 1, True)
        self.in_switch = outer_switch
        self.loop_vars.pop()
        self.loop_depth -= 1
        self.avail = saved + [i]  # i holds its last value after the loop
        s = ["for", i, start, op, bound, step, body, guard]
        if bound[0] == "var":
            return ["seq", pre, s]
        return s

    def ret_expr(self):
        rty = self.cur.ret
        c = self.r.random()
        if c < 0.25:
            if rty == "i32":
                return ("lit", "i32", wrap32(self.lit32()))
            if rty == "i64":
                return ("lit", "i64", wrap64(self.lit64()))
            return ("lit", rty, self.litf())
        if c < 0.45:
            ps = [p for p in self.params if p.ty == rty]
            if ps:
                return ("var", self.r.choice(ps))
        return self.expr(rty, 3)

    def call(self):
        cands = []
        for rt in self.prog.routines:  # routines made before this one
            cands.append(("r", rt))
            types = [p.ty for p in rt.params]
            if self.on("manyargs") and (stack_words(types, False) or self.on("floatargs") and stack_words(types, True)):
                cands += [("r", rt)] * 3  # calls that pass words on the stack, more often
        if self.on("globals"):
            for e in self.prog.externs:
                cands.append(("e", e))
        if not cands:
            return None
        kind, callee = self.r.choice(cands)
        ptypes = [p.ty for p in callee.params] if kind == "r" else callee.params
        args = []
        for t in ptypes:
            if t == "addr":
                places = [("addr", v) for v in self.locals if v.mem]
                if any(g.name == "gi" for g in self.prog_globals):
                    places.append(("addrg", [g for g in self.prog_globals if g.name == "gi"][0]))
                if not places:
                    return None
                args.append(self.r.choice(places))
            elif t == "ptr":
                ptrs = [p for p in self.params if p.ty == "ptr"]
                if ptrs:
                    args.append(("var", self.r.choice(ptrs)))
                else:
                    return None
            else:
                args.append(self.expr(t, 1))
        ret = callee.ret
        target = None
        if ret != "void" and self.r.random() < 0.85:
            target = self.assign_target(ret)
        return ["call", target, callee.name, args]

    # -- routines -----------------------------------------------------------------------------
    def routine(self, k):
        name = "f%d" % k
        rets = ["i32"] * 4 + (["i64"] if self.on("i64") else []) + (["f64"] if self.on("float") else [])
        ret = self.r.choice(rets)
        params = []
        ptypes = ["i32"] * 4
        if self.on("mem"):
            ptypes += ["ptr", "ptr"]
        if self.on("i64"):
            ptypes += ["i64"]
        if self.on("float"):
            ptypes += ["f64", "f32"]
        words = 0
        if self.on("manyargs") and self.r.random() < 0.5:
            # More integer arguments than registers: the rest go to the caller's frame, words and
            # aligned doublewords from 8(sp) on. Floating ones only with floatargs: between the
            # integers they take floating registers, or without them words and pairs of their
            # own, so that the forms place the later integers differently; at most eight, the
            # floating registers the harness fills.
            wide = ptypes if self.on("floatargs") else [t for t in ptypes if t not in ("f64", "f32")]
            for j in range(self.r.randint(5, 12)):
                t = self.r.choice(wide)
                params.append(Var("a%d" % j, t, param=True))
                types = [p.ty for p in params]
                if max(stack_words(types, False), stack_words(types, True)) > MAX_STACK_WORDS or \
                        sum(1 for u in types if u in ("f64", "f32")) > 8:
                    params.pop()
            ptypes = []
        for j in range(self.r.randint(0, 4) if ptypes else 0):
            t = self.r.choice(ptypes)
            w = 2 if t == "i64" else (0 if t in ("f64", "f32") else 1)
            if words + w + (words & 1 if t == "i64" else 0) > 8:
                continue
            words += w + (words & 1 if t == "i64" else 0)
            params.append(Var("a%d" % j, t, param=True))
        rt = Routine(name, ret, params, [], [])
        self.cur = rt
        self.params = params
        self.locals = rt.locals
        self.avail = [p for p in params if p.ty != "ptr"]
        self.frozen = set()
        self.loop_vars = []
        self.loop_depth = 0
        pressure = self.on("pressure") and self.r.random() < 0.25
        nvars = self.r.randint(8, 24) if pressure else self.r.randint(2, 5)
        inits = []
        for j in range(nvars):
            ty = self.r.choice(self.value_types())
            v = Var("v%d" % j, ty)
            rt.locals.append(v)
            inits.append(["assign", v, self.expr(ty, 2)])
            self.avail.append(v)
        if self.on("addr"):
            # Locals in the frame whose address the program passes on, read and written between.
            for j in range(self.r.randint(0, 2)):
                v = Var("lm%d" % j, "i32", mem=True)
                rt.locals.append(v)
                inits.append(["assign", v, self.expr("i32", 1)])
                self.avail.append(v)
        self.top_depth = 3
        body = inits + self.stmt_list(self.r.randint(2, 8), self.top_depth, False)
        if pressure:
            # Every value live to the end: a sum that reads them all.
            acc = None
            for v in rt.locals:
                if v.ty != "i32" or v in self.frozen or v.mem:
                    continue
                acc = ("var", v) if acc is None else ("bin", self.r.choice(["add", "xor", "sub"]), "i32", acc, ("var", v))
            if acc is not None and ret == "i32":
                rt.result = acc
        if rt.result is None:
            rt.result = self.ret_expr()
        rt.body = body
        return rt

    def harness_rows(self, prog):
        rows = []
        for k, rt in enumerate(prog.routines):
            for _ in range(self.r.randint(6, 12)):
                vals = []
                for p in rt.params:
                    if p.ty == "i32":
                        vals.append(wrap32(self.r.choice(EDGE_LITS) if self.r.random() < 0.6 else self.r.randint(-50, 50)))
                    elif p.ty == "i64":
                        vals.append(wrap64(self.lit64()))
                    elif p.ty in ("f64", "f32"):
                        vals.append(self.r.choice([0.0, 1.5, -2.25, 1e6, -3.0, 0.1, 123456.789, -0.0, 2147483647.0, 40.0]))
                    else:  # which buffer the pointer gets: 0 or 1 (its own), 2 (the other's), 3 (ga)
                        vals.append(self.r.choice([0, 0, 1, 2, 3]))
                rows.append([k, vals])
        return rows


# The harness passes at most sixteen words on the stack (tests/codegen/run/support/run_harness.h).
MAX_STACK_WORDS = 16


def arg_places(types, soft):
    """Where the calling convention puts arguments of these types: ("r", kind, n) for the n-th
    (from 1) register or pair of the kind's column (1 words in r3-r10, 2 pairs from r3, 3 and 4
    floats and doubles in f1-f13), ("s", offset) for a stack argument at offset from the caller's
    stack pointer. Once an integer goes to the stack every later one does; a doubleword on the
    stack is aligned to 8."""
    out, gpr, fpr, slot = [], 0, 0, 8
    for t in types:
        if t in ("f64", "f32") and not soft:
            fpr += 1
            out.append(("r", 4 if t == "f64" else 3, fpr))
            continue
        pair = t in ("i64", "f64")
        if pair:
            gpr += gpr & 1
            if gpr < 8:
                out.append(("r", 2, gpr // 2 + 1))
                gpr += 2
                continue
            gpr = 8
            slot = (slot + 7) // 8 * 8
            out.append(("s", slot))
            slot += 8
        elif gpr < 8:
            gpr += 1
            out.append(("r", 1, gpr))
        else:
            out.append(("s", slot))
            slot += 4
    return out


def stack_words(types, soft):
    """The words of the caller's frame that arguments of these types take."""
    ends = [p[1] + (8 if t in ("i64", "f64") else 4) for p, t in zip(arg_places(types, soft), types) if p[0] == "s"]
    return (max(ends) - 8) // 4 if ends else 0


def value_type(ct):
    return {"i32": "i32", "i16": "i32", "u16": "i32", "i8": "i32", "u8": "i32", "i64": "i64", "f64": "f64",
            "f32": "f32"}[ct]


def mem_ctype(m):
    if m[0] == "g" or m[0] == "ga":
        return m[1].ctype
    if m[0] == "p":
        return "i32"
    for (name, t, _o) in STRUCT_FIELDS:
        if name == m[2]:
            return t
    raise ValueError(m)


def mem_value_type(m):
    return value_type(mem_ctype(m))


def program_globals(features):
    gs = []
    if "globals" in features or "calls" in features:
        gs += [Global("gi", "i32"), Global("ga", "i32", ARRAY_LEN), Global("gh", "i16", ARRAY_LEN),
               Global("gb", "u8", ARRAY_LEN), Global("gc", "i8"), Global("gus", "u16"), Global("gs", "struct")]
        if "i64" in features:
            gs += [Global("gll", "i64"), Global("gla", "i64", ARRAY_LEN)]
        if "float" in features:
            gs += [Global("gd", "f64"), Global("gfa", "f32", ARRAY_LEN)]
    return gs


def generate(seed, features=None):
    features = list(DEFAULT_FEATURES if features is None else features)
    g = Gen(seed, features)
    gl = program_globals(features)
    if "i64" not in features and "gll" not in [x.name for x in gl]:
        externs = [e for e in EXTERNS if e.ret != "i64"]
    else:
        externs = list(EXTERNS)
    if "i64" not in features:
        externs = [e for e in externs if "i64" not in e.params and e.ret != "i64"]
    if not gl:
        externs = [e for e in externs if e.pure]
    prog = Program(seed, features, gl, [], externs)
    g.prog = prog
    g.prog_globals = gl if "globals" in features else []
    n = g.r.randint(1, 4)
    for k in range(n):
        prog.routines.append(g.routine(k))
    prog.calls = g.harness_rows(prog)
    return prog

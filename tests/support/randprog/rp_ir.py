"""The generated program as an IR fixture (tests/support/irwrite/README.md), laid out as a front end
lays it out: counted loops with their guard, DOHEAD and DOTAIL blocks, calls in the front end's
call sequence, loads and stores with their source trees and XTNs (a loaded TN matching itself, a
store's DUMMY result sharing the XTN of the value it stores), variables in TNs that every
assignment writes (no defining instruction when more than one does), expression TNs written once;
or in the form the project's IR builder gives a C front end's trees: variables register variables
(the copy TNs of their locals) that only OP_REGCOPY assigns, and each expression one value-numbered
instruction, placed again as a cell wherever it is computed again.
Where the front end has more than one way to say a thing (a global's address as a string literal
copied into a TN or as its high half, a scaled index by a shift or a multiplication, a literal
operand or a literal loaded first, the literal of a store or return named directly or copied),
the emitter picks one with its own seeded choices, so the code generator meets all of them.
"""

import hashlib
import random
import re
import struct

from rp_program import ARRAY_LEN, STRUCT_FIELDS, STRUCT_SIZE, arg_places, ctype_size, mem_ctype, stack_words, \
    value_type

COND = {"eq": 1, "ne": 2, "gt": 3, "lt": 4, "ge": 5, "le": 6, "ugt": 7, "ult": 8, "uge": 9, "ule": 10}
FCOND = {"feq": 0, "fne": 1, "fgt": 2, "flt": 3, "fge": 4, "fle": 5}  # + 29 (double) or 11 (single)
NEGATE = {"lt": "ge", "ge": "lt", "gt": "le", "le": "gt", "eq": "ne", "ne": "eq", "ult": "uge", "uge": "ult",
          "ugt": "ule", "ule": "ugt"}
BINOP = {"add": "OP_IADD", "sub": "OP_ISUB", "mul": "OP_IMPY", "and": "OP_BAND", "or": "OP_BOR", "xor": "OP_BXOR",
         "shl": "OP_LSHL", "ashr": "OP_ASHR", "lshr": "OP_LSHR", "div": "OP_IDIV", "udiv": "OP_UDIV",
         "bandn": "OP_BANDN", "born": "OP_BORN", "bxorn": "OP_BXORN", "bnand": "OP_BNAND", "bnor": "OP_BNOR",
         "uadd": "OP_UADD", "usub": "OP_USUB", "umul": "OP_UMPY"}
CMPOP = {"lt": "OP_ILT", "gt": "OP_IGT", "le": "OP_ILE", "ge": "OP_IGE", "eq": "OP_IEQ", "ne": "OP_INE",
         "ult": "OP_ULT", "ugt": "OP_UGT", "ule": "OP_ULE", "uge": "OP_UGE"}
UNOP = {"neg": "OP_INEGATE", "bnot": "OP_BNOT", "sext8": "OP_SEXT14", "sext16": "OP_SEXT24", "zext8": "OP_ZEXT14",
        "zext16": "OP_ZEXT24", "iabs": "OP_IABS", "lead0": "OP_LEAD0"}
FBIN = {"fadd": "OP_FADD", "fsub": "OP_FSUB", "fmul": "OP_FMPY", "fdiv": "OP_FDIV"}
CONV = {"sext": ("OP_SEXT48", "i64"), "zext": ("OP_ZEXT48", "i64"), "i2d": ("OP_FLOATDS", "f64"),
        "u2d": ("OP_FLOATDUS", "f64"), "d2i": ("OP_TRUNCSD", "i32"), "i2f": ("OP_FLOATSS", "f32"),
        "f2i": ("OP_TRUNCSS", "i32"), "f2d": ("OP_FSTOD", "f64"), "d2f": ("OP_FDTOS", "f32"),
        "d2ll": ("OP_TRUNCDD", "i64"), "d2ull": ("OP_TRUNCUDD", "i64"), "f2ll": ("OP_TRUNCDS", "i64"),
        "f2ull": ("OP_TRUNCUDS", "i64"), "ll2d": ("OP_FLOATDD", "f64"), "ull2d": ("OP_FLOATDUD", "f64"),
        "ll2f": ("OP_FLOATSD", "f32"), "ull2f": ("OP_FLOATSUD", "f32")}
IRTYPE = {"i32": "I4", "i16": "I2", "u16": "U2", "i8": "I1", "u8": "U1", "i64": "I8", "f64": "R8", "f32": "R4"}
LOADOP = {"i32": "OP_LOAD", "i16": "OP_LOADHALF", "u16": "OP_LOADUHALF", "u8": "OP_LOADUBYTE", "i8": "OP_LOADUBYTE",
          "i64": "OP_LOADDOUBLE", "f64": "OP_LOADDOUBLE", "f32": "OP_LOAD"}
STOREOP = {"i32": "OP_STORE", "i16": "OP_STOREHALF", "u16": "OP_STOREUHALF", "u8": "OP_STOREUBYTE",
           "i8": "OP_STOREBYTE", "i64": "OP_STOREDOUBLE", "f64": "OP_STOREDOUBLE", "f32": "OP_STORE"}

# The constants that floating literals and 64-bit literals beyond 32 bits are read from: tables of
# the harness (gkd, gkf, gkl), as a program reads constant globals.
def const_index(table, value):
    if value not in table:
        table.append(value)
    return table.index(value)


def fits16(v):
    return -32768 <= v <= 32767


class Tn:
    def __init__(self, name, size=4, flt=False):
        self.name, self.size, self.flt = name, size, flt
        self.flags = 0
        self.xtn = False      # a loaded or stored value: flags LOAD, an XTN matching itself
        self.share = None     # a store's DUMMY result: the value whose XTN it shares
        self.register_var = False  # the builder's form: the copy TN of a local, assigned by OP_REGCOPY


class Block:
    def __init__(self, name):
        self.name = name
        self.ins = []
        self.lines = []
        self.end = None       # the ending's attribute text
        self.calls = False


class UnitWriter:
    def __init__(self, prog, rt, consts, soft, regcopy=False, debug=False):
        self.prog, self.rt, self.consts, self.soft, self.regcopy = prog, rt, consts, soft, regcopy
        self.debug = debug
        self.flavour = (1 if soft else 0) | (2 if regcopy else 0)
        self.r = random.Random(0)
        self.tns = {}
        self.order = []
        self.dummies = []
        self.lits = {}
        self.blocks = []
        self.counter = 0
        self.line = 0
        self.vars = {}
        self.frame = {}
        self.homes = []       # the register variables of the builder's form, in order: (local name, Tn, type)
        self.loop_exits = []  # the block after each loop the current statement is in, innermost last
        self.cur = None
        self.uses_ctr = False  # the unit names the count register: a counted loop or a call through a pointer
        self.stack_args = {}  # a formal the caller passes on the stack: the TN its value is loaded into
        # The outgoing argument words below the locals: as many as the widest routine of the
        # program takes on the stack.
        self.outgoing = max([stack_words([p.ty for p in r.params], soft) for r in prog.routines] + [0])

    # -- names ----------------------------------------------------------------------------------
    def fresh(self, prefix):
        self.counter += 1
        return "%s%d" % (prefix, self.counter)

    def tn(self, prefix, ty):
        t = Tn(self.fresh(prefix), 8 if ty in ("i64", "f64") else 4, ty in ("f64", "f32"))
        self.tns[t.name] = t
        self.order.append(t)
        return t.name

    def lit(self, value, size=4):
        key = (value, size)
        if key not in self.lits:
            self.lits[key] = "k%s%d%s" % ("m" if value < 0 else "", abs(value), "w" if size == 8 else "")
        return self.lits[key]

    def block(self, name=None):
        b = Block(name or self.fresh("B"))
        self.blocks.append(b)
        return b

    def emit(self, text):
        self.cur.ins.append("    ins %s line=%d" % (text, self.line))
        self.cur.lines.append(self.line)

    def end(self, text):
        if not self.cur.lines:
            self.cur.lines.append(self.line)
        self.cur.end = text

    # -- expressions ----------------------------------------------------------------------------
    def var_name(self, v):
        if v.param:
            return self.stack_args.get(v.name, v.name)
        if v not in self.vars:
            t = Tn(v.name, 8 if v.ty in ("i64", "f64") else 4, v.ty in ("f64", "f32"))
            if self.regcopy:
                t.flags = 0x400
                t.register_var = True
                self.homes.append((v.name + "_v", t, v.ty))
            self.tns[t.name] = t
            self.order.append(t)
            self.vars[v] = t.name
        return self.vars[v]

    def write_var(self, name, src):
        """The variable NAME takes SRC (a TN or a literal): a copy into the variable's TN, or in the
        builder's form the OP_REGCOPY of SRC into it, whose DUMMY result has the variable's size."""
        if not self.regcopy:
            self.emit("%s = OP_COPY %s" % (name, src))
            return
        d = Tn(self.fresh("rc"), self.tns[name].size)
        d.flags = 0x4
        self.tns[d.name] = d
        self.dummies.append(d)
        self.emit("%s = OP_REGCOPY %s %s" % (d.name, src, name))

    def stored_value(self, v, d):
        """A store's DUMMY result d shares the XTN of the stored TN v; a register variable of the
        builder's form is no loaded value and gets none."""
        if v in self.tns and not self.tns[v].register_var:
            self.tns[v].xtn = True
            d.share = v

    def into_tn(self, e, ty):
        """e's value in a TN (never a literal)."""
        o = self.ev(e)
        if o in self.lits.values():
            t = self.tn("t", ty)
            self.emit("%s = %s %s" % (t, "OP_ILDLIT" if self.r.random() < 0.5 else "OP_COPY", o))
            return t
        return o

    def operand2(self, e, ty):
        """A second operand: a literal names its TN directly when it fits 16 bits, or now and then
        when it does not; otherwise it is loaded first, as the IR builder does."""
        if e[0] == "lit" and ty in ("i32", "i64"):
            v = e[2]
            if ty == "i64" and not -0x80000000 <= v <= 0x7fffffff:
                return self.into_tn(e, ty)
            if fits16(v) or self.r.random() < 0.4:
                return self.lit(v, 8 if ty == "i64" else 4)
            return self.into_tn(e, ty)
        return self.into_tn(e, ty)

    def compared(self, e, ty):
        """The second operand of a comparison: for a long long, a literal within a word is now and
        then named as a word, as the IR builder names a compare's literal."""
        if ty == "i64" and e[0] == "lit" and -0x80000000 <= e[2] <= 0x7fffffff and self.r.random() < 0.3:
            return self.lit(e[2])
        return self.operand2(e, ty)

    def ev(self, e):
        k = e[0]
        if k == "lit":
            ty, v = e[1], e[2]
            if ty == "i32":
                return self.lit(v)
            if ty == "i64" and -0x80000000 <= v <= 0x7fffffff:
                return self.lit(v, 8)
            return self.load_const(ty, v)
        if k == "var":
            if e[1].mem:
                return self.mem_local_load(e[1])
            return self.var_name(e[1])
        if k == "bin":
            op, ty, a, b = e[1], e[2], e[3], e[4]
            if op in ("rem", "urem") and ty == "i64":  # a call of the run-time routine
                ta = self.into_tn(a, ty)
                tb = self.operand2(b, ty)
                t = self.tn("t", ty)
                self.emit("%s = %s %s %s" % (t, "OP_IMOD" if op == "rem" else "OP_UMOD", ta, tb))
                return t
            if op in ("rem", "urem"):  # a - (a / b) * b, as the front end expands a remainder
                ta = self.into_tn(a, ty)
                tb = self.operand2(b, ty)
                q = self.tn("t", ty)
                self.emit("%s = %s %s %s" % (q, "OP_IDIV" if op == "rem" else "OP_UDIV", ta, tb))
                p = self.tn("t", ty)
                self.emit("%s = OP_IMPY %s %s" % (p, q, tb))
                r = self.tn("t", ty)
                self.emit("%s = OP_ISUB %s %s" % (r, ta, p))
                return r
            ta = self.into_tn(a, ty)
            if op in ("shl", "ashr", "lshr") and b[0] == "lit":
                tb = self.lit(b[2])
            else:
                tb = self.operand2(b, "i32" if op in ("shl", "ashr", "lshr") else ty)
            t = self.tn("t", ty)
            self.emit("%s = %s %s %s" % (t, BINOP[op], ta, tb))
            return t
        if k == "un":
            op, ty, a = e[1], e[2], e[3]
            ta = self.into_tn(a, ty)
            t = self.tn("t", ty)
            if ":" in op:  # a bit-field operator and its constants
                name, *consts = op.split(":")
                self.emit("%s = OP_%s %s %s" % (t, name.upper(), ta, " ".join(self.lit(int(c)) for c in consts)))
            elif op == "fneg":
                self.emit("%s = %s %s" % (t, "OP_FNEGATEDD" if ty == "f64" else "OP_FNEGATESS", ta))
            elif op == "lnot":
                self.emit("%s = OP_IEQ %s %s" % (t, ta, self.lit(0)))
            else:
                self.emit("%s = %s %s" % (t, UNOP[op], ta))
            return t
        if k == "cmp":
            op, a, b = e[1], e[2], e[3]
            ty = expr_type(a)
            if self.r.random() < (0.5 if ty == "i64" else 0.2):
                return self.cmp_by_branch(e)
            ta = self.into_tn(a, ty)
            tb = self.compared(b, ty)
            t = self.tn("t", "i32")
            self.emit("%s = %s %s %s" % (t, CMPOP[op], ta, tb))
            return t
        if k == "fcmp":
            op, a, b = e[1], e[2], e[3]
            # Without floating registers a comparison's value is made by a branch, as the IR
            # builder makes every comparison's value: no run-time routine gives it directly.
            if self.soft or self.r.random() < 0.25:
                return self.cmp_by_branch(e)
            ty = expr_type(a)
            ta, tb = self.into_tn(a, ty), self.into_tn(b, ty)
            t = self.tn("t", "i32")
            suffix = "DD" if ty == "f64" else "SS"
            self.emit("%s = OP_F%s%s %s %s" % (t, op[1:].upper(), suffix, ta, tb))
            return t
        if k == "fbin":
            op, ty, a, b = e[1], e[2], e[3], e[4]
            ta, tb = self.into_tn(a, ty), self.into_tn(b, ty)
            t = self.tn("t", ty)
            self.emit("%s = %s%s %s %s" % (t, FBIN[op], "DDD" if ty == "f64" else "SSS", ta, tb))
            return t
        if k == "conv":
            op, a = e[1], e[2]
            src = expr_type(a)
            ta = self.into_tn(a, src)
            if op in ("lo", "hi"):
                t = self.tn("t", "i32")
                self.emit("%s = OP_SPLIT %s %s" % (t, ta, self.lit(1 if op == "lo" else 0)))
                return t
            opc, ty = CONV[op]
            t = self.tn("t", ty)
            self.emit("%s = %s %s" % (t, opc, ta))
            return t
        if k == "load":
            return self.load(e[1])
        raise ValueError(e)

    def cmp_by_branch(self, e):
        """The value of a comparison as 0 or 1 written on the two ways out of a branch (in the
        builder's form into a temporary register variable, as a front end writes a C temporary)."""
        t = self.tn("t", "i32")
        if self.regcopy:
            self.tns[t].flags = 0x400
            self.tns[t].register_var = True
            self.homes.append((t + "_v", self.tns[t], "i32"))
        self.write_var(t, self.lit(0))
        yes, join = self.fresh("C"), self.fresh("J")
        self.cond_end((e[1], e[2], e[3]), yes, join)
        self.cur = self.block(yes)
        self.write_var(t, self.lit(1))
        self.end("goto=%s" % join)
        self.cur = self.block(join)
        return t

    def load_const(self, ty, v):
        table, name = {"f64": ("d", "gkd"), "f32": ("f", "gkf"), "i64": ("l", "gkl")}[ty]
        idx = const_index(self.consts[table], v)
        size = 4 if ty == "f32" else 8
        p = self.tn("p", "i32")
        self.emit("%s = OP_COPY %s" % (p, self.strlit(name)))
        t = self.tn("t", ty)
        self.tns[t].xtn = True
        self.emit("%s = %s %s %s unique tree=(TO_ARRAYELT (TK_ID %s) (TK_INT_CONST %s))" % (
            t, "OP_LOADDOUBLE" if size == 8 else "OP_LOAD", p, self.lit(idx * size), name, self.const(idx)))
        return t

    def strlit(self, name):
        key = ("str", name)
        if key not in self.lits:
            self.lits[key] = "a_" + name
        return self.lits[key]

    def const(self, v):
        self.consts["syms"].add(v)
        return "c%s%d" % ("m" if v < 0 else "", abs(v))

    def address(self, m):
        """The base TN, the offset operand and the tree of memory reference m."""
        kind = m[0]
        ct = mem_ctype(m)
        size = ctype_size(ct)
        if kind == "p":
            name = m[1].name
            base = self.var_name(m[1])
            idx = m[2]
            if idx[0] == "lit":
                off = idx[2] * size
                tree = "(TO_DEREF (TK_ID %s))" % name if off == 0 else \
                    "(TO_DEREF (OP_IADD (TK_ID %s) (TK_INT_CONST %s)))" % (name, self.const(off))
                return base, self.lit(off), tree
            ti = self.into_tn(idx, "i32")
            off = self.scaled(ti, size)
            return base, off, "(TO_DEREF (OP_IADD (TK_ID %s) (TO_TN %s)))" % (name, off)
        g = m[1]
        if kind in ("g", "gs") or (kind == "ga" and m[2][0] == "lit"):
            if kind == "g":
                off, tree = 0, "(TK_ID %s)" % g.name
            elif kind == "gs":
                off = [o for (n, _t, o) in STRUCT_FIELDS if n == m[2]][0]
                tree = "(TO_MOS (TK_ID %s) (TO_FLD S.%s))" % (g.name, m[2])
            else:
                off = m[2][2] * size
                tree = "(TO_ARRAYELT (TK_ID %s) (TK_INT_CONST %s))" % (g.name, self.const(m[2][2]))
            if self.r.random() < 0.3:
                # The high half of the address, the rest in the access's own offset.
                hi = self.tn("h", "i32")
                text = g.name if off == 0 else "%s+%d" % (g.name, off)
                self.emit("%s = OP_LOADHI %s" % (hi, self.strlit_text(text)))
                return hi, self.strlit_text(text), tree
            p = self.tn("p", "i32")
            self.emit("%s = OP_COPY %s" % (p, self.strlit(g.name)))
            return p, self.lit(off), tree
        ti = self.into_tn(m[2], "i32")
        off = self.scaled(ti, size)
        p = self.tn("p", "i32")
        self.emit("%s = OP_COPY %s" % (p, self.strlit(g.name)))
        return p, off, "(TO_ARRAYELT (TK_ID %s) (TO_TN %s))" % (g.name, ti)

    def strlit_text(self, text):
        key = ("str", text)
        if key not in self.lits:
            self.lits[key] = "s_%d" % len(self.lits)
        return self.lits[key]

    def scaled(self, ti, size):
        if size == 1:
            return ti
        t = self.tn("x", "i32")
        shift = {2: 1, 4: 2, 8: 3}[size]
        c = self.r.random()
        if c < 0.4:
            self.emit("%s = OP_LSHL %s %s" % (t, ti, self.lit(shift)))
        elif c < 0.7:
            self.emit("%s = OP_ASHL %s %s" % (t, ti, self.lit(shift)))
        else:
            self.emit("%s = OP_IMPY %s %s" % (t, ti, self.lit(size)))
        return t

    def load(self, m):
        ct = mem_ctype(m)
        base, off, tree = self.address(m)
        vt = value_type(ct)
        t = self.tn("t", vt)
        self.tns[t].xtn = True
        self.emit("%s = %s %s %s unique tree=%s" % (t, LOADOP[ct], base, off, tree))
        if ct == "i8":  # the byte loads unsigned; a signed byte is extended after it
            s = self.tn("t", "i32")
            self.emit("%s = OP_SEXT14 %s" % (s, t))
            return s
        return t

    def store(self, m, e):
        ct = mem_ctype(m)
        vt = value_type(ct)
        if e[0] == "lit" and vt == "i32" and self.r.random() < 0.6:
            v = self.lit(e[2])   # the literal itself as the stored operand
        else:
            v = self.into_tn(e, vt) if e[0] == "lit" else self.ev(e)
        base, off, tree = self.address(m)
        d = Tn(self.fresh("m"), 8 if vt in ("i64", "f64") else 4)
        d.flags = 0x14
        self.stored_value(v, d)
        self.tns[d.name] = d
        self.dummies.append(d)
        self.emit("%s = %s %s %s %s unique tree=(TO_LET %s (TO_TN %s))" % (d.name, STOREOP[ct], v, base, off, tree, v))

    # -- statements -----------------------------------------------------------------------------
    def cond_end(self, cond, t, f):
        op, a, b = cond
        if op in FCOND:
            ty = expr_type(a)
            ta, tb = self.into_tn(a, ty), self.into_tn(b, ty)
            c = FCOND[op] + (29 if ty == "f64" else 11)
            self.end("logif=%s..%s cond=%d a=%s b=%s" % (t, f, c, ta, tb))
            return
        ty = expr_type(a)
        ta = self.into_tn(a, ty)
        tb = self.compared(b, ty)
        self.end("logif=%s..%s cond=%d a=%s b=%s" % (t, f, COND[op], ta, tb))

    def stmts(self, body):
        for s in body:
            if self.cur is None:  # after a return: the rest is unreachable
                return
            self.stmt(s)

    def mem_local(self, v):
        """The frame offset of an address-taken local: above the linkage area, a word each."""
        if v not in self.frame:
            self.frame[v] = 8 + 4 * (self.outgoing + len(self.frame))
        return self.frame[v]

    def mem_local_load(self, v):
        t = self.tn("t", "i32")
        self.tns[t].xtn = True
        self.emit("%s = OP_LOAD sp %s unique tree=(TK_ID %s)" % (t, self.lit(self.mem_local(v)), v.name))
        return t

    def assign(self, v, e):
        if v.mem:
            self.store_local(v, self.lit(e[2]) if e[0] == "lit" else self.ev(e))
            return
        name = self.var_name(v)
        self.assign_value(name, e)

    def store_local(self, v, val):
        """VAL (a TN or a literal) into the frame slot of an address-taken local."""
        d = Tn(self.fresh("m"), 4)
        d.flags = 0x14
        self.stored_value(val, d)
        self.tns[d.name] = d
        self.dummies.append(d)
        self.emit("%s = OP_STORE %s sp %s unique tree=(TO_LET (TK_ID %s) (TO_TN %s))" % (
            d.name, val, self.lit(self.mem_local(v)), v.name, val))

    def assign_value(self, name, e):
        if e[0] == "var" or e[0] == "lit" or self.regcopy:
            self.write_var(name, self.ev(e))
            return
        o = self.ev(e)
        # The last instruction made the value: write the variable there, or copy it in.
        last = self.cur.ins[-1] if self.cur.ins else ""
        if self.r.random() < 0.5 and last.startswith("    ins %s = " % o) and self.tns[o].share is None and \
                not self.tns[o].xtn:
            self.cur.ins[-1] = last.replace("    ins %s = " % o, "    ins %s = " % name, 1)
            self.tns[o].dead = True
            return
        self.emit("%s = OP_COPY %s" % (name, o))

    def reseed(self, *what):
        """The emitter's choices for a statement come from the statement itself, so that they stay
        the same when the reducer removes other statements."""
        h = hashlib.sha1(("%d %r" % (self.prog.seed, what)).encode()).digest()
        self.r = random.Random(int.from_bytes(h[:8], "big") ^ self.flavour)

    def stmt(self, s):
        self.line += 1
        k = s[0]
        if k == "if":
            self.reseed(k, s[1])
        elif k == "for":
            self.reseed(k, s[1:6])
        elif k != "seq":
            self.reseed(s)
        if k != "seq" and self.debug and self.cur is not None:
            # A front end asked for debugging information marks where each source line begins.
            self.cur.ins.append("    ins OP_LINENO %s line=%d" % (self.lit(self.line), self.line))
            self.cur.lines.append(self.line)
        if k == "seq":
            self.line -= 1
            self.stmts(s[1:])
        elif k == "assign":
            self.assign(s[1], s[2])
        elif k == "store":
            self.store(s[1], s[2])
        elif k == "call":
            self.call(s[1], s[2], s[3])
        elif k == "return":
            self.ret(s[1])
        elif k == "if":
            then_b, else_b, join = self.fresh("T"), self.fresh("E"), self.fresh("J")
            has_else = bool(s[3])
            self.cond_end(s[1], then_b, else_b if has_else else join)
            self.cur = self.block(then_b)
            self.stmts(s[2])
            if self.cur is not None:
                self.end("goto=%s" % join)
            if has_else:
                self.cur = self.block(else_b)
                self.stmts(s[3])
                if self.cur is not None:
                    self.end("goto=%s" % join)
            self.cur = self.block(join)
        elif k == "for":
            self.loop(*s[1:])
        elif k == "switch":
            self.switch(*s[1:])
        elif k == "break":
            # Straight to the block after the loop, past its DOTAIL block, as C's break leaves it.
            go_on = self.fresh("B")
            self.cond_end(s[1], self.loop_exits[-1], go_on)
            self.cur = self.block(go_on)
        else:
            raise ValueError(s)

    def switch(self, sel, n, cases):
        """As the front end writes a switch: the masked value scales an index into a table of case
        addresses (its own symbol, filled by the code generator from the block's targets)."""
        st = self.into_tn(sel, "i32")
        m, o, ta, addr = self.tn("x", "i32"), self.tn("x", "i32"), self.tn("t", "i32"), self.tn("t", "i32")
        self.emit("%s = OP_BAND %s %s" % (m, st, self.lit(n - 1)))
        self.emit("%s = OP_ASHL %s %s" % (o, m, self.lit(2)))
        self.consts["tables"].append(len(self.consts["tables"]) + 1)
        k = self.consts["tables"][-1]
        self.emit("%s = OP_ILDLIT %s" % (ta, self.strlit_text("L..SW.%d" % k)))
        self.tns[addr].xtn = True
        self.emit("%s = OP_LOAD %s %s unique" % (addr, ta, o))
        names, join = [self.fresh("C") for _ in cases], self.fresh("J")
        self.end("vargoto=%s list=swtab%d targets=%s" % (addr, k, ",".join(names)))
        for name, body in zip(names, cases):
            self.cur = self.block(name)
            self.stmts(body)
            if self.cur is not None:
                self.end("goto=%s" % join)
        self.cur = self.block(join)

    def loop(self, i, start, op, bound, step, body, guard):
        self.uses_ctr = True
        iv = self.var_name(i)
        self.write_var(iv, self.ev(start))
        b = self.ev(bound)
        pre, head, tail, exit_ = self.fresh("PRE"), self.fresh("L"), self.fresh("TAIL"), self.fresh("X")
        if guard:
            self.end("logif=%s..%s cond=%d a=%s b=%s" % (pre, exit_, COND[op], iv, b))
        else:
            self.end("goto=%s" % pre)
        self.cur = self.block(pre)
        self.end("dohead goto=%s dotail=%s" % (head, tail))
        self.cur = self.block(head)
        self.loop_exits.append(exit_)
        self.stmts(body)
        self.loop_exits.pop()
        if self.cur is None:
            # The body always returns (a reduced program can get there): the step and the test
            # stand in a block nothing reaches.
            self.cur = self.block(self.fresh("U"))
        self.line += 1
        stepped = self.tn("t", "i32") if self.regcopy else iv
        if step > 0:
            self.emit("%s = OP_IADD %s %s" % (stepped, iv, self.lit(step)))
        else:
            self.emit("%s = OP_ISUB %s %s" % (stepped, iv, self.lit(-step)))
        if self.regcopy:
            self.write_var(iv, stepped)
        self.end("logif=%s..%s cond=%d a=%s b=%s" % (head, tail, COND[op], iv, b))
        self.cur = self.block(tail)
        self.end("dotail ivar=%s goto=%s" % (iv, exit_))
        self.cur = self.block(exit_)

    def call(self, target, callee, args):
        ext = [e for e in self.prog.externs if e.name == callee]
        ptypes = ext[0].params if ext else [p.ty for p in self.routine_named(callee).params]
        ret = ext[0].ret if ext else self.routine_named(callee).ret
        sym = "st_" + callee if ext else callee
        words = []
        for a, t in zip(args, ptypes):
            if t == "addr":
                at = self.tn("ax", "i32")
                if a[0] == "addr":
                    self.emit("%s = OP_IADD sp %s" % (at, self.lit(self.mem_local(a[1]))))
                else:
                    self.emit("%s = OP_COPY %s" % (at, self.strlit(a[1].name)))
                words.append("%s=&%s" % (at, a[1].name))
            elif t == "ptr":
                words.append(self.var_name(a[1]))
            elif a[0] == "lit" and t == "i32" and self.r.random() < 0.5:
                words.append(str(a[2]))
            else:
                words.append(self.into_tn(a, t))
        if "indirect" in self.prog.features and self.r.random() < 0.5:
            # Through a pointer: the routine's address in a TN, the call an unknown one.
            fp = self.tn("fp", "i32")
            self.emit("%s = OP_COPY %s" % (fp, self.strlit(sym)))
            sym = "*" + fp
            self.uses_ctr = True
        self.cur.calls = True
        tree = " inittree" if self.r.random() < 0.5 else ""
        if ret == "void" or target is None:
            if ret == "void":
                self.cur.ins.append("    call %s(%s) line=%d%s" % (sym, ", ".join(words), self.line, tree))
            else:
                r = self.tn("c", ret)
                self.cur.ins.append("    call %s = %s(%s) line=%d%s" % (r, sym, ", ".join(words), self.line, tree))
            self.cur.lines.append(self.line)
            return
        r = self.tn("c", ret)
        self.cur.ins.append("    call %s = %s(%s) line=%d%s" % (r, sym, ", ".join(words), self.line, tree))
        self.cur.lines.append(self.line)
        if target.mem:
            self.store_local(target, r)
        else:
            self.write_var(self.var_name(target), r)

    def routine_named(self, name):
        return [r for r in self.prog.routines if r.name == name][0]

    def ret(self, e):
        ty = self.rt.ret
        if e[0] == "lit" and ty == "i32" and "ret" in self.prog.features and self.r.random() < 0.6:
            o = self.lit(e[2])
        elif e[0] == "lit" and ty == "i64" and -0x80000000 <= e[2] <= 0x7fffffff and "ret" in self.prog.features and \
                self.r.random() < 0.5:
            o = self.lit(e[2], 8)
        elif e[0] == "var" and self.r.random() < 0.7:
            o = self.ev(e)
        else:
            o = self.into_tn(e, ty)
        self.end("return=%s" % o)
        self.cur = None

    # -- the unit -------------------------------------------------------------------------------
    def load_stack_args(self):
        """A formal passed on the stack is read from the caller's frame, at its offset beyond this
        routine's frame, once on entry: as the IR builder reads one (the high half of the
        offset, the offset added, a load from the stack pointer) or with the offset text as the
        load's own displacement."""
        self.reseed("stack formals")
        places = arg_places([q.ty for q in self.rt.params], self.soft)
        if any(place[0] == "s" for place in places):
            self.line += 1
            if self.debug:
                self.cur.ins.append("    ins OP_LINENO %s line=%d" % (self.lit(self.line), self.line))
        for p, place in zip(self.rt.params, places):
            if place[0] != "s":
                continue
            ty = p.ty if p.ty != "ptr" else "i32"
            text = self.strlit_text("((Frame_Len)+%d)" % place[1])
            t = self.tn(p.name + "_s", ty)
            self.tns[t].xtn = True
            op = LOADOP[ty]
            if self.r.random() < 0.5:
                hi, off = self.tn("fh", "i32"), self.tn("fo", "i32")
                self.emit("%s = OP_LOADHI %s" % (hi, text))
                self.emit("%s = OP_UADD %s %s" % (off, hi, text))
                self.emit("%s = %s sp %s tree=(TK_ID %s)" % (t, op, off, p.name))
            else:
                self.emit("%s = %s sp %s tree=(TK_ID %s)" % (t, op, text, p.name))
            self.stack_args[p.name] = t

    def write(self):
        rt = self.rt
        self.cur = self.block(None)
        self.cur.first = True
        if self.debug:
            # The routine's own line (its name and parameters), before the first statement's, as
            # a C routine's opening lies before its body: a debugger's stop at the routine comes
            # after the prologue, at the first statement.
            self.line += 1
            self.cur.lines.append(self.line)
        self.load_stack_args()
        self.stmts(rt.body)
        if self.cur is not None:
            self.line += 1
            self.reseed("result", rt.result)
            self.ret(rt.result)
        if self.regcopy:
            self.share_expressions()
        stack = 8 + 4 * (self.outgoing + len(self.frame))
        homes = []
        for name, t, ty in self.homes:
            stack = (stack + t.size - 1) // t.size * t.size
            homes.append("  local %s type=%s base=stack ofst=%d copy=%s%s" % (
                name, IRTYPE[ty], stack, t.name, " scope=1" if self.debug else ""))
            stack += t.size
        out = ["unit %s%s stack=%d%s" % (rt.name, " softfloat" if self.soft else "", stack, " debug=6" if self.debug else "")]
        scope = " scope=1" if self.debug else ""
        out.append("  tn sp dedicated=Sp_TN")
        out.append("  tn ra dedicated=Rp_TN")
        if self.uses_ctr:
            out.append("  tn ctr dedicated=Ctr_TN")
        out += formals(rt, self.soft)
        for v, ofs in self.frame.items():
            out.append("  local %s type=I4 base=stack ofst=%d flags=0x80%s" % (v.name, ofs, scope))
        for (key, name) in self.lits.items():
            if key[0] == "str":
                out.append('  lit %s str="%s"' % (name, key[1]))
            else:
                out.append("  lit %s value=%d%s" % (name, key[0], " size=8" if key[1] == 8 else ""))
        for t in self.order + self.dummies:
            if getattr(t, "dead", False):
                continue
            words = ["  tn", t.name]
            if t.size != 4:
                words.append("size=%d" % t.size)
            if t.flt:
                words.append("float")
            flags = t.flags | (0x8 if t.xtn else 0)
            if flags:
                words.append("flags=0x%x" % flags)
            if t.xtn:
                words.append("xtn=2 match=%s" % t.name)
            if t.share:
                words.append("share=%s" % t.share)
            out.append(" ".join(words))
        # A local's copy TN is declared before the local that names it.
        out += homes
        for k, b in enumerate(self.blocks):
            lines = b.lines or [self.line]
            attrs = ["  block", b.name]
            if k == 0:
                attrs.append("entry=%s" % rt.name)
            attrs.append("lines=%d..%d" % (min(lines), max(lines)))
            if k == 0 and self.debug:
                every = [n for blk in self.blocks for n in blk.lines] or [self.line]
                attrs.append("entrylines=%d..%d" % (min(every), max(every)))
            if b.calls:
                attrs.append("flags=0x20")
            if b.end is None:  # an unreachable join after returns on every path
                b.end = "return=%s" % (self.lit(0) if rt.ret == "i32" else self.zero_of(rt.ret))
            attrs.append(b.end)
            out.append(" ".join(attrs))
            out += b.ins
        if self.debug and rt.params:
            out.append("  dformal " + " ".join(p.name for p in rt.params))
        return out

    def share_expressions(self):
        """The builder value-numbers an expression: every computation of the same operation on the
        same operands is one instruction with one result TN, placed again (a cell) where it is
        computed again."""
        rename = {}
        seen = {}
        word = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
        def sub(text):
            return word.sub(lambda m: rename.get(m.group(0), m.group(0)), text)
        ins_line = re.compile(r"^    ins (\S+) = (\S+) (.*?) ?line=(\d+)$")
        for b in self.blocks:
            out = []
            for line in b.ins:
                line = sub(line) if not line.startswith("    ins ") else line
                m = ins_line.match(line)
                if not m:
                    out.append(line)
                    continue
                res, op, rest, ln = m.group(1), m.group(2), sub(m.group(3)), m.group(4)
                line = "    ins %s = %s %s line=%s" % (res, op, rest, ln) if rest else "    ins %s = %s line=%s" % (res, op, ln)
                t = self.tns.get(res)
                if (" unique" in " " + rest) or op == "OP_REGCOPY" or not t or t.register_var or t.xtn or t.share or \
                        t.flags:
                    out.append(line)
                    continue
                key = (op, rest, t.size, t.flt)
                if key in seen:
                    first, name = seen[key]
                    rename[res] = first
                    t.dead = True
                    out.append("    cell %s line=%s" % (name, ln))
                    continue
                name = "e_" + res
                seen[key] = (res, name)
                out.append(line.replace(" line=%s" % ln, " name=%s line=%s" % (name, ln)))
            b.ins = out
            if b.end:
                b.end = sub(b.end)

    def zero_of(self, ty):
        self.cur = self.blocks[-1]
        return self.into_tn(("lit", ty, 0 if ty == "i64" else 0.0), ty)


def expr_type(e):
    k = e[0]
    if k in ("lit", "bin", "un", "fbin"):
        return e[1] if k == "lit" else e[2]
    if k == "var":
        return e[1].ty
    if k in ("cmp", "fcmp"):
        return "i32"
    if k == "conv":
        return "i32" if e[1] in ("lo", "hi") else CONV[e[1]][1]
    if k == "load":
        return value_type(mem_ctype(e[1]))
    raise ValueError(e)


def formals(rt, soft):
    """The formal lines, placed as the calling convention places the arguments: integers in
    r3-r10 (a long long in an aligned pair), floating values in f1-f8, or with software floating
    point a float as a word and a double as a pair; those past the registers are formals of the
    caller's frame at their offset beyond this routine's frame."""
    out = []
    for p, place in zip(rt.params, arg_places([q.ty for q in rt.params], soft)):
        t = p.ty
        irty = "pI4" if t == "ptr" else IRTYPE[t]
        if place[0] == "s":
            out.append("  local %s type=%s sclass=formal base=formal ofst=%d" % (p.name, irty, place[1]))
        elif place[1] in (3, 4):
            out.append("  formal %s type=%s parm=%d.%d" % (p.name, irty, place[1], place[2]))
        elif place[1] == 2:
            out.append("  formal %s type=%s parm=2.%d" % (p.name, irty, place[2]))
        else:
            out.append("  formal %s type=%s parm=%d" % (p.name, irty, place[2]))
    return out


def write_ir(prog, soft=False, debug=False, regcopy=False):
    """The fixture text of the whole program; soft writes it for a reader without floating
    registers (-Xsfpe=1), debug as a front end asked for debugging information writes it (the
    header does not suppress it, control g is 1, the source lines are known), regcopy in the IR
    builder's form of variables (register variables assigned by OP_REGCOPY only)."""
    consts = {"d": [], "f": [], "l": [], "syms": set(), "tables": []}
    units = []
    max_line = 1
    for rt in prog.routines:
        w = UnitWriter(prog, rt, consts, soft, regcopy, debug)
        units.append("")
        units += w.write()
        max_line = max(max_line, w.line)
    head = ["# Generated by tests/support/randprog (seed %d): the same routines as twin.c." % prog.seed]
    if debug:
        head += ["suppress 0", "debug 6", "control 48 1", "flags chunks"]
    head += ['file "prog.c"', "type pI4 kind=pointer to=I4 size=4 align=4"]
    if debug:
        head.append('chunk first=1 last=%d line=1 file="prog.c"' % max(1, max_line))
    needed = set(consts["syms"]) | {0, 1, 2, 4, 8, ARRAY_LEN - 1}
    for v in sorted(needed):
        head.append("const c%s%d type=I4 value=%d" % ("m" if v < 0 else "", abs(v), v))
    for ct in ("i32", "i16", "u8", "i64", "f32"):
        head.append("type A_%s kind=array of=%s size=%d align=%d zofst=c0" % (
            ct, IRTYPE[ct], ARRAY_LEN * ctype_size(ct), min(ctype_size(ct), 8)))
        head.append("  dim lo=c0 hi=c%d stride=c%d" % (ARRAY_LEN - 1, ctype_size(ct)))
    head.append("type S kind=struct fetype=40 size=%d align=8" % STRUCT_SIZE)
    for (n, t, o) in STRUCT_FIELDS:
        head.append('  field field name="%s" ofst=%d type=%s id=S.%s' % (n, o, IRTYPE[t], n))
    for (tab, ty, n) in (("gkd", "R8", len(consts["d"])), ("gkf", "R4", len(consts["f"])), ("gkl", "I8", len(consts["l"]))):
        head.append("sym %s class=var sclass=extern type=%s more=0x400000" % (tab, ty))
    for rt in prog.routines:
        head.append("sym %s class=func sclass=defined type=%s" % (rt.name, IRTYPE[rt.ret]))
    for k in consts["tables"]:
        head.append('sym swtab%d class=var sclass=static type=I4 name="L..SW.%d"' % (k, k))
    addressed = any(e.name == "e_bump" for e in prog.externs)
    for g in prog.globals:
        ty = "S" if g.ctype == "struct" else ("A_" + g.ctype if g.count else IRTYPE[g.ctype])
        taken = " flags=0x80" if g.name == "gi" and addressed else ""
        head.append("sym %s class=var sclass=extern type=%s%s more=0x400000" % (g.name, ty, taken))
    for e in prog.externs:
        ty = {"i32": "I4", "i64": "I8", "void": "I4"}[e.ret]
        head.append("sym st_%s class=func sclass=extern type=%s flags=0x%x more=0x400000" % (
            e.name, ty, 0x880 if e.pure else 0x80))
    return "\n".join(head + units) + "\n", consts


def float_bits(v, ty):
    if ty == "f64":
        return struct.unpack(">Q", struct.pack(">d", v))[0]
    return struct.unpack(">I", struct.pack(">f", v))[0]

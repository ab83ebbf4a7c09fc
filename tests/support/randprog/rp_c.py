"""The generated program in C: the twin (its routines under the prefix c_, on the twin's copies of
the globals), the same routines under their own names for the generator's self-check (compiled by
gcc in place of the code generator), the header, the clobbering stubs of the outside routines and
the harness.

Every operation is written so that C defines its result and gives the one the IR operator
computes: wrapping arithmetic through unsigned types, shifts by counts the program keeps in range,
conversions between widths spelled out. The harness calls each routine through call_checked over
its rows of arguments, compares the result and every global and argument buffer with the twin's,
and starts each call from the same state on both sides.
"""

from rp_program import EXTERNS, mem_ctype, program_globals
from rp_ir import expr_type

CT = {"i32": "int32_t", "i16": "int16_t", "u16": "uint16_t", "i8": "int8_t", "u8": "uint8_t", "i64": "int64_t",
      "f64": "double", "f32": "float", "ptr": "int32_t *", "addr": "int32_t *", "void": "void"}
UT = {"i32": "uint32_t", "i64": "uint64_t"}
CMP = {"lt": "<", "gt": ">", "le": "<=", "ge": ">=", "eq": "==", "ne": "!=", "flt": "<", "fgt": ">", "fle": "<=",
       "fge": ">=", "feq": "==", "fne": "!="}


def bit_field(op, a):
    """C for a bit-field operator of rp_program.bit_field_op over the C expression a."""
    name, *n = op.split(":")
    n = [int(v) for v in n]
    if name == "rlinm":
        sh, mb, me = n
        mask = (0xFFFFFFFF >> mb) & (0xFFFFFFFF << (31 - me)) & 0xFFFFFFFF
        rot = "(uint32_t)(%s)" % a if sh == 0 else \
            "(((uint32_t)(%s) << %d) | ((uint32_t)(%s) >> %d))" % (a, sh, a, 32 - sh)
        return "((int32_t)(%s & 0x%08xu))" % (rot, mask)
    w, p = n
    m = (1 << w) - 1  # the field's width in ones
    f = (m << p) & 0xFFFFFFFF  # the field in place
    if name == "clr":
        return "((int32_t)((uint32_t)(%s) & 0x%08xu))" % (a, ~f & 0xFFFFFFFF)
    if name == "set":
        return "((int32_t)((uint32_t)(%s) | 0x%08xu))" % (a, f)
    if name == "mak":
        return "((int32_t)(((uint32_t)(%s) & 0x%08xu) << %d))" % (a, m, p)
    if name == "extu":
        return "((int32_t)(((uint32_t)(%s) >> %d) & 0x%08xu))" % (a, p, m)
    # exts: the field's sign bit copied above it
    s = 1 << (w - 1)
    return "((int32_t)(((((uint32_t)(%s) >> %d) & 0x%08xu) ^ 0x%08xu) - 0x%08xu))" % (a, p, m, s, s)


def flit(v, ty):
    text = repr(float(v))
    if "e" not in text and "." not in text and "inf" not in text and "nan" not in text:
        text += ".0"
    return "%s%s" % (text, "f" if ty == "f32" else "")


class CWriter:
    def __init__(self, prog, prefix):
        self.prog = prog
        self.p = prefix      # "c_" for the twin, "" for the self-check's routines

    def g(self, name):
        return self.p + name

    def lit(self, ty, v):
        if ty == "i32":
            return "((int32_t)0x%08xu)" % (v & 0xffffffff)
        if ty == "i64":
            return "((int64_t)0x%016xull)" % (v & 0xffffffffffffffff)
        return flit(v, ty)

    def mem(self, m):
        k = m[0]
        if k == "g":
            return self.g(m[1].name)
        if k == "ga":
            return "%s[%s]" % (self.g(m[1].name), self.e(m[2]))
        if k == "p":
            return "%s[%s]" % (m[1].name, self.e(m[2]))
        return "%s.%s" % (self.g(m[1].name), m[2])

    def e(self, x):
        k = x[0]
        if k == "lit":
            return self.lit(x[1], x[2])
        if k == "var":
            return x[1].name
        if k == "addr":
            return "&" + x[1].name
        if k == "addrg":
            return "&" + self.g(x[1].name)
        if k == "bin":
            op, ty, a, b = x[1], x[2], self.e(x[3]), self.e(x[4])
            t, u = CT[ty], UT[ty]
            if op in ("add", "sub", "mul"):
                return "((%s)((%s)(%s) %s (%s)(%s)))" % (t, u, a, {"add": "+", "sub": "-", "mul": "*"}[op], u, b)
            if op in ("and", "or", "xor"):
                return "((%s) %s (%s))" % (a, {"and": "&", "or": "|", "xor": "^"}[op], b)
            if op == "shl":
                return "((%s)((%s)(%s) << (%s)))" % (t, u, a, b)
            if op == "ashr":
                return "((%s) >> (%s))" % (a, b)
            if op == "lshr":
                return "((%s)((%s)(%s) >> (%s)))" % (t, u, a, b)
            if op == "div":
                return "((%s) / (%s))" % (a, b)
            if op == "rem":
                return "((%s) %% (%s))" % (a, b)
            if op in ("uadd", "usub", "umul"):
                return "((%s)((%s)(%s) %s (%s)(%s)))" % (t, u, a, {"uadd": "+", "usub": "-", "umul": "*"}[op], u, b)
            if op in ("bandn", "born", "bxorn"):
                return "((%s) %s ~(%s))" % (a, {"bandn": "&", "born": "|", "bxorn": "^"}[op], b)
            if op in ("bnand", "bnor"):
                return "(~((%s) %s (%s)))" % (a, "&" if op == "bnand" else "|", b)
            if op == "udiv":
                return "((%s)((%s)(%s) / (%s)(%s)))" % (t, u, a, u, b)
            if op == "urem":
                return "((%s)((%s)(%s) %% (%s)(%s)))" % (t, u, a, u, b)
        if k == "un":
            op, ty, a = x[1], x[2], self.e(x[3])
            if op == "neg":
                return "((%s)(0u - (%s)(%s)))" % (CT[ty], UT[ty], a)
            if op == "fneg":
                return "(-(%s))" % a
            if op == "bnot":
                return "(~(%s))" % a
            if ":" in op:
                return bit_field(op, a)
            if op == "lnot":
                return "(!(%s))" % a
            if op == "iabs":  # the most negative value stays itself
                return "((%s) < 0 ? (int32_t)(0u - (uint32_t)(%s)) : (%s))" % (a, a, a)
            if op == "lead0":
                return "((%s) == 0 ? 32 : __builtin_clz((uint32_t)(%s)))" % (a, a)
            return "((int32_t)(%s)(%s))" % ({"sext8": "int8_t", "sext16": "int16_t", "zext8": "uint8_t",
                                              "zext16": "uint16_t"}[op], a)
        if k == "cmp":
            return "(%s)" % self.cond(x[1:])
        if k == "fcmp":
            return "((%s) %s (%s))" % (self.e(x[2]), CMP[x[1]], self.e(x[3]))
        if k == "fbin":
            return "((%s)((%s) %s (%s)))" % (CT[x[2]], self.e(x[3]), {"fadd": "+", "fsub": "-", "fmul": "*", "fdiv": "/"}[x[1]],
                                              self.e(x[4]))
        if k == "conv":
            op, a = x[1], self.e(x[2])
            return {"sext": "((int64_t)(int32_t)(%s))", "zext": "((int64_t)(uint32_t)(%s))", "lo": "((int32_t)(%s))",
                    "hi": "((int32_t)((%s) >> 32))", "i2d": "((double)(%s))", "u2d": "((double)(uint32_t)(%s))",
                    "d2i": "((int32_t)(%s))", "f2i": "((int32_t)(%s))", "i2f": "((float)(%s))", "f2d": "((double)(%s))",
                    "d2f": "((float)(%s))", "d2ll": "((int64_t)(%s))", "f2ll": "((int64_t)(%s))",
                    "d2ull": "((int64_t)(uint64_t)(%s))", "f2ull": "((int64_t)(uint64_t)(%s))",
                    "ll2d": "((double)(%s))", "ull2d": "((double)(uint64_t)(%s))", "ll2f": "((float)(%s))",
                    "ull2f": "((float)(uint64_t)(%s))"}[op] % a
        if k == "load":
            m = x[1]
            ct = mem_ctype(m)
            if ct in ("i16", "u16", "i8", "u8"):
                return "((int32_t)%s)" % self.mem(m)
            return self.mem(m)
        raise ValueError(x)

    def cond(self, c):
        op, a, b = c
        if op.startswith("u"):
            u = UT[expr_type(a)]
            return "(%s)(%s) %s (%s)(%s)" % (u, self.e(a), CMP[op[1:]], u, self.e(b))
        return "(%s) %s (%s)" % (self.e(a), CMP[op], self.e(b))

    def stmts(self, body, ind):
        out = []
        for s in body:
            out += self.stmt(s, ind)
        return out

    def stmt(self, s, ind):
        pad = "    " * ind
        k = s[0]
        if k == "seq":
            return self.stmts(s[1:], ind)
        if k == "assign":
            return ["%s%s = %s;" % (pad, s[1].name, self.e(s[2]))]
        if k == "store":
            m = s[1]
            return ["%s%s = (%s)(%s);" % (pad, self.mem(m), CT[mem_ctype(m)], self.e(s[2]))]
        if k == "return":
            return ["%sreturn %s;" % (pad, self.e(s[1]))]
        if k == "call":
            target, callee, args = s[1], s[2], s[3]
            ext = [e for e in self.prog.externs if e.name == callee]
            name = (self.p + callee) if ext else (self.p + callee)
            call = "%s(%s)" % (name, ", ".join(self.e(a) for a in args))
            if target is None:
                return ["%s(void)%s;" % (pad, call)]
            return ["%s%s = %s;" % (pad, target.name, call)]
        if k == "if":
            out = ["%sif (%s) {" % (pad, self.cond(s[1]))] + self.stmts(s[2], ind + 1)
            if s[3]:
                out += ["%s} else {" % pad] + self.stmts(s[3], ind + 1)
            return out + ["%s}" % pad]
        if k == "switch":
            sel, n, cases = s[1:]
            out = ["%sswitch ((%s) & %d) {" % (pad, self.e(sel), n - 1)]
            for v, body in enumerate(cases):
                out += ["%scase %d:" % (pad, v)] + self.stmts(body, ind + 1) + ["%s    break;" % pad]
            return out + ["%s}" % pad]
        if k == "break":
            return ["%sif (%s) break;" % (pad, self.cond(s[1]))]
        if k == "for":
            i, start, op, bound, step, body, guard = s[1:]
            b = self.e(bound)
            inner = ["%s    do {" % pad] + self.stmts(body, ind + 2) + [
                "%s        %s = (int32_t)((uint32_t)%s + (uint32_t)%d);" % (pad, i.name, i.name, step),
                "%s    } while (%s %s %s);" % (pad, i.name, CMP[op], b)]
            out = ["%s%s = %s;" % (pad, i.name, self.e(start))]
            if guard:
                return out + ["%sif (%s %s %s) {" % (pad, i.name, CMP[op], b)] + inner + ["%s}" % pad]
            return out + ["%s{" % pad] + inner + ["%s}" % pad]
        raise ValueError(s)

    def routine(self, rt):
        params = ", ".join("%s %s" % (CT[p.ty], p.name) for p in rt.params) or "void"
        out = ["%s %s%s(%s)" % (CT[rt.ret], self.p, rt.name, params), "{"]
        for v in rt.locals:
            out.append("    %s %s;" % (CT[v.ty], v.name))
        out += self.stmts(rt.body, 1)
        out.append("    return %s;" % self.e(rt.result))
        out.append("}")
        return out

    def source(self, what):
        out = ["/* %s of the program of seed %d (tests/support/randprog). */" % (what, self.prog.seed),
               '#include "prog.h"', '#include "randprog_twin.h"', ""]
        for rt in self.prog.routines:
            out += self.routine(rt) + [""]
        return "\n".join(out)


def features_of(prog):
    """RP_GLOBALS, RP_I64 and RP_FLOAT: which globals and outside routines the shared header
    (tests/codegen/run/support/randprog_globals.h) gives the program."""
    names = {g.name for g in prog.globals}
    f = {"RP_GLOBALS": "gi" in names, "RP_I64": "gll" in names, "RP_FLOAT": "gd" in names}
    # The header's choice of globals and outside routines, which must be the program's.
    assert [g.name for g in prog.globals] == [g.name for g in program_globals(
        (["globals"] if f["RP_GLOBALS"] else []) + (["i64"] if f["RP_I64"] else []) + (["float"] if f["RP_FLOAT"] else []))]
    given = {e.name for e in EXTERNS if e.pure or (f["RP_GLOBALS"] and (e.name != "e_wide" or f["RP_I64"]))}
    assert given == {e.name for e in prog.externs}, (given, prog.externs)
    return f


def header(prog, consts):
    out = ["/* prog.h: the globals and routines of the program of seed %d (tests/support/randprog). */" % prog.seed]
    out += ["#define %s %d" % (k, v) for k, v in features_of(prog).items()]
    out += ['#include "randprog_globals.h"', ""]
    for pre in ("", "c_"):
        for rt in prog.routines:
            out.append("%s %s%s(%s);" % (CT[rt.ret], pre, rt.name, ", ".join(CT[p.ty] for p in rt.params) or "void"))
    return "\n".join(out) + "\n"


def stubs(prog):
    out = ["/* The clobbering stubs through which the program of seed %d calls the harness's routines. */" % prog.seed,
           "", '\t.include "clobber_stub.inc"', ""]
    for e in prog.externs:
        out.append("\tCLOBBER_STUB st_%s, %s, %s, 0" % (e.name, e.name, e.ret))
    return "\n".join(out) + "\n"


def harness(prog, consts):
    out = ["/* The harness of the program of seed %d (tests/support/randprog): every routine through" % prog.seed,
           "   call_checked over its rows, result, globals and buffers compared with the twin. */",
           '#include "prog.h"', '#include "randprog_state.h"', '#include "randprog_outside.h"', '#include "vx_fp.h"',
           ""]
    for tab, ty, key in (("gkd", "double", "d"), ("gkf", "float", "f"), ("gkl", "int64_t", "l")):
        vals = consts[key] or [0]
        if key == "l":
            text = ", ".join("(int64_t)0x%016xull" % (v & 0xffffffffffffffff) for v in vals)
        else:
            text = ", ".join(flit(v, "f32" if key == "f" else "f64") for v in vals)
        out.append("const %s %s[] = {%s};" % (ty, tab, text))
    out.append("")
    for rt in prog.routines:
        out.append("VX_FP_STUB(%s);" % rt.name)
    out += ["", "int main(void)", "{", "    uint64_t got, want;"]
    kind = {"i32": "i", "i64": "l", "f64": "d", "f32": "f"}
    for n, (k, vals) in enumerate(prog.calls):
        rt = prog.routines[k]
        args, cargs = [], []
        for p, v in zip(rt.params, vals):
            if p.ty == "ptr":
                gen = {0: "buf[0]", 1: "buf[1]", 2: "buf[2]", 3: "ga" if any(g.name == "ga" for g in prog.globals) else "buf[2]"}[v]
                args.append("VX_I((uint32_t)(uintptr_t)%s)" % gen)
                cargs.append("c_" + gen)
            elif p.ty == "i32":
                args.append("VX_I(0x%08xu)" % (v & 0xffffffff))
                cargs.append("(int32_t)0x%08xu" % (v & 0xffffffff))
            elif p.ty == "i64":
                args.append("VX_L(0x%016xull)" % (v & 0xffffffffffffffff))
                cargs.append("(int64_t)0x%016xull" % (v & 0xffffffffffffffff))
            else:
                args.append("VX_%s(%s)" % ("D" if p.ty == "f64" else "F", flit(v, p.ty)))
                cargs.append(flit(v, p.ty))
        argv = "(vx_farg[]){%s}" % ", ".join(args) if args else "NULL"
        out.append("    init_state(%du);" % n)
        out.append('    got = vx_fcall("%s", (const void *)%s, vxfp_%s, \'%s\', %d, %s);' % (
            rt.name, rt.name, rt.name, kind[rt.ret], len(args), argv))
        if rt.ret == "i32":
            want = "(uint32_t)c_%s(%s)" % (rt.name, ", ".join(cargs))
        elif rt.ret == "i64":
            want = "(uint64_t)c_%s(%s)" % (rt.name, ", ".join(cargs))
        else:
            want = "vx_bits_of_double(c_%s(%s))" % (rt.name, ", ".join(cargs))
        out.append("    want = %s;" % want)
        out.append('    vx_check("%s#%d result", got, want);' % (rt.name, n))
        out.append('    check_state("%s#%d");' % (rt.name, n))
    out += ["    return vx_done();", "}", ""]
    return "\n".join(out)


def write_c(prog, consts):
    """The C files of the program: {file name: text}."""
    return {"prog.h": header(prog, consts), "twin.c": CWriter(prog, "c_").source("The C twin"),
            "self.c": CWriter(prog, "").source("The routines compiled by gcc for the generator's self-check"),
            "stubs.S": stubs(prog), "harness.c": harness(prog, consts)}

"""Running a generated program: written into a folder, compiled by vxcgen at a setting, assembled by
vxcasm and by GNU as (after gas-compat), linked with the harness, the twin, the clobbering stubs and
the test library of run-time routines, and run under qemu-ppc. Each run ends in one outcome:

  right     both programs pass every check and print the same
  wrong     a check failed, the program did not end normally, or the two objects behaved apart
  stop      vxcgen ended with a status other than 0 (an internal or fatal stop) on a valid program
  crash     vxcgen was killed by a signal, or a sanitizer reported
  asm       vxcasm or GNU as refused the assembly
  harness   the generator's own fault: mkir refused the fixture, or gcc the C
"""

import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "debugcheck"))
import debug_check  # noqa: E402
import rp_c
import rp_gdb
import rp_ir
import rp_program

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
RUN_SUPPORT = os.path.join(SOURCE, "tests", "codegen", "run", "support")
RT_DIR = os.path.join(SOURCE, "tests", "codegen", "rt")
GAS_COMPAT = os.path.join(SOURCE, "tests", "support", "gas-compat")

GCC = "powerpc-linux-gnu-gcc"
GAS = "powerpc-linux-gnu-as"
QEMU = "qemu-ppc"
# The control settings a program is judged at: (name, vxcgen options, software floating point).
# The program is compiled from the IR for a reader without floating registers at -Xsfpe=1, and
# from the IR a front end writes when asked for debugging information wherever -g is given; the
# settings named fe_ compile the IR in the form the project's IR builder gives a front end's trees
# (prog_fe.ir, and prog_fe_sf.ir and prog_fe_g.ir likewise).
SETTINGS = [
    ("default", [], False),
    ("reg1", ["-Xreg=1"], False),
    ("reg2", ["-Xreg=2"], False),
    ("sched1", ["-Xsched=1"], False),
    ("sched2", ["-Xsched=2"], False),
    ("mopt2", ["-Xmopt=2"], False),
    ("reg1_tt17", ["-Xreg=1", "-tt17,0x40"], False),
    ("g", ["-g"], False),
    ("sfpe", ["-Xsfpe=1"], True),
    ("mopt3", ["-Xmopt=3"], False),
    ("mopt4", ["-Xmopt=4"], False),
    ("whole", ["-Xmopt=4", "-Xfcm=2", "-Xcih=1", "-Xivrep=1"], False),
    ("mopt2_fcm2", ["-Xmopt=2", "-Xfcm=2"], False),
    ("XO2", ["-XO2"], False),
    ("XO3", ["-XO3"], False),
    ("g_XO2", ["-g", "-XO2"], False),
    ("sfpe_XO2", ["-Xsfpe=1", "-XO2"], True),
    ("fe_default", [], False),
    ("fe_reg1", ["-Xreg=1"], False),
    ("fe_XO2", ["-XO2"], False),
    ("fe_whole", ["-Xmopt=4", "-Xfcm=2", "-Xcih=1", "-Xivrep=1"], False),
    ("fe_g_XO2", ["-g", "-XO2"], False),
    ("fe_sfpe_XO2", ["-Xsfpe=1", "-XO2"], True),
]
SETTING = {s[0]: s for s in SETTINGS}
# The IR files of a program: (name, software floating point, for debugging, the builder's form).
FORMS = [("prog.ir", False, False, False), ("prog_sf.ir", True, False, False), ("prog_g.ir", False, True, False),
         ("prog_fe.ir", False, False, True), ("prog_fe_sf.ir", True, False, True), ("prog_fe_g.ir", False, True, True)]
# The settings of the code generator and the allocators, and those of the optimizer's global phases.
CODEGEN_SETTINGS = ["default", "reg1", "reg2", "sched1", "sched2", "mopt2", "reg1_tt17", "g", "sfpe", "fe_default",
                    "fe_reg1"]
OPTIMIZER_SETTINGS = ["mopt3", "mopt4", "whole", "mopt2_fcm2", "XO2", "XO3", "g_XO2", "sfpe_XO2", "fe_XO2", "fe_whole",
                      "fe_g_XO2", "fe_sfpe_XO2"]


class Tools:
    def __init__(self, build):
        self.build = os.path.abspath(build)
        self.vxcgen = os.path.join(self.build, "bin", "vxcgen")
        self.vxcasm = os.path.join(self.build, "bin", "vxcasm")
        self.mkir = os.path.join(self.build, "tests", "support", "irwrite", "mkir")
        self.mkipa = os.path.join(self.build, "tests", "support", "ipawrite", "mkipa")
        self.cache = os.path.join(self.build, "randprog-cache")


def run(argv, cwd, timeout=60, env=None):
    try:
        p = subprocess.run(argv, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout, env=env)
        return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")
    except subprocess.TimeoutExpired:
        return "timeout", "", "timed out after %d s" % timeout


def cached_object(tools, source, flags):
    """The object of a support source, compiled once per build tree and set of flags."""
    text = open(source, "rb").read()
    key = hashlib.sha1(text + "\0".join(flags).encode()).hexdigest()[:16]
    os.makedirs(tools.cache, exist_ok=True)
    obj = os.path.join(tools.cache, "%s-%s.o" % (os.path.basename(source), key))
    if os.path.exists(obj):
        return obj
    tmp = obj + ".%d.tmp" % os.getpid()
    st, out, err = run([GCC, "-c", "-Wall", "-Werror", "-I" + RUN_SUPPORT, "-Wa,-I" + RUN_SUPPORT, "-I" + RT_DIR]
                       + flags + ["-o", tmp, source], tools.cache)
    if st != 0:
        raise RuntimeError("%s: %s%s" % (source, out, err))
    os.replace(tmp, obj)
    return obj


def library(tools, soft):
    flags = ["-O1", "-fno-builtin"] + (["-DVX_RT_SOFT=1"] if soft else [])
    return [cached_object(tools, os.path.join(RUN_SUPPORT, "run_harness.c"), ["-O0"]),
            cached_object(tools, os.path.join(RUN_SUPPORT, "call_checked.S"), []),
            cached_object(tools, os.path.join(RT_DIR, "rt_routines.c"), flags),
            cached_object(tools, os.path.join(RT_DIR, "rt_stubs.S"), ["-DVX_RT_SOFT=1"] if soft else []),
            cached_object(tools, os.path.join(RT_DIR, "fp_call.c"), ["-O1"] + (["-DVX_RT_SOFT=1"] if soft else []))]


C_FLAGS = ["-O0", "-fwrapv", "-ffp-contract=off"]


def program_files(prog):
    """{file name: text} of a program: its IR in every form of FORMS (prog.ir, and prog_sf.ir for
    -Xsfpe=1, prog_g.ir for -g, the same three in the IR builder's form), the twin, the self-check's
    routines, the header, the stubs and the harness."""
    ir, consts = rp_ir.write_ir(prog)
    files = rp_c.write_c(prog, consts)
    files["prog.ir"] = ir
    for name, soft, debug, regcopy in FORMS[1:]:
        files[name], other = rp_ir.write_ir(prog, soft=soft, debug=debug, regcopy=regcopy)
        # One harness serves every form: their constant tables must agree.
        assert all(other[k] == consts[k] for k in ("d", "f", "l"))
    return files


def ir_form(setting):
    """The IR file a setting compiles."""
    name, options, soft = SETTING[setting]
    want = (soft, not soft and "-g" in options, name.startswith("fe_"))
    return [f[0] for f in FORMS if f[1:] == want][0]


class Prepared:
    """A program written into DIR with its C objects compiled."""

    def __init__(self, tools, prog, folder, forms=tuple(f[0] for f in FORMS), with_self=True, with_c=True):
        self.tools, self.prog, self.dir = tools, prog, folder
        os.makedirs(folder, exist_ok=True)
        self.files = program_files(prog)
        for name, text in self.files.items():
            with open(os.path.join(folder, name), "w") as f:
                f.write(text)
        self.objects = {}
        self.gdb_gcc = None  # the debugger's session with the self-check's program, once made
        for name in (("harness.c", "twin.c", "stubs.S") if with_c else ()) + (("self.c",) if with_self else ()):
            obj = name.rsplit(".", 1)[0] + ".o"
            # The self-check's routines carry debugging information: the debugger's view of
            # vxcgen's program is compared with theirs.
            flags = (C_FLAGS + (["-g"] if name == "self.c" else [])) if name.endswith(".c") else []
            st, out, err = run([GCC, "-c", "-Wall", "-Werror", "-I" + RUN_SUPPORT, "-Wa,-I" + RUN_SUPPORT, "-I" + RT_DIR, "-I" + folder]
                               + flags + ["-o", obj, name], folder)
            if st != 0:
                raise RuntimeError("gcc %s: %s%s" % (name, out, err))
            self.objects[name] = os.path.join(folder, obj)
        for ir_name in forms:
            b = ir_name.replace(".ir", ".B")
            st, out, err = run([tools.mkir, ir_name, "-o", b], folder)
            if st != 0:
                raise RuntimeError("mkir %s: %s%s" % (ir_name, out, err))

    def link_and_run(self, name, own_objects, soft):
        objs = [self.objects["harness.c"], self.objects["twin.c"], self.objects["stubs.S"]] + own_objects
        objs += library(self.tools, soft) + ["-lm"]
        st, out, err = run([GCC, "-static", "-o", name] + objs, self.dir)
        if st != 0:
            return ("harness", "link: " + out + err)
        st, out, err = run([QEMU, "./" + name], self.dir, timeout=60)
        if st != 0 or err or "MISMATCH" in out or "CALL_CHECKED" in out:
            lines = [l for l in out.splitlines() if "MISMATCH" in l or "CALL_CHECKED" in l][:8]
            return ("wrong", "status %s %s%s" % (st, err.strip()[:300], "\n".join(lines)), out)
        return ("right", "", out)

    def self_check(self):
        """The routines compiled by gcc pass their own harness: a harness fault shows here."""
        r = self.link_and_run("selfprog", [self.objects["self.c"]], False)
        return r[0], r[1]

    def judge(self, setting, gas=True, link=True):
        """The outcome of the program at one setting, with what went wrong; without gas the
        object of GNU as is not made, without link the program is compiled and assembled only."""
        name, options, soft = SETTING[setting]
        tools, d = self.tools, self.dir
        b = ir_form(setting).replace(".ir", ".B")
        s = "%s.s" % setting
        # -XO4 and -XO5 set control reg to 3.
        if any(o.startswith(("-Xreg=2", "-Xreg=3", "-XO4", "-XO5")) for o in options) and \
                not os.path.exists(os.path.join(d, b.replace(".B", ".I"))):
            # The unit file a front end writes beside the IR file, for interprocedural allocation.
            st, out, err = run([tools.mkipa, "--minimal", b.replace(".B", ".ir"), "-o", b.replace(".B", ".I")], d)
            if st != 0:
                return ("harness", "mkipa: %s%s" % (out, err))
        st, out, err = run([tools.vxcgen] + options + ["-s", s, b], d, timeout=120)
        if st == "timeout":
            return ("crash", "vxcgen: " + err)
        if isinstance(st, int) and st < 0:
            return ("crash", "vxcgen killed by signal %d: %s" % (-st, err.strip()[-400:]))
        if "Sanitizer" in err or "runtime error" in err:
            return ("crash", "sanitizer: " + err.strip()[:600])
        if st != 0:
            return ("stop", "vxcgen status %d: %s" % (st, (out + err).strip()[:400]))
        vx_o, gas_o = "%s-vx.o" % setting, "%s-gas.o" % setting
        st, out, err = run([tools.vxcasm, "-o", vx_o, s], d)
        if st != 0:
            return ("asm", "vxcasm: " + (out + err).strip()[:400])
        if "-g" in options:
            bad = debug_check.verify_faults(vx_o, d)
            if bad:
                return ("debug", "llvm-dwarfdump --verify: " + "; ".join(b.strip()[:200] for b in bad[:4]))
        if not gas and not link:
            return ("right", "")
        if not gas:
            return self.link_and_run("%s-vx" % setting, [vx_o], soft)[:2]
        st, out, err = run([GAS_COMPAT, s], d)
        if st != 0:
            return ("asm", "gas-compat: " + err.strip()[:400])
        with open(os.path.join(d, "%s-gas.s" % setting), "w") as f:
            f.write(out)
        st, out, err = run([GAS, "-o", gas_o, "%s-gas.s" % setting], d)
        if st != 0:
            return ("asm", "GNU as: " + (out + err).strip()[:400])
        if not link:
            return ("right", "")
        r1 = self.link_and_run("%s-vx" % setting, [vx_o], soft)
        if r1[0] != "right":
            return r1[:2]
        r2 = self.link_and_run("%s-gas" % setting, [gas_o], soft)
        if r2[0] != "right":
            return ("wrong", "GNU as object: " + r2[1])
        if r1[2] != r2[2]:
            return ("wrong", "the vxcasm and GNU as objects print differently")
        if options == ["-g"] and "self.c" in self.objects:
            return self.judge_debugger("%s-vx" % setting)
        return ("right", "")

    def judge_debugger(self, program):
        """The arguments gdb shows at the start of every routine, against the self-check's
        program (built by self_check, which the run of every program makes first)."""
        if not os.path.exists(os.path.join(self.dir, "selfprog")):
            outcome = self.self_check()
            if outcome[0] != "right":
                return ("harness", "self-check: " + outcome[1])
        diff, self.gdb_gcc = rp_gdb.compare(program, "selfprog", [rt.name for rt in self.prog.routines], self.dir,
                                            self.gdb_gcc)
        return ("debug", diff) if diff else ("right", "")


def judge_seed(tools, seed, settings, features=None, keep=None, link=True):
    """{setting: (outcome, detail)} for the program of SEED; a folder of the files of every
    failing setting is kept under KEEP. Without link each setting is compiled and assembled only
    (the sanitizer tree's run, where a fault of the compiler's memory shows)."""
    prog = rp_program.generate(seed, features)
    work = tempfile.mkdtemp(prefix="randprog-%d-" % seed)
    results = {}
    try:
        try:
            p = Prepared(tools, prog, work, forms=sorted({ir_form(s) for s in settings}), with_self=link, with_c=link)
        except RuntimeError as e:
            return {s: ("harness", str(e)[:600]) for s in settings}
        if link:
            selfr = p.self_check()
            if selfr[0] != "right":
                return {s: ("harness", "self-check: " + selfr[1]) for s in settings}
        for s in settings:
            results[s] = p.judge(s, link=link)
        if keep and any(r[0] != "right" for r in results.values()):
            dest = os.path.join(keep, "seed-%d" % seed)
            shutil.rmtree(dest, ignore_errors=True)
            shutil.copytree(work, dest)
        return results
    finally:
        shutil.rmtree(work, ignore_errors=True)

// call_convention: where arguments and results of a table of C prototypes go, as
// powerpc-linux-gnu-gcc -O2 places them (a caller passes distinct values to an assembly stub that
// saves r3-r10, f1-f13 and the 64 bytes at its entry stack pointer; qemu-ppc runs it; objdump shows
// where callees put their results) against our expansion of the same calls written with the
// fixture writer's call form. The two agree except for the differences listed in the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

#include "tests/codegen/expand/expand_fixtures_run.h"
#include "tests/support/test_support.h"

namespace {

enum Type { T_VOID, T_INT, T_LL, T_FLOAT, T_DOUBLE };

struct Proto {
    const char *what;
    Type ret;
    std::vector<Type> args;
    bool pointer = false;  // called through a function pointer
    bool soft = false;     // a softfloat unit under -Xsfpe=1 against gcc -msoft-float
    // Accepted differences: argument index -> our location where gcc's differs.
    std::map<size_t, std::string> differs = {};
};

std::vector<Type> times(Type t, size_t n) { return std::vector<Type>(n, t); }

std::vector<Proto> Protos() {
    std::vector<Type> seven_ll_int = times(T_INT, 7);
    seven_ll_int.push_back(T_LL);
    seven_ll_int.push_back(T_INT);
    std::vector<Type> nine_d_f = times(T_DOUBLE, 9);
    nine_d_f.push_back(T_FLOAT);
    return {
        {"int f(int, int)", T_INT, {T_INT, T_INT}},
        {"long long f(int, long long)", T_LL, {T_INT, T_LL}},
        {"double f(double, int, float)", T_DOUBLE, {T_DOUBLE, T_INT, T_FLOAT}},
        {"int f of ten ints", T_INT, times(T_INT, 10)},
        {"int f of five long longs", T_INT, times(T_LL, 5)},
        {"int f(int x7, long long, int)", T_INT, seven_ll_int},
        // The parameter rows give floating values thirteen registers, where gcc has eight.
        {"double f of nine doubles and a float", T_DOUBLE, nine_d_f, false, false, {{8, "f9"}, {9, "f10"}}},
        {"void f(float, double)", T_VOID, {T_FLOAT, T_DOUBLE}},
        {"void (*)(int, double)", T_VOID, {T_INT, T_DOUBLE}, true},
        // Through a pointer without a value: the value of a call through a TN stops the expansion
        // (its tree's callee is a TO_TN leaf, which has no return type).
        {"void (*)(long long, float, int)", T_VOID, {T_LL, T_FLOAT, T_INT}, true},
        {"softfloat double f(double, int, float)", T_DOUBLE, {T_DOUBLE, T_INT, T_FLOAT}, false, true},
    };
}

const char *c_type(Type t) {
    switch (t) {
    case T_VOID: return "void";
    case T_INT: return "int";
    case T_LL: return "long long";
    case T_FLOAT: return "float";
    case T_DOUBLE: return "double";
    }
    return "";
}

// The distinct value of argument i of row k, as C text.
std::string c_value(Type t, size_t k, size_t i) {
    char b[64];
    unsigned tag = unsigned(k) << 8 | unsigned(i);
    if (t == T_INT) snprintf(b, sizeof b, "0x%08xu", 0x11000000u | tag);
    if (t == T_LL) snprintf(b, sizeof b, "0x%08x%08xull", 0x22000000u | tag, 0x33000000u | tag);
    if (t == T_FLOAT) snprintf(b, sizeof b, "%u.5f", unsigned(k * 100 + i));
    if (t == T_DOUBLE) snprintf(b, sizeof b, "%u.25", unsigned(k * 100 + i));
    return b;
}

std::string prototype(const Proto &p, const std::string &name) {
    std::string s = std::string(c_type(p.ret)) + " " + name + "(";
    for (size_t i = 0; i < p.args.size(); i++) s += (i ? ", " : "") + std::string(c_type(p.args[i]));
    return s + ")";
}

// Saves r3-r10, f1-f13 and the 64 bytes at and above the entry stack pointer into `saved`.
const char *const Stub = R"(	.section .bss
	.globl saved
	.align 3
saved:	.space 200
	.text
	.globl stub
stub:
	lis 11,saved@ha
	addi 11,11,saved@l
	stw 3,0(11)
	stw 4,4(11)
	stw 5,8(11)
	stw 6,12(11)
	stw 7,16(11)
	stw 8,20(11)
	stw 9,24(11)
	stw 10,28(11)
	stfd 1,32(11)
	stfd 2,40(11)
	stfd 3,48(11)
	stfd 4,56(11)
	stfd 5,64(11)
	stfd 6,72(11)
	stfd 7,80(11)
	stfd 8,88(11)
	stfd 9,96(11)
	stfd 10,104(11)
	stfd 11,112(11)
	stfd 12,120(11)
	stfd 13,128(11)
	li 12,0
1:	lwzx 0,1,12
	addi 10,12,136
	stwx 0,11,10
	addi 12,12,4
	cmpwi 12,64
	blt 1b
	blr
	.section .note.GNU-stack,"",@progbits
)";

// Prints, per row, where each argument's value lies: rN (an 8-byte value: its high word in rN),
// fN, or sD (D bytes above the entry stack pointer).
const char *const Finder = R"(#include <stdio.h>
#include <string.h>
extern unsigned saved[50];
static void word(unsigned w) {
  for (int r = 3; r <= 10; r++) if (saved[r - 3] == w) { printf(" r%d", r); return; }
  for (int d = 0; d < 64; d += 4) if (saved[34 + d / 4] == w) { printf(" s%d", d); return; }
  printf(" ?");
}
static int in_stack(unsigned hi, unsigned lo) {
  for (int d = 0; d < 60; d += 4) if (saved[34 + d / 4] == hi && saved[35 + d / 4] == lo) { printf(" s%d", d); return 1; }
  return 0;
}
/* A floating value stored on the stack may stay in the scratch register it was stored from, so
   the stack is searched first for those. */
static int in_fregs(unsigned hi, unsigned lo) {
  for (int f = 1; f <= 13; f++)
    if (saved[8 + 2 * (f - 1)] == hi && saved[9 + 2 * (f - 1)] == lo) { printf(" f%d", f); return 1; }
  return 0;
}
static void pair(unsigned hi, unsigned lo, int fregs) {
  if (fregs) { if (!in_stack(hi, lo) && !in_fregs(hi, lo)) printf(" ?"); return; }
  for (int r = 3; r < 10; r++) if (saved[r - 3] == hi && saved[r - 2] == lo) { printf(" r%d", r); return; }
  if (!in_stack(hi, lo)) printf(" ?");
}
static void ll(unsigned long long v) { pair((unsigned)(v >> 32), (unsigned)v, 0); }
static void dbl(double v, int fregs) { unsigned long long b; memcpy(&b, &v, 8); pair((unsigned)(b >> 32), (unsigned)b, fregs); }
static void flt(float v, int fregs) {
  unsigned w; memcpy(&w, &v, 4);
  if (!fregs) { word(w); return; }
  double d = v; unsigned long long b; memcpy(&b, &d, 8);
  for (int s = 0; s < 64; s += 4) if (saved[34 + s / 4] == w) { printf(" s%d", s); return; }
  if (in_stack((unsigned)(b >> 32), (unsigned)b)) return;
  if (!in_fregs((unsigned)(b >> 32), (unsigned)b)) printf(" ?");
}
)";

// gcc's locations: per row the arguments' locations, and the result's register ("-" for void).
bool Gcc_Locations(const std::vector<Proto> &protos, std::vector<std::vector<std::string>> *args,
                   std::vector<std::string> *results, std::string *error) {
    std::string gcc = vxtest::require_tool("powerpc-linux-gnu-gcc");
    std::string objdump = vxtest::require_tool("powerpc-linux-gnu-objdump");
    std::string qemu = vxtest::require_tool("qemu-ppc");
    std::string objcopy = vxtest::require_tool("powerpc-linux-gnu-objcopy");
    if (gcc.empty() || objdump.empty() || qemu.empty() || objcopy.empty()) {
        *error = "PowerPC tools missing";
        return false;
    }
    vxtest::TempDir dir;
    std::ostringstream hard, soft, callees_hard, callees_soft, main;
    std::string stub = Stub;
    main << Finder;
    for (size_t k = 0; k < protos.size(); k++) {
        const Proto &p = protos[k];
        std::string n = std::to_string(k);
        std::ostringstream &c = p.soft ? soft : hard;
        stub += "\t.globl stub" + n + "\n\t.set stub" + n + ",stub\n";
        c << "extern " << prototype(p, "stub" + n) << ";\n";
        std::string callee = "stub" + n;
        if (p.pointer) {
            c << c_type(p.ret) << " (*volatile ptr" << n << ")(";
            for (size_t i = 0; i < p.args.size(); i++) c << (i ? ", " : "") << c_type(p.args[i]);
            c << ") = stub" << n << ";\n";
            callee = "ptr" + n;
        }
        c << "void call" << n << "(void) { " << callee << "(";
        for (size_t i = 0; i < p.args.size(); i++) c << (i ? ", " : "") << c_value(p.args[i], k, i);
        c << "); }\n";
        main << "void call" << n << "(void);\n";
        if (p.ret != T_VOID) {
            const char *v = p.ret == T_INT ? "0x12345678" : p.ret == T_LL ? "0x1111222233334444ll" : "1234.5";
            (p.soft ? callees_soft : callees_hard) << c_type(p.ret) << " res" << n << "(void) { return " << v << "; }\n";
        }
    }
    main << "int main(void) {\n";
    for (size_t k = 0; k < protos.size(); k++) {
        const Proto &p = protos[k];
        main << "  memset(saved, 0, sizeof saved);\n  call" << k << "();\n  printf(\"row " << k << ":\");\n";
        for (size_t i = 0; i < p.args.size(); i++) {
            std::string v = c_value(p.args[i], k, i), fr = p.soft ? "0" : "1";
            if (p.args[i] == T_INT) main << "  word(" << v << ");\n";
            if (p.args[i] == T_LL) main << "  ll(" << v << ");\n";
            if (p.args[i] == T_FLOAT) main << "  flt(" << v << ", " << fr << ");\n";
            if (p.args[i] == T_DOUBLE) main << "  dbl(" << v << ", " << fr << ");\n";
        }
        main << "  printf(\"\\n\");\n";
    }
    main << "  return 0;\n}\n";
    vxtest::write_file(dir.file("stub.s"), stub);
    vxtest::write_file(dir.file("hard.c"), hard.str());
    vxtest::write_file(dir.file("soft.c"), soft.str());
    vxtest::write_file(dir.file("main.c"), main.str());
    vxtest::write_file(dir.file("res_hard.c"), callees_hard.str());
    vxtest::write_file(dir.file("res_soft.c"), callees_soft.str());
    struct Step {
        std::vector<std::string> argv;
    };
    std::vector<Step> steps = {
        {{gcc, "-c", dir.file("stub.s"), "-o", dir.file("stub.o")}},
        {{gcc, "-O2", "-fno-pic", "-c", dir.file("hard.c"), "-o", dir.file("hard.o")}},
        {{gcc, "-O2", "-fno-pic", "-msoft-float", "-c", dir.file("soft.c"), "-o", dir.file("soft.o")}},
        // The soft-float caller joins the hard-float program: its float-ABI tag would stop the link.
        {{objcopy, "-R", ".gnu.attributes", dir.file("soft.o")}},
        {{gcc, "-O0", "-fno-pic", "-c", dir.file("main.c"), "-o", dir.file("main.o")}},
        {{gcc, "-static", "-o", dir.file("prog"), dir.file("main.o"), dir.file("hard.o"), dir.file("soft.o"),
          dir.file("stub.o")}},
        {{gcc, "-O2", "-fno-pic", "-c", dir.file("res_hard.c"), "-o", dir.file("res_hard.o")}},
        {{gcc, "-O2", "-fno-pic", "-msoft-float", "-c", dir.file("res_soft.c"), "-o", dir.file("res_soft.o")}},
    };
    for (const Step &s : steps) {
        auto r = vxtest::run(s.argv, dir.path, "", {}, 300);
        if (r.status != 0) {
            *error = s.argv[1] + " " + s.argv[2] + " failed:\n" + r.err;
            return false;
        }
    }
    auto run = vxtest::run({qemu, dir.file("prog")}, dir.path, "", {}, 300);
    if (run.status != 0) {
        *error = "qemu-ppc run failed with status " + std::to_string(run.status) + "\n" + run.err;
        return false;
    }
    args->assign(protos.size(), {});
    std::istringstream out(run.out);
    std::string line;
    while (std::getline(out, line)) {
        size_t k = 0;
        if (sscanf(line.c_str(), "row %zu:", &k) != 1 || k >= protos.size()) continue;
        std::istringstream words(line.substr(line.find(':') + 1));
        for (std::string w; words >> w;) (*args)[k].push_back(w);
    }
    // Results: the register each callee writes its constant into; of a pair, the one that gets
    // the high word (0x1111 of the long long, 0x4093 of 1234.5).
    std::map<std::string, std::string> where;
    for (const char *obj : {"res_hard.o", "res_soft.o"}) {
        auto d = vxtest::run({objdump, "-d", dir.file(obj)}, dir.path, "", {}, 60);
        std::istringstream in(d.out);
        std::string fn;
        while (std::getline(in, line)) {
            size_t lt = line.find(" <res");
            if (lt != std::string::npos && line.back() == ':') {
                fn = line.substr(lt + 2, line.find('>') - lt - 2);
                continue;
            }
            std::vector<std::string> cols;
            std::istringstream cs(line);
            for (std::string c; std::getline(cs, c, '\t');) cols.push_back(c);
            if (fn.empty() || cols.size() < 3) continue;
            std::istringstream insn(cols[2]);
            std::string mnemonic, ops;
            insn >> mnemonic >> ops;
            std::string dest = ops.substr(0, ops.find(','));
            if (dest.empty() || (dest[0] != 'r' && dest[0] != 'f')) continue;
            if (dest[0] == 'f' || where[fn].empty() || ops.find(",4369") != std::string::npos ||
                ops.find(",16531") != std::string::npos)
                if (where[fn].empty() || where[fn][0] != 'f') where[fn] = dest;
        }
    }
    results->clear();
    for (size_t k = 0; k < protos.size(); k++)
        results->push_back(protos[k].ret == T_VOID ? "-" : where["res" + std::to_string(k)]);
    return true;
}

// Our side: one fixture unit per float mode, one block per row; the row's arguments are loaded
// from p, then passed by the call form.
struct OurSide {
    std::string fixture;
    std::map<size_t, std::vector<int32_t>> arg_tns;  // row -> the TN numbers of its arguments
    std::map<size_t, int32_t> result_tn;
};

OurSide Our_Fixture(const std::vector<Proto> &protos, bool soft) {
    OurSide s;
    std::ostringstream syms, tns, labels, blocks;
    int32_t next = soft ? 33 : 89;  // after Sp_TN, Rp_TN, Ctr_TN and the parameter block
    std::vector<size_t> rows;
    for (size_t k = 0; k < protos.size(); k++)
        if (protos[k].soft == soft) rows.push_back(k);
    for (size_t j = 0; j < rows.size(); j++) {
        size_t k = rows[j];
        const Proto &p = protos[k];
        std::string n = std::to_string(k);
        const char *rt = p.ret == T_LL ? "I8" : p.ret == T_DOUBLE ? "R8" : "I4";
        syms << "sym stub" << n << " class=func sclass=extern type=" << rt << "\n";
        std::vector<std::string> names;
        for (size_t i = 0; i < p.args.size(); i++) {
            Type t = p.args[i];
            std::string a = "a" + n + "_" + std::to_string(i);
            tns << "  tn " << a << (t == T_LL || t == T_DOUBLE ? " size=8" : "")
                << (t == T_FLOAT || t == T_DOUBLE ? " float" : "") << "\n";
            s.arg_tns[k].push_back(next++);
            names.push_back(a);
        }
        std::string res = "res" + n;
        if (p.ret != T_VOID) {
            tns << "  tn " << res << (p.ret == T_LL || p.ret == T_DOUBLE ? " size=8" : "")
                << (p.ret == T_DOUBLE ? " float" : "") << "\n";
            s.result_tn[k] = next++;
        }
        std::string ptr = "fp" + n;
        if (p.pointer) {
            tns << "  tn " << ptr << "\n";
            next++;
        }
        std::string line = std::to_string(j + 1);
        // One block per call, read back by its place in the chain: a pinned label keeps each
        // block after the first from being joined to the one that jumps to it.
        if (j > 0) labels << "  label B" << line << " more=0x20000000\n";
        blocks << "  block B" << line << (j == 0 ? " entry=f" : "") << " lines=" << line << ".." << line << " "
               << (j + 1 == rows.size() ? "return=0" : "goto=B" + std::to_string(j + 2)) << "\n";
        for (size_t i = 0; i < p.args.size(); i++) {
            bool eight = p.args[i] == T_LL || p.args[i] == T_DOUBLE;
            blocks << "    ins " << names[i] << " = " << (eight ? "OP_LOADDOUBLE" : "OP_LOAD") << " p zero line=" << line
                   << "\n";
        }
        if (p.pointer) blocks << "    ins " << ptr << " = OP_LOAD p zero line=" << line << "\n";
        blocks << "    call " << (p.ret != T_VOID ? res + " = " : "") << (p.pointer ? "*" + ptr : "stub" + n) << "(";
        for (size_t i = 0; i < names.size(); i++) blocks << (i ? ", " : "") << names[i];
        blocks << ") line=" << line << "\n";
    }
    s.fixture = "file \"cc.c\"\n" + std::string(soft ? "control 121 1\n" : "") +
                "sym f class=func sclass=defined type=I4\n" + syms.str() + "unit f" + (soft ? " softfloat" : "") +
                "\n  tn sp dedicated=Sp_TN\n  tn ra dedicated=Rp_TN\n  tn ctr dedicated=Ctr_TN\n  formal p type=I4 parm=1\n  lit zero value=0\n" +
                tns.str() + labels.str() + blocks.str();
    return s;
}

// The operands of an output-mode line as places: registers print as bare numbers, so a
// floating instruction's are fN and the others rN; "D(1)" (an address off the stack pointer) is sD.
std::vector<std::string> line_places(const std::string &out) {
    std::vector<std::string> v;
    size_t blank = out.find_first_of(" \t");
    std::string mnemonic = out.substr(0, blank);
    std::string ops = blank == std::string::npos ? "" : out.substr(blank + 1);
    bool floating = mnemonic[0] == 'f' || mnemonic.compare(0, 3, "stf") == 0;
    std::istringstream in(ops);
    for (std::string op; std::getline(in, op, ',');) {
        op.erase(0, op.find_first_not_of(" \t"));
        size_t paren = op.find("(1)");
        if (paren != std::string::npos) v.push_back("s" + std::to_string(strtol(op.c_str(), nullptr, 0)));
        else if (!op.empty() && isdigit(static_cast<unsigned char>(op[0])) && op.find("0x") != 0)
            v.push_back((floating ? "f" : "r") + op);
        else v.push_back("");
    }
    return v;
}

// Lower of two places of one value: r5 before r6, s8 before s12.
bool lower(const std::string &a, const std::string &b) {
    if (a[0] != b[0]) return a[0] < b[0];
    return atoi(a.c_str() + 1) < atoi(b.c_str() + 1);
}

// Per argument: the register of the copy's destination or the store's displacement; the
// result: the register the result copy reads.
void Our_Locations(const std::vector<Proto> &protos, bool soft, std::map<size_t, std::vector<std::string>> *args,
                   std::map<size_t, std::string> *results, std::string *error) {
    OurSide s = Our_Fixture(protos, soft);
    std::vector<std::string> extra;
    if (soft) extra.push_back("-Xsfpe=1");
    // Before binding, which removes the copies into the argument registers that show the places.
    ExpansionRun run = Run_Fixture_Expansion(s.fixture, extra, true);
    if (!run.expanded) {
        *error = "expansion stopped with status " + std::to_string(run.status) + ":\n" + run.out + run.err + "\n" +
                 s.fixture;
        return;
    }
    std::vector<size_t> rows;
    for (size_t k = 0; k < protos.size(); k++)
        if (protos[k].soft == soft) rows.push_back(k);
    for (size_t j = 0; j < rows.size() && j < run.blocks.size(); j++) {
        size_t k = rows[j];
        const RecordedBlock &b = run.blocks[j];
        std::vector<std::string> &where = (*args)[k];
        for (int32_t tn : s.arg_tns[k]) {
            std::string best;
            for (const RecordedInsn &i : b.insns) {
                if (!i.real || i.result == tn) continue;
                bool reads = std::any_of(i.opnds.begin(), i.opnds.end(), [&](const RecordedOperand &o) {
                    return o.kind == RecordedOperand::REG && o.value == tn;
                });
                if (!reads) continue;
                std::vector<std::string> places = line_places(i.out);
                if (places.empty() || (places.front().empty() && places.back().empty())) continue;
                // A store names its displacement; a copy its destination first.
                std::string place = places.back()[0] == 's' ? places.back() : places.front();
                if (best.empty() || lower(place, best)) best = place;
            }
            where.push_back(best.empty() ? "?" : best);
        }
        if (!s.result_tn.count(k)) {
            (*results)[k] = "-";
            continue;
        }
        std::string best;
        for (const RecordedInsn &i : b.insns) {
            if (!i.real || i.result != s.result_tn[k]) continue;
            // The copy's source register.
            std::vector<std::string> places = line_places(i.out);
            if (places.size() > 1 && !places[1].empty() && (best.empty() || lower(places[1], best))) best = places[1];
        }
        (*results)[k] = best.empty() ? "?" : best;
    }
}

TEST(call_convention, ArgumentsAndResultsGoWhereGccPutsThem) {
    std::vector<Proto> protos = Protos();
    std::vector<std::vector<std::string>> gcc_args;
    std::vector<std::string> gcc_results;
    std::string error;
    ASSERT_TRUE(Gcc_Locations(protos, &gcc_args, &gcc_results, &error)) << error;
    std::map<size_t, std::vector<std::string>> our_args;
    std::map<size_t, std::string> our_results;
    for (bool soft : {false, true}) {
        Our_Locations(protos, soft, &our_args, &our_results, &error);
        ASSERT_EQ(error, "");
    }
    for (size_t k = 0; k < protos.size(); k++) {
        const Proto &p = protos[k];
        ASSERT_EQ(gcc_args[k].size(), p.args.size()) << p.what;
        for (size_t i = 0; i < p.args.size(); i++) {
            std::string want = p.differs.count(i) ? p.differs.at(i) : gcc_args[k][i];
            EXPECT_NE(gcc_args[k][i], "?") << p.what << ": gcc's argument " << i;
            // A listed difference is real: gcc has that argument on the stack.
            if (p.differs.count(i)) {
                EXPECT_EQ(gcc_args[k][i][0], 's') << p.what << ": gcc's argument " << i;
            }
            EXPECT_EQ(our_args[k].size() > i ? our_args[k][i] : "", want)
                << p.what << ": argument " << i << " (gcc: " << gcc_args[k][i] << ")";
        }
        EXPECT_NE(gcc_results[k], "") << p.what;
        EXPECT_EQ(our_results[k], gcc_results[k]) << p.what << ": result";
    }
}

}  // namespace

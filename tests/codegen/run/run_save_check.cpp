// Reads objdump's text line by line into instructions and works out, per instruction, which
// general and floating registers and which condition fields it writes, which it stores or
// loads against a base register, and whether it branches. The prologue is everything before
// a register's first write; an epilogue is the straight run of instructions before a return,
// back to the branch before it.
#include "tests/codegen/run/run_save_check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>

#include "tests/support/test_support.h"

namespace vxrun {

namespace {

struct Insn {
    std::string addr, mnemonic;
    std::vector<std::string> ops;
    std::string target;  // the symbol objdump names for a branch ("<g>"), without an offset
};

// Register number of "rN" / "fN" / "crN" with the given prefix, or -1.
int reg_of(const std::string &op, const char *prefix) {
    std::string p(prefix);
    if (op.compare(0, p.size(), p) != 0 || op.size() == p.size()) return -1;
    for (size_t i = p.size(); i < op.size(); i++)
        if (op[i] < '0' || op[i] > '9') return -1;
    return atoi(op.c_str() + p.size());
}

// The base register of a "d(rA)" operand, or -1.
int base_of(const std::string &op) {
    size_t open = op.find('(');
    if (open == std::string::npos) return -1;
    return reg_of(op.substr(open + 1, op.size() - open - 2), "r");
}

struct Effects {
    std::set<int> gpr_written, fpr_written, cr_written;
    std::set<int> gpr_stored, fpr_stored;   // stores of the register's value
    std::set<int> gpr_loaded, fpr_loaded;   // loads into the register
    bool branch = false, call = false, ret = false, mflr = false, mtlr = false, mfcr = false, mtcrf = false;
};

bool starts(const std::string &s, const char *p) { return s.rfind(p, 0) == 0; }

Effects effects_of(const Insn &in) {
    Effects e;
    const std::string &m = in.mnemonic;
    const std::vector<std::string> &o = in.ops;
    int r0 = o.empty() ? -1 : reg_of(o[0], "r");
    int f0 = o.empty() ? -1 : reg_of(o[0], "f");
    bool update = m.size() > 2 && (m.find("u") != std::string::npos) && (starts(m, "st") || starts(m, "l"));
    if (m[0] == 'b') {
        std::string b = m;
        while (!b.empty() && (b.back() == '+' || b.back() == '-')) b.pop_back();
        e.branch = true;
        e.ret = b.size() >= 3 && b.compare(b.size() - 2, 2, "lr") == 0;
        // "bl" to the next instruction reads the program counter; it is no call.
        bool to_next = !o.empty() && strtoul(o[0].c_str(), nullptr, 16) == strtoul(in.addr.c_str(), nullptr, 16) + 4;
        e.call = (b == "bl" || b == "bla" || b == "bctrl" || b == "blrl") && !(b == "bl" && to_next);
        return e;
    }
    if (m == "mflr") e.mflr = true;
    if (m == "mtlr") e.mtlr = true;
    if (m == "mfcr") e.mfcr = true;
    if (m == "mtcrf" || m == "mtcr") {
        e.mtcrf = true;
        unsigned mask = m == "mtcr" ? 0xff : static_cast<unsigned>(strtoul(o[0].c_str(), nullptr, 0));
        for (int f = 0; f < 8; f++)
            if (mask & (0x80u >> f)) e.cr_written.insert(f);
        return e;
    }
    if (starts(m, "cmp") || starts(m, "fcmp")) {
        int cr = o.empty() ? -1 : reg_of(o[0], "cr");
        e.cr_written.insert(cr < 0 ? 0 : cr);
        return e;
    }
    if (starts(m, "cr") || m == "mcrf") {
        if (m == "mcrf") {
            e.cr_written.insert(reg_of(o[0], "cr"));
        } else if (!o.empty()) {
            // crset/crclr and the rest name condition bits: "4*cr3+eq" or a bit number.
            const std::string &bit = o[0];
            int cr = 0;
            size_t at = bit.find("cr");
            if (at != std::string::npos) cr = atoi(bit.c_str() + at + 2);
            else cr = atoi(bit.c_str()) / 4;
            e.cr_written.insert(cr);
        }
        return e;
    }
    if (starts(m, "st")) {
        if (starts(m, "stmw")) {
            for (int r = r0; r >= 0 && r < 32; r++) e.gpr_stored.insert(r);
        } else if (r0 >= 0) {
            e.gpr_stored.insert(r0);
        } else if (f0 >= 0) {
            e.fpr_stored.insert(f0);
        }
        if (update && o.size() >= 2) e.gpr_written.insert(base_of(o[1]) >= 0 ? base_of(o[1]) : reg_of(o[1], "r"));
        return e;
    }
    if (starts(m, "tw") || starts(m, "dcb") || m == "icbi" || m == "sync" || m == "isync" || m == "nop" ||
        starts(m, "mtctr") || starts(m, "mtxer") || starts(m, "mtspr") || starts(m, "mtfsf"))
        return e;
    if (starts(m, "lmw")) {
        for (int r = r0; r >= 0 && r < 32; r++) e.gpr_written.insert(r), e.gpr_loaded.insert(r);
        return e;
    }
    bool load = m[0] == 'l' && m != "li" && m != "lis" && m != "la";
    if (r0 >= 0) {
        e.gpr_written.insert(r0);
        if (load) e.gpr_loaded.insert(r0);
    }
    if (f0 >= 0) {
        e.fpr_written.insert(f0);
        if (load) e.fpr_loaded.insert(f0);
    }
    if (load && update && o.size() >= 2) e.gpr_written.insert(base_of(o[1]) >= 0 ? base_of(o[1]) : reg_of(o[1], "r"));
    if (m.back() == '.') e.cr_written.insert(m[0] == 'f' ? 1 : 0);
    return e;
}

std::vector<Insn> parse_function_lines(std::istringstream &in, std::string &next_name,
                                       const std::set<std::string> &functions) {
    std::vector<Insn> out;
    next_name.clear();
    for (std::string line; std::getline(in, line);) {
        size_t lt = line.find(" <");
        if (lt != std::string::npos && line.size() > 2 && line.substr(line.size() - 2) == ">:") {
            std::string name = line.substr(lt + 2, line.size() - lt - 4);
            if (functions.count(name)) {
                next_name = name;
                return out;
            }
            continue;  // a label: the function goes on
        }
        size_t colon = line.find(":\t");
        if (colon == std::string::npos) continue;
        std::string rest = line.substr(colon + 2);
        // With raw bytes shown the bytes come first, separated by a tab.
        size_t tab = rest.find('\t');
        if (tab != std::string::npos && rest.find_first_not_of("0123456789abcdef ") == tab) rest = rest.substr(tab + 1);
        std::istringstream fields(rest);
        Insn insn;
        insn.addr = line.substr(0, colon);
        insn.addr.erase(0, insn.addr.find_first_not_of(' '));
        fields >> insn.mnemonic;
        std::string ops;
        fields >> ops;
        for (size_t start = 0; !ops.empty() && start <= ops.size();) {
            size_t comma = ops.find(',', start);
            insn.ops.push_back(ops.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        size_t open = rest.rfind('<');
        if (open != std::string::npos && rest.back() == '>') {
            insn.target = rest.substr(open + 1, rest.size() - open - 2);
            size_t plus = insn.target.find('+');
            if (plus != std::string::npos) insn.target.clear();  // into a routine, not a call of it
        }
        if (!insn.mnemonic.empty()) out.push_back(insn);
    }
    return out;
}

// What one function does with the callee-saved registers: its problems (those of one register
// under that register's name, so that a caller's saves can excuse them), the registers it keeps
// for its callers (stored before its first call and first write, loaded before every return)
// and the routines it calls by name.
struct FunctionReport {
    std::vector<std::pair<std::string, std::string>> problems;  // register ("" none), text
    std::set<std::string> saved;
    std::set<std::string> callees;
};

FunctionReport check_function(const std::string &name, const std::vector<Insn> &code) {
    FunctionReport report;
    std::vector<Effects> fx;
    for (const Insn &i : code) fx.push_back(effects_of(i));
    std::string current_reg;
    auto say = [&](const std::string &what) { report.problems.push_back({current_reg, name + ": " + what}); };
    for (size_t k = 0; k < fx.size(); k++)
        if (fx[k].call && !code[k].target.empty()) report.callees.insert(code[k].target);

    // Registers to keep: written somewhere, each must be stored before its first write.
    struct Kept {
        std::string reg;
        bool fpr;
        int num;
    };
    std::vector<Kept> kept, for_callees;  // written here; saved only for what it calls
    bool cr_kept = false;
    bool wrote_sp = false;
    for (int r : {2, 13})
        for (const Effects &e : fx)
            if (e.gpr_written.count(r)) {
                say("writes r" + std::to_string(r));
                break;
            }
    for (int fpr = 0; fpr < 2; fpr++)
        for (int n = 14; n < 32; n++) {
            std::string reg = (fpr ? "f" : "r") + std::to_string(n);
            bool stored = false;
            bool called = false, saved_early = false;
            for (const Effects &e : fx) {
                if ((fpr ? e.fpr_stored : e.gpr_stored).count(n)) {
                    stored = true;
                    if (!called) saved_early = true;
                }
                if ((fpr ? e.fpr_written : e.gpr_written).count(n)) {
                    current_reg = reg;
                    if (!stored) say(reg + " written before it is saved");
                    current_reg.clear();
                    kept.push_back({reg, fpr != 0, n});
                    break;
                }
                if (e.call) called = true;
            }
            // Kept for the callees: saved before anything could change it, restored below.
            if (saved_early && (kept.empty() || kept.back().reg != reg)) for_callees.push_back({reg, fpr != 0, n});
            if (saved_early) report.saved.insert(reg);
        }
    bool saw_mfcr = false;
    for (const Effects &e : fx) {
        if (e.mfcr) saw_mfcr = true;
        if (e.cr_written.count(2) || e.cr_written.count(3) || e.cr_written.count(4)) {
            if (!e.mtcrf) {
                if (!saw_mfcr) say("cr2-cr4 written before the condition register is saved");
                cr_kept = true;
                break;
            }
        }
    }
    bool saw_mflr = false, calls = false;
    for (size_t k = 0; k < fx.size(); k++) {
        if (fx[k].gpr_written.count(1)) wrote_sp = true;
        if (fx[k].mflr) saw_mflr = true;
        if (fx[k].call) {
            if (!saw_mflr && !calls) say("calls at " + code[k].addr + " without saving the link register first");
            calls = true;
        }
    }

    // Every return: its epilogue restores what was kept, ahead of the stack pointer's move.
    for (size_t k = 0; k < fx.size(); k++) {
        if (!fx[k].ret) continue;
        size_t start = k;
        while (start > 0 && !fx[start - 1].branch) start--;
        // The pop is the last write of sp that is no store with update (those allocate).
        size_t sp_move = k;
        for (size_t j = start; j < k; j++)
            if (fx[j].gpr_written.count(1) && !starts(code[j].mnemonic, "st")) sp_move = j;
        std::string at = " (return at " + code[k].addr + ")";
        if (wrote_sp && sp_move == k) say("stack pointer not moved back" + at);
        for (const Kept &reg : kept) {
            size_t found = k;
            for (size_t j = start; j < k; j++)
                if ((reg.fpr ? fx[j].fpr_loaded : fx[j].gpr_loaded).count(reg.num)) found = j;
            current_reg = reg.reg;
            if (found == k || (sp_move != k && found > sp_move)) report.saved.erase(reg.reg);
            if (found == k)
                say(reg.reg + " not restored" + at);
            else if (sp_move != k && found > sp_move)
                say(reg.reg + " restored after the stack pointer moves up" + at);
            current_reg.clear();
        }
        for (const Kept &reg : for_callees) {
            size_t found = k;
            for (size_t j = start; j < k; j++)
                if ((reg.fpr ? fx[j].fpr_loaded : fx[j].gpr_loaded).count(reg.num)) found = j;
            if (found == k || (sp_move != k && found > sp_move)) report.saved.erase(reg.reg);
        }
        bool mtcrf = false, mtlr = false;
        for (size_t j = start; j < k; j++) mtcrf |= fx[j].mtcrf, mtlr |= fx[j].mtlr;
        if (cr_kept && !mtcrf) say("condition register not restored" + at);
        if (calls && !mtlr) say("link register not restored" + at);
    }
    return report;
}

// Whether every routine of the file that calls F keeps REG for it: saves it itself, or may leave
// it unsaved in turn as a CLOSED routine whose own callers keep it. A routine no one calls by
// name (reached through a pointer, or by nobody) is not excused.
bool callers_keep(const std::string &f, const std::string &reg, const std::map<std::string, FunctionReport> &reports,
                  const std::set<std::string> &closed, std::set<std::string> &visiting) {
    if (!visiting.insert(f).second) return false;  // a cycle of CLOSED routines keeps nothing
    bool any = false, all = true;
    for (const auto &entry : reports) {
        if (!entry.second.callees.count(f)) continue;
        any = true;
        if (entry.second.saved.count(reg)) continue;
        bool passes_on = closed.count(entry.first) && callers_keep(entry.first, reg, reports, closed, visiting);
        if (!passes_on) all = false;
    }
    visiting.erase(f);
    return any && all;
}

}  // namespace

std::vector<std::string> check_save_restore(const std::string &text, const std::set<std::string> &functions,
                                            const std::set<std::string> &closed) {
    std::vector<std::string> problems;
    std::istringstream in(text);
    std::string name;
    std::vector<std::string> order;
    std::map<std::string, FunctionReport> reports;
    parse_function_lines(in, name, functions);  // whatever comes before the first function
    while (!name.empty()) {
        std::string current = name;
        std::vector<Insn> code = parse_function_lines(in, name, functions);
        reports[current] = check_function(current, code);
        order.push_back(current);
    }
    for (const std::string &f : order)
        for (const auto &p : reports[f].problems) {
            std::set<std::string> visiting;
            if (!p.first.empty() && closed.count(f) && callers_keep(f, p.first, reports, closed, visiting)) continue;
            problems.push_back(p.second);
        }
    return problems;
}

std::vector<std::string> check_object_save_restore(const std::string &object, const std::set<std::string> &functions,
                                                   const std::set<std::string> &closed) {
    std::string objdump = vxtest::require_tool("powerpc-linux-gnu-objdump");
    if (objdump.empty()) return {"no objdump"};
    vxtest::RunResult r = vxtest::run({objdump, "-d", "--no-show-raw-insn", object});
    EXPECT_EQ(r.status, 0) << r.err;
    return check_save_restore(r.out, functions, closed);
}

}  // namespace vxrun

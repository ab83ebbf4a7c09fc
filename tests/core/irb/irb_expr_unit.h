// A unit for building expression trees in process: the controls, types and machine description
// as configuration leaves them, the stack symbol with its frame segment, the dedicated TNs, the
// builder's three block stacks and a current block. Trees are written in the folding case
// notation, where "(TN a)" names a register value (4 bytes; names beginning with "f" are single,
// "d" double and "l" 8-byte integer values), "(ID v)" a variable the test declared and "(CALL f)"
// a call of a function returning int. The dump names the TNs as a reader checks by hand:
// declared names, "#value" for literals, t1, t2, ... in order of first appearance for the others;
// a floating result is marked ".f".
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/unit/bb.h"
#include "core/run/configure.h"
#include "core/run/controls.h"
#include "core/md/dedicated_regs.h"
#include "core/unit/expr_tree.h"
#include "core/ir/frame_segments.h"
#include "core/unit/ins.h"
#include "core/irb/irb_state.h"
#include "core/md/md_unit_setup.h"
#include "core/md/opcodes.h"
#include "core/md/registers.h"
#include "core/support/str_space.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"
#include "core/ir/type_codes.h"
#include "core/run/unit_loop.h"
#include "regalloc/shared/reg_usage.h"
#include "tests/core/fold/fold_case.h"
#include "tests/core/ir_unit_fixture.h"
#include "tests/core/md/md_stop_guard.h"
#include "tests/regalloc/util_fixture.h"

namespace irbexpr {

// The operators of a tree, kids in brackets; leaves are left out.
inline std::string Shape(const ND *t) {
    std::string s = Op_Name(t->ND_op), kids;
    for (int32_t i = 0; i < ND_Kid_Count(t); i++) {
        const ND *k = ND_Kid(t, i);
        if (ND_Kid_Count(k) == 0) continue;
        kids += (kids.empty() ? "" : ", ") + Shape(k);
    }
    return kids.empty() ? s : s + "(" + kids + ")";
}

struct DumpCase {
    const char *tree, *dump;
};

// Each case in a fresh unit: its tree given to build, the blocks' dump against the expected.
template <typename F>
void check_dumps(const std::vector<DumpCase> &cases, F build);

// An internal stop: the process status it asks for (25 for an internal error) and the text it
// prints when the trace asks for internal errors in full (-ti4); f runs once for each.
struct Stop {
    int status;
    std::string text;
};
template <typename F>
Stop stop_of(F f) {
    Stop s;
    s.status = mdtest::run_stopping(f).status & 0xFF;
    Trace_State.word4 |= 4u;
    s.text = mdtest::run_stopping(f).err;
    Trace_State.word4 &= ~4u;
    return s;
}

struct ExprUnit {
    // Declared first: the folding cases' controls, then the allocators' small unit (machine
    // description, stack symbol, frame segments and dedicated TNs).
    struct Start {
        Start() { foldcase::Begin_Case(); }
    } start;
    utiltest::UtilUnit util;
    int32_t family = Processor_Family;
    std::map<std::string, TN *> tns;
    std::map<std::string, ST *> vars, funcs;
    std::vector<ST *> owned;
    BB *first = nullptr;

    // The memory variables of every unit: int v and w, single fv, double dv, long long lv.
    ExprUnit() {
        Processor_Family = 2;
        Stack_Size = 64;  // spill temporaries after the variables
        Zero_Literal_TN = Gen_Literal_TN(0, 4, 0);
        Word_Stack_Init(&Irb_True_Stack, 16);
        Word_Stack_Init(&Irb_False_Stack, 16);
        Word_Stack_Init(&Irb_Join_Stack, 16);
        first = New_BB();
        Current = this;
        foldcase::Leaf_Resolver = resolve;
        var("v", BETYPE_I4, 8);
        var("w", BETYPE_I4, 12);
        var("fv", BETYPE_R4, 16);
        var("dv", BETYPE_R8, 24);
        var("lv", BETYPE_I8, 32);
    }
    ~ExprUnit() {
        foldcase::Leaf_Resolver = nullptr;
        Current = nullptr;
        Zero_Literal_TN = nullptr;
        Processor_Family = family;
        Init_Controls();
        Trace_Reset();
        for (ST *s : owned) delete s;
    }

    // A local variable of the basic type in the frame at the offset; address-taken unless asked,
    // so that it lives in memory and not in a register.
    ST *var(const std::string &name, int32_t betype, int32_t offset, bool addressed = true) {
        ST *s = new ST{};
        owned.push_back(s);
        s->ST_name = save_str(name.c_str());
        s->ST_moreflags = CLASS_VAR;
        s->ST_flags = uint32_t(SC_LOCAL) << 4 | (addressed ? 1u << 7 : 0u);
        s->ST_type = Be_Type_Tbl[betype];
        s->ST_base = &util.stack;
        s->ST_ofst = offset;
        vars[name] = s;
        return s;
    }

    // The tree of the text after its settings: those of the folding cases ("sw=50", "lang=6",
    // "fltedge=1", "KQ=1", ...) and "divgrd=", "hooksrc=", "hsflt=" and "power=1" (the POWER
    // family and processor model). The test fails at once on bad text.
    ND *tree(const std::string &text) {
        static const std::map<std::string, int32_t> Rows = {
            {"divgrd", CTRL_divgrd}, {"hooksrc", CTRL_hooksrc}, {"hsflt", CTRL_hsflt}};
        size_t pos = 0;
        std::string rest = text;
        for (;;) {
            while (pos < rest.size() && rest[pos] == ' ') ++pos;
            size_t eq = rest.find('=', pos), end = rest.find(' ', pos);
            if (eq == std::string::npos || end == std::string::npos || eq > end) break;
            std::string key = rest.substr(pos, eq - pos);
            int32_t value = atoi(rest.c_str() + eq + 1);
            auto row = Rows.find(key);
            if (row != Rows.end()) {
                Control_Table[row->second].current = value;
            } else if (key == "power") {
                Processor_Family = value ? 1 : 2;
                Cur_Model_Mask = value ? 0x100 : 0x200;
            } else {
                break;
            }
            rest.erase(pos, end + 1 - pos);
        }
        std::string error;
        ND *t = foldcase::Build_Case(rest, &error);
        EXPECT_NE(t, nullptr) << error;
        return t;
    }

    // Every block from the first: its instructions and its ending.
    std::string dump() {
        named.clear();
        std::string out;
        for (BB *bb = first; bb; bb = bb->BB_next) {
            out += "BB" + std::to_string(bb->BB_id) + "\n";
            for (INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next) out += "  " + describe(c->INSCH_ins) + "\n";
            if (bb->BB_ending_type == BB_GOTO) out += "  goto BB" + std::to_string(BB_goto(bb)->BB_id) + "\n";
            if (bb->BB_ending_type == BB_LOGIF)
                out += "  if " + name(BB_condval1(bb)) + " " + std::to_string(BB_condition(bb)) + " " +
                       name(BB_condval2(bb)) + " BB" + std::to_string(BB_branch(bb, 0)->BB_id) + " else BB" +
                       std::to_string(BB_branch(bb, 1)->BB_id) + "\n";
        }
        return out;
    }

    std::string name(const TN *tn) {
        if (!tn) return "_";
        if (TN_Is_Literal(tn))
            return (tn->TN_flags & TN_HAS_VALUE) ? "#" + std::to_string(tn->TN_litvalue)
                                                  : "#'" + std::string(tn->TN_litstring ? tn->TN_litstring : "") + "'";
        if (tn == Sp_TN) return "sp";
        if (tn == Zero_TN) return "zero";
        for (const auto &kv : tns)
            if (kv.second == tn) return kv.first;
        auto it = named.find(tn);
        if (it != named.end()) return it->second;
        std::string n = "t" + std::to_string(named.size() + 1);
        named[tn] = n;
        return n;
    }

    std::string describe(const INS *ins) {
        std::string s = Op_Name(ins->INS_opcode);
        const TN *r = ins->INS_TN;
        s += " " + name(r) + (r && !TN_Is_Literal(r) && (r->TN_flags & TN_FLOAT) ? ".f" : "") + " =";
        for (int32_t i = 0; i < ins->INS_nopnds; i++) s += (i ? ", " : " ") + name(ins->INS_opnd[i]);
        return s;
    }

  private:
    std::map<const TN *, std::string> named;
    static inline ExprUnit *Current = nullptr;

    static ND *resolve(const std::string &kind, const std::string &n, std::string *error) {
        ExprUnit *u = Current;
        if (kind == "TN") {
            TN *&tn = u->tns[n];
            if (!tn) {
                bool wide = n[0] == 'd' || n[0] == 'l';
                tn = Gen_TN(wide ? 8 : 4, n[0] == 'd' || n[0] == 'f');
            }
            return Make_TN_Node(tn);
        }
        if (kind == "CALL") {
            ST *&f = u->funcs[n];
            if (!f) {
                f = new ST{};
                u->owned.push_back(f);
                f->ST_name = save_str(n.c_str());
                f->ST_moreflags = CLASS_FUNC;
                f->ST_type = Be_Type_Tbl[BETYPE_I4];
            }
            return Make_Node1(TO_CALL, Make_Id_Node(f));
        }
        if (kind == "ID") {
            auto it = u->vars.find(n);
            if (it != u->vars.end()) return Make_Id_Node(it->second);
        }
        *error = "unknown " + kind + " " + n;
        return nullptr;
    }
};

template <typename F>
void check_dumps(const std::vector<DumpCase> &cases, F build) {
    for (const DumpCase &c : cases) {
        ExprUnit u;
        build(u.tree(c.tree));
        EXPECT_EQ(u.dump(), c.dump) << c.tree;
    }
}

}  // namespace irbexpr

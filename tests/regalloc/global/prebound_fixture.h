// A unit of a few blocks for the pre-bound globals and the moves around calls: the allocators'
// machine and frame (utiltest::UtilUnit), blocks 1..n chained as fg::Graph makes them (block 1
// the entry, each falling into the next, the last returning), global detection up to its data
// flow, and the allocator's work state as the set-up leaves it. Instructions print with the TNs
// of interest by name.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/diag/trace.h"
#include "core/ir/ir_unit.h"
#include "core/md/md_unit_setup.h"
#include "core/md/opcodes.h"
#include "core/md/registers.h"
#include "optimizer/flow/bb_lists.h"
#include "regalloc/detect/find_globals.h"
#include "regalloc/detect/glb_dataflow.h"
#include "regalloc/detect/glb_state.h"
#include "regalloc/detect/gra_malloc.h"
#include "regalloc/global/gra_lr.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/grb.h"
#include "regalloc/shared/rclass.h"
#include "regalloc/shared/tn_rename.h"
#include "tests/optimizer/flow_graph.h"
#include "tests/regalloc/unit_fixture.h"
#include "tests/regalloc/util_fixture.h"

namespace prebound {

inline int32_t Row(const char *name) {
    for (int32_t r = 1; r < CRDT_ROW_COUNT; r++)
        if (CRDT_Rows[r].CRDT_name && strcmp(CRDT_Rows[r].CRDT_name, name) == 0) return r;
    return 0;
}

struct Unit {
    utiltest::UtilUnit u;
    std::vector<BB *> bbs;  // bbs[i] is block i
    std::map<const TN *, std::string> names;
    int32_t first_regular = First_Regular_TN;
    int32_t debug = GRA_Debug_Mode, leaf = GRA_Leaf_Flag;
    FILE *trace = Trace_File;

    explicit Unit(int32_t n) {
        Find_Globals_Reset();
        GRA_State_Reset();
        Gra.all_call_blocks_count = 1;
        Rename_Copies_INS = 0;
        BB_Lists_Reset();
        bbs.push_back(nullptr);
        for (int32_t i = 1; i <= n; i++) {
            BB *b = fg::Make_BB();
            if (i > 1) bbs.back()->BB_next = b;
            else First_BB = b;
            bbs.push_back(b);
        }
        for (int32_t i = 1; i <= n; i++) {
            if (i < n) fg::Goto(bbs[size_t(i)], bbs[size_t(i) + 1]);
            else fg::Return(bbs[size_t(i)]);
        }
        fg::Entry(bbs[1]);
        names[Sp_TN] = "sp";
    }
    ~Unit() {
        Find_Globals_Reset();
        GRA_State_Reset();
        Rename_Copies_INS = 0;
        First_Regular_TN = first_regular;
        GRA_Debug_Mode = debug;
        GRA_Leaf_Flag = leaf;
        Trace_File = trace;
        BB_Lists_Reset();
        pass_release();
        list_release_all();
    }
    BB *operator[](int32_t i) const { return bbs[size_t(i)]; }

    // A TN bound to the named register; made before dedicated() it is one of the unit's
    // dedicated TNs.
    TN *reg_tn(const char *name, const char *reg) {
        TN *t = Gen_TN(4, 0);
        t->TN_flags |= TN_PARM;
        t->TN_reg = int16_t(Row(reg));
        names[t] = name;
        return t;
    }
    TN *tn(const char *name, int32_t size = 4) {
        TN *t = Gen_TN(size, 0);
        names[t] = name;
        return t;
    }
    // Every TN made so far is dedicated (numbered below the first regular TN).
    void dedicated() { First_Regular_TN = Current_TN; }

    // Global detection up to liveness and reaching, as the allocator's set-up finds it.
    void detect() {
        unitfix::Detect_First_Flow();
        Gra.single_entry = 1;
    }
    int32_t in(BV_ARRAY &sets, int32_t b, int32_t g) { return BV_Bit(BV_Array_At(&sets, uint32_t(b)), g); }
    BV *colors(int32_t b) { return BV_Array_At(&GLOBAL_COLORS, uint32_t(b)); }

    std::string name(const TN *t) {
        if (!t) return "_";
        if (TN_Is_Literal(t)) return std::to_string(t->TN_litvalue);
        auto it = names.find(t);
        return it != names.end() ? it->second : "TN" + std::to_string(t->TN_number);
    }
    // "opcode result = operands" with the short opcode names of these tests.
    std::string text(const INS *ins) {
        std::string op;
        switch (ins->INS_opcode) {
        case OP_COPY: op = "copy"; break;
        case OP_IADD: op = "add"; break;
        case OP_CALL: op = "call"; break;
        case OP_INITCALL: return "init";
        case OP_PUSHARG: op = "arg"; break;
        case OP_LOAD: return "load " + name(ins->INS_TN);
        case OP_STORE: return "store " + name(ins->INS_opnd[0]);
        default: op = Op_Name(ins->INS_opcode);
        }
        std::string s = op + " " + name(ins->INS_TN) + " =";
        for (int32_t i = 0; i < ins->INS_nopnds; i++) s += (i ? ", " : " ") + name(ins->INS_opnd[i]);
        return s;
    }
    std::vector<std::string> cells(int32_t b) {
        std::vector<std::string> out;
        for (const INSCH *c = bbs[size_t(b)]->BB_firstINSCH; c; c = c->INSCH_next) out.push_back(text(c->INSCH_ins));
        return out;
    }
};

// Everything written to the trace stream while f runs.
template <typename F>
std::string Traced(F f) {
    FILE *saved = Trace_File;
    std::string out = irtest::capture([&](FILE *tmp) {
        Trace_File = tmp;
        f();
    });
    Trace_File = saved;
    return out;
}

}  // namespace prebound

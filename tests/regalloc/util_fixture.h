// A small unit for the allocators' helpers: the machine description as configuration leaves it,
// the stack and frame symbols with the frame segments addressed from sp (or the frame pointer),
// the basic types, the dedicated TNs bound, and homes on the stack at any offset. Everything is
// put back when the fixture ends.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codegen/cgins.h"
#include "codegen/expand/expand.h"
#include "codegen/expand/ppc_expand.h"
#include "core/unit/bb.h"
#include "core/run/controls.h"
#include "core/md/dedicated_regs.h"
#include "core/unit/expr_tree.h"
#include "core/ir/frame_segments.h"
#include "core/unit/ins.h"
#include "core/md/md_unit_setup.h"
#include "core/md/opcodes.h"
#include "core/md/registers.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "core/ir/type_codes.h"
#include "regalloc/shared/rclass.h"
#include "regalloc/shared/reg_usage.h"
#include "regalloc/shared/tn_reload.h"
#include "tests/core/ir_unit_fixture.h"

namespace utiltest {

struct UtilUnit {
    // Declared first: constructed before and destroyed after the unit's memory.
    struct Machine {
        uint32_t model = Cur_Model_Mask;
        int32_t hard = Hard_Float;
        TY *types[12];
        Machine() {
            MDT_Reset();
            MD_Dedicated_Reset();
            Frame_Segments_Reset();
            MD_Init_Register_Sets();
            Symbolic_Debug_Mode = 0;
            Cur_Model_Mask = 0x200;
            for (int i = 0; i < 12; i++) types[i] = Be_Type_Tbl[i];
        }
        ~Machine() {
            MDT_Reset();
            for (CRDT &row : CRDT_Rows) row.CRDT_tn = nullptr;
            Frame_Segments_Reset();
            MD_Init_Register_Sets();
            Symbolic_Debug_Mode = 0;
            Cur_Model_Mask = model;
            Hard_Float = hard;
            for (int i = 0; i < 12; i++) Be_Type_Tbl[i] = types[i];
            Stack_Sym = Frame_Sym = nullptr;
            Frame_Base_TN = nullptr;
        }
    } machine;
    irtest::UnitScope unit{2};
    ST stack{}, frame{};
    TY basic[12]{};
    std::vector<ST *> homes;

    UtilUnit() {
        static const int16_t sizes[12] = {0, 1, 2, 4, 8, 1, 2, 4, 8, 4, 8, 16};
        for (int32_t i = 0; i < 12; i++) {
            basic[i].TY_kind = KIND_SCALAR;
            basic[i].TY_btype = uint8_t(i);
            basic[i].TY_size = basic[i].TY_align = sizes[i];
            Be_Type_Tbl[i] = &basic[i];
        }
        stack.ST_name = const_cast<char *>("Stack_Sym");
        frame.ST_name = const_cast<char *>("Frame_Sym");
        Stack_Sym = &stack;
        Frame_Sym = &frame;
        CGINS_Reset();
        Expand_Reset();
        Rclass_Reset();
        Sp_TN = Gen_TN(4, 0);
        FP_tn = Gen_TN(4, 0);
        Zero_TN = Gen_TN(4, 0);
        Init_Frame_Segments();
        MDT_Setup();
        Frame_Base_TN = Sp_TN;
    }
    ~UtilUnit() {
        for (ST *s : homes) delete s;
        CGINS_Reset();
        Expand_Reset();
        Rclass_Reset();
    }

    // A TK_ID home of the basic type at the offset from the symbol base.
    ND *home(int32_t betype, int32_t offset, ST *base = nullptr, const char *name = ".spill0001") {
        ST *s = new ST{};
        s->ST_name = const_cast<char *>(name);
        s->ST_moreflags = CLASS_VAR;
        s->ST_type = Be_Type_Tbl[betype];
        s->ST_base = base ? base : &stack;
        s->ST_ofst = offset;
        homes.push_back(s);
        return Make_Id_Node(s);
    }
};

inline std::string tn_name(const TN *tn) {
    if (!tn) return "_";
    if (TN_Is_Literal(tn)) return (tn->TN_flags & TN_HAS_VALUE) ? std::to_string(tn->TN_litvalue) : "lit";
    if (tn == Sp_TN) return "sp";
    if (tn == FP_tn) return "fp";
    if (tn == Zero_TN) return "zero";
    return "TN" + std::to_string(tn->TN_number);
}

// "opcode result = operands" of an IR or machine instruction.
inline std::string describe(const INS *ins) {
    std::string s = Op_Name(ins->INS_opcode);
    s += " " + tn_name(ins->INS_TN) + " =";
    for (int32_t i = 0; i < ins->INS_nopnds; i++) s += (i ? ", " : " ") + tn_name(ins->INS_opnd[i]);
    return s;
}

inline std::vector<std::string> describe_chain(const CGINS *cg) {
    std::vector<std::string> out;
    for (; cg; cg = cg->CGINS_next) out.push_back(describe(cg->CGINS_ins));
    return out;
}

inline std::vector<std::string> describe_cells(const BB *bb) {
    std::vector<std::string> out;
    for (const INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next) out.push_back(describe(c->INSCH_ins));
    return out;
}

}  // namespace utiltest

// The expansion engine on blocks built in memory: the capacity rules of the per-block set-up,
// the markers of every expanded block, the operand checks with their stand-ins, class copies
// and stops, pair marking and the large-offset flags of the list, and expansion by row kind.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "codegen/cgins.h"
#include "codegen/cgins_text.h"
#include "codegen/expand/expand.h"
#include "codegen/expand/expand_map.h"
#include "core/unit/bb.h"
#include "core/diag/diag.h"
#include "core/unit/expr_tree.h"
#include "core/md/opcodes.h"
#include "core/md/registers.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"
#include "regalloc/shared/grb.h"
#include "regalloc/shared/rclass.h"
#include "tests/core/ir_unit_fixture.h"
#include "tests/core/md/md_stop_guard.h"

namespace {

using irtest::TraceCapture;
using irtest::UnitScope;

struct expand_engine : ::testing::Test {
    UnitScope unit{10};
    uint32_t saved_model = Cur_Model_Mask;
    BB bb{};
    void SetUp() override {
        CGINS_Reset();
        Expand_Reset();
        Rclass_Reset();
        Cur_Model_Mask = 0x200;
        bb.BB_id = bb.BB_num = 1;
        CG_Expand_Setup(&bb, 0);
    }
    void TearDown() override {
        Cur_Model_Mask = saved_model;
        Expand_Reset();
        Rclass_Reset();
        CGINS_Reset();
    }
    // A TN defined earlier in the block: its class is known.
    TN *reg(uint32_t rclass = 1, int32_t size = 4) {
        TN *t = Gen_TN(size, 0);
        set_tn_class(t, D_REG(rclass));
        return t;
    }
    // A TN bound to a register row.
    TN *bound(int32_t row) {
        TN *t = Gen_TN(4, 0);
        t->TN_flags |= TN_PARM;
        t->TN_reg = int16_t(row);
        return t;
    }
    TN *lit(int32_t v) { return Gen_Literal_TN(v, 4, 0); }
    // The list made so far as opcode names.
    std::vector<std::string> listed() {
        std::vector<std::string> out;
        for (CGINS *c = Expand_Head; c; c = c->CGINS_next) out.push_back(Op_Name(c->CGINS_ins->INS_opcode));
        return out;
    }
    CGINS *machine(int32_t opcode, TN *result, std::vector<TN *> opnds) {
        TN *o[4] = {nullptr, nullptr, nullptr, nullptr};
        for (size_t i = 0; i < opnds.size(); i++) o[i] = opnds[i];
        return Gen_CGINS(opcode, nullptr, result, 4, 0, int32_t(opnds.size()), o[0], o[1], o[2], o[3]);
    }
};

using Strings = std::vector<std::string>;

}  // namespace

TEST_F(expand_engine, SetupCapacityRules) {
    struct Row {
        int32_t current_tn;
        int32_t late;
        bool table_before;
        int32_t capacity_before;  // when a table exists before
        int32_t capacity_after;
    };
    const Row rows[] = {
        {1000, 0, false, 0, 1500},      // Current_TN + Current_TN / 2
        {100, 0, false, 0, 200},        // at least 100 more
        {1000, 0, true, 1250, 1250},    // at the threshold: kept and cleared
        {1000, 0, true, 1249, 1500},    // below it: made anew
        {1000, 1, true, 1010, 1010},    // late with a table: kept down to Current_TN + 10
        {1000, 1, true, 1009, 1020},    // below that: Current_TN + 20
        {1000, 1, false, 0, 1050},      // late without a table: at least 50 more
        {4000, 1, false, 0, 4200},      // Current_TN / 20 more
    };
    int32_t saved = Current_TN;
    for (const Row &r : rows) {
        TN_Class_Free();
        if (r.table_before) {
            SA32_Init(&TN_Class_Map, uint32_t(r.capacity_before), 0);
            TN_Class_Capacity = r.capacity_before;
            TN_Class_Map.values[7] = 99;
            BV_Set_Bit(&TN_Class_Map.touched, 7);
        }
        Current_TN = r.current_tn;
        CG_Expand_Setup(&bb, r.late);
        Current_TN = saved;
        EXPECT_EQ(TN_Class_Capacity, r.capacity_after) << r.current_tn << " " << r.late << " " << r.capacity_before;
        // A block's own entries outlive a late set-up; an earlier block's are forgotten.
        EXPECT_EQ(TN_Class_Map.values[7], r.late && r.table_before ? 99 : 0);
        EXPECT_EQ(get_tn_class(Zero_Literal_TN), uint32_t(D_IMM(0)));
        EXPECT_EQ(Expand_Late, r.late);
    }
    // Sums that pass the 32-bit range stop the run.
    mdtest::ShowInternalText show;
    struct Over {
        int32_t current_tn;
        int32_t late;
        bool table_before;
    };
    for (Over o : {Over{2100000000, 0, false}, Over{2100000000, 1, false}, Over{INT32_MAX - 5, 1, true}}) {
        TN_Class_Free();
        if (o.table_before) {
            SA32_Init(&TN_Class_Map, 16, 0);
            TN_Class_Capacity = 16;
        }
        Current_TN = o.current_tn;
        auto stop = mdtest::run_stopping([&] { CG_Expand_Setup(&bb, o.late); });
        Current_TN = saved;
        EXPECT_NE(stop.status, -1) << o.current_tn << " " << o.late;
        EXPECT_NE(stop.err.find("Program too big: ran out of temporary names"), std::string::npos) << stop.err;
    }
}

TEST_F(expand_engine, EveryBlockGetsItsTwoMarkers) {
    CG_expand(&bb);
    ASSERT_NE(bb.BB_firstCG, nullptr);
    EXPECT_EQ(bb.BB_firstCG->CGINS_ins->INS_opcode, OP_NOOP_START);
    EXPECT_EQ(bb.BB_lastCG->CGINS_ins->INS_opcode, OP_NOOP_STOP);
    EXPECT_EQ(bb.BB_firstCG->CGINS_next, bb.BB_lastCG);
    for (CGINS *c : {bb.BB_firstCG, bb.BB_lastCG}) {
        EXPECT_TRUE(c->CGINS_flags & CGF_BOUNDARY);
        EXPECT_EQ(c->CGINS_ins->INS_nopnds, 0);
        EXPECT_TRUE(c->CGINS_ins->INS_TN->TN_flags & TN_DUMMY);
    }

    // With an instruction: between the markers, and the block's list is the list built.
    BB b2{};
    b2.BB_id = b2.BB_num = 2;
    TN *a = Gen_TN(4, 0), *r = Gen_TN(4, 0);
    Insert_INS_In_BB(&b2, Make_INS(nullptr, MOP_addi, a, 4, 1, 0, 2, bound(84), lit(5)), 0);
    Insert_INS_In_BB(&b2, Make_INS(nullptr, OP_IADD, r, 4, 1, 0, 2, a, lit(7)), 0);
    CG_expand(&b2);
    Strings ops;
    for (CGINS *c = b2.BB_firstCG; c; c = c->CGINS_next) ops.push_back(Op_Name(c->CGINS_ins->INS_opcode));
    EXPECT_EQ(ops, (Strings{"OP_NOOP_START", "MOP_addi", "MOP_ai", "OP_NOOP_STOP"}));
    EXPECT_EQ(get_tn_class(r), uint32_t(D_REG(1)));
}

TEST_F(expand_engine, MissingOperands) {
    // Optional operands get the literal 0 (an immediate) or the class's dedicated register; the
    // machine description marks only operands of any kind optional, so two rows are marked here.
    OPDT *l = const_cast<OPDT *>(Opdt_Row(MOP_l));
    OPDT *lx = const_cast<OPDT *>(Opdt_Row(MOP_lx));
    uint32_t saved_l = l->OPDT_props, saved_lx = lx->OPDT_props;
    l->OPDT_props |= OPP_OPT_OPND1;
    lx->OPDT_props |= OPP_OPT_OPND1;
    TN *r0 = bound(84);
    TN *saved_ded = CRDT_Rows[84].CRDT_tn;
    CRDT_Rows[84].CRDT_tn = r0;
    TN *base = reg();
    Expand_CGINS(machine(MOP_l, nullptr, {base}));
    Expand_CGINS(machine(MOP_lx, nullptr, {base}));
    l->OPDT_props = saved_l;
    lx->OPDT_props = saved_lx;
    CRDT_Rows[84].CRDT_tn = saved_ded;
    ASSERT_EQ(listed(), (Strings{"MOP_l", "MOP_lx"}));
    EXPECT_EQ(Expand_Head->CGINS_ins->INS_nopnds, 2);
    EXPECT_EQ(Expand_Head->CGINS_ins->INS_opnd[1], Zero_Literal_TN);
    EXPECT_EQ(Expand_Tail->CGINS_ins->INS_opnd[1], r0);

    // A missing operand that the row does not allow: warning 7004, and expansion goes on.
    Expand_Head = Expand_Tail = nullptr;
    auto r = mdtest::run_stopping([&] {
        Expand_CGINS(machine(MOP_muls, nullptr, {base}));
        Expand_CGINS(machine(MOP_a, nullptr, {base, base}));
    });
    EXPECT_EQ(r.status, -1);
    EXPECT_NE(r.err.find("Missing (NULL) operand #1 for operator MOP_muls"), std::string::npos) << r.err;
    EXPECT_EQ(listed(), (Strings{"MOP_muls", "MOP_a"}));
}

TEST_F(expand_engine, ClassesOfOperandsAndCopies) {
    // Not yet known: the bound register gives the class; a register of another class is copied
    // first (mflr, mfctr into a general register, mtcr into a condition field).
    struct Row {
        int32_t opcode;
        int32_t row;           // register the operand is bound to, 0: a general register TN
        const char *copy;      // the copy made before the instruction, or null
    };
    const Row rows[] = {
        {MOP_a, 89, "MOP_mflr"},
        {MOP_a, 34, "MOP_mfctr"},
        {MOP_a, 3, nullptr},
        {MOP_mcrf, 0, "MOP_mtcr"},
    };
    for (const Row &k : rows) {
        Expand_Head = Expand_Tail = nullptr;
        TN *t = k.row ? bound(k.row) : reg();
        CGINS *cg = k.opcode == MOP_a ? machine(MOP_a, nullptr, {t, reg()}) : machine(k.opcode, nullptr, {t});
        Expand_CGINS(cg);
        Strings want;
        if (k.copy) want.push_back(k.copy);
        want.push_back(Op_Name(k.opcode));
        ASSERT_EQ(listed(), want) << Op_Name(k.opcode) << " " << k.row;
        if (k.copy) {
            TN *copy = Expand_Head->CGINS_ins->INS_TN;
            EXPECT_EQ(Expand_Head->CGINS_ins->INS_opnd[0], t);
            EXPECT_EQ(Expand_Tail->CGINS_ins->INS_opnd[0], copy);
            EXPECT_EQ(Desc_Kind(get_tn_class(copy)), DESC_REG);
        } else {
            EXPECT_EQ(Expand_Tail->CGINS_ins->INS_opnd[0], t);
        }
        if (k.row) {
            EXPECT_EQ(get_tn_class(t), uint32_t(D_REG(uint32_t(Reg_Class(k.row)))));
        }
    }
    // A bound register on entry to the block serves as well.
    Expand_Head = Expand_Tail = nullptr;
    TN *live = Gen_TN(4, 0);
    Build_GRB(live, 89, &bb, 1, 0);
    Expand_CGINS(machine(MOP_a, nullptr, {live, reg()}));
    EXPECT_EQ(listed(), (Strings{"MOP_mflr", "MOP_a"}));
}

// An integer literal where a machine row wants a register (a literal dividend) is loaded into
// a register by the literal load first, and the instruction names that register; the divisor
// and the other operand are left as they are.
TEST_F(expand_engine, LiteralsWhereARegisterIsWantedAreLoaded) {
    struct Row {
        int32_t opcode;
        int32_t value;
        Strings want;
    };
    // One row per line: a value of 16 bits, one of 32 bits in two halves.
    const Row rows[] = {
        {MOP_divs, 100, {"MOP_addi", "MOP_divs"}},
        {MOP_divu, 100000, {"MOP_addis", "MOP_oril", "MOP_divu"}},
    };
    for (const Row &r : rows) {
        Expand_Head = Expand_Tail = nullptr;
        TN *divisor = reg();
        TN *dividend = lit(r.value);
        auto st = mdtest::run_stopping([&] { Expand_CGINS(machine(r.opcode, nullptr, {dividend, divisor})); });
        ASSERT_EQ(st.status, -1) << st.err;
        EXPECT_EQ(listed(), r.want) << Op_Name(r.opcode);
        const INS *div = Expand_Tail->CGINS_ins;
        ASSERT_EQ(div->INS_nopnds, 2);
        EXPECT_FALSE(TN_Is_Literal(div->INS_opnd[0]));
        EXPECT_EQ(div->INS_opnd[0], Expand_Tail->CGINS_prev->CGINS_ins->INS_TN);
        EXPECT_EQ(div->INS_opnd[1], divisor);
    }
}

TEST_F(expand_engine, OperandStops) {
    mdtest::ShowInternalText show;
    // Neither defined in the block nor bound on entry.
    TN *exposed = Gen_TN(4, 0);
    auto r = mdtest::run_stopping([&] { Expand_CGINS(machine(MOP_a, nullptr, {reg(), exposed})); });
    EXPECT_NE(r.status, -1);
    EXPECT_NE(r.err.find("Exposed TN" + std::to_string(exposed->TN_number) + " in BB:1 (CG_Expand)"),
              std::string::npos)
        << r.err;

    // A string literal where a machine row wants a register; with trace word -4 bit 4 the
    // instruction and the verdict are traced first.
    TraceCapture trace;
    r = mdtest::run_stopping(
        [&] { Expand_CGINS(machine(MOP_a, nullptr, {reg(), Gen_String_Literal_TN("name", 0)})); });
    EXPECT_NE(r.status, -1);
    EXPECT_NE(r.err.find("BB:1: operand 1: Mismatched type for TN1: 1 should be 2"), std::string::npos) << r.err;
    EXPECT_NE(trace.text().find("MOP_a (781): Operand: 1, TN1 is OK_1, OPER expects OK_2:"), std::string::npos)
        << trace.text();

    // A register where an immediate is wanted.
    r = mdtest::run_stopping([&] { Expand_CGINS(machine(MOP_ai, nullptr, {reg(), reg()})); });
    EXPECT_NE(r.err.find("operand 1: Mismatched type for TN"), std::string::npos) << r.err;

    // A 4-byte remainder has no row at all.
    INS *mod = Make_INS(nullptr, OP_IMOD, Gen_TN(4, 0), 4, 1, 0, 2, reg(), reg());
    r = mdtest::run_stopping([&] { Expand_CGINS(gen_insch(mod, 1, 0)); });
    EXPECT_NE(r.status, -1);
    EXPECT_NE(r.err.find(std::string("no TQIR-M implementation for op OP_IMOD (") + std::to_string(OP_IMOD) +
                         "), BB:1"),
              std::string::npos)
        << r.err;
}

TEST_F(expand_engine, PairMarking) {
    TN *pair = reg(2, 8), *other = reg(2, 8);
    struct Step {
        TN *result;
        uint32_t half;     // result half mark given to the instruction
        uint32_t already;  // pair bits it carries before
    };
    struct Row {
        const char *what;
        Step first, second;
        uint32_t first_after, second_after;
    };
    const Row rows[] = {
        {"high then low", {pair, CGF_RES_HIGH, 0}, {pair, CGF_RES_LOW, 0}, CGF_PAIR_FIRST, CGF_PAIR_SECOND},
        {"low then high", {pair, CGF_RES_LOW, 0}, {pair, CGF_RES_HIGH, 0}, CGF_PAIR_FIRST, CGF_PAIR_SECOND},
        {"different TNs", {pair, CGF_RES_HIGH, 0}, {other, CGF_RES_LOW, 0}, 0, 0},
        {"two high halves", {pair, CGF_RES_HIGH, 0}, {pair, CGF_RES_HIGH, 0}, 0, 0},
        {"already second", {pair, CGF_RES_HIGH, CGF_PAIR_SECOND}, {pair, CGF_RES_LOW, 0}, CGF_PAIR_SECOND, 0},
        {"already first", {pair, CGF_RES_HIGH, 0}, {pair, CGF_RES_LOW, CGF_PAIR_FIRST}, 0, CGF_PAIR_FIRST},
    };
    for (const Row &k : rows) {
        Expand_Head = Expand_Tail = nullptr;
        CGINS *a = machine(MOP_addi, k.first.result, {reg(), lit(1)});
        CGINS *b = machine(MOP_addi, k.second.result, {reg(), lit(2)});
        a->CGINS_flags |= k.first.half | k.first.already;
        b->CGINS_flags |= k.second.half | k.second.already;
        Add_To_CGINS_List(a);
        Add_To_CGINS_List(b);
        const uint32_t bits = CGF_PAIR_FIRST | CGF_PAIR_SECOND;
        EXPECT_EQ(a->CGINS_flags & bits, k.first_after) << k.what;
        EXPECT_EQ(b->CGINS_flags & bits, k.second_after) << k.what;
        EXPECT_EQ(Expand_Head, a);
        EXPECT_EQ(a->CGINS_next, b);
        EXPECT_EQ(b->CGINS_prev, a);
    }
}

TEST_F(expand_engine, LargeOffsetFlags) {
    struct Row {
        int32_t opcode;
        int32_t disp;
        bool text;  // an address text in place of the number
        int flags;
    };
    const Row rows[] = {
        {MOP_l, 40000, false, 1},  {MOP_st, -32769, false, 1}, {MOP_l, -32768, false, 0},
        {MOP_st, 32767, false, 0}, {MOP_lbz, 32768, false, 1}, {MOP_l, 0, true, 0},
        {MOP_a, 40000, false, 0},  // not a load or store
    };
    for (const Row &k : rows) {
        Large_Offsets_Pending = BB_Large_Offsets = 0;
        TN *d = k.text ? Gen_String_Literal_TN("big_table+40000", 0) : lit(k.disp);
        CGINS *cg = k.opcode == MOP_st ? machine(MOP_st, nullptr, {reg(), reg(), d}) : machine(k.opcode, nullptr, {reg(), d});
        Add_To_CGINS_List(cg);
        EXPECT_EQ(Large_Offsets_Pending, k.flags) << Op_Name(k.opcode) << " " << k.disp;
        EXPECT_EQ(BB_Large_Offsets, k.flags) << Op_Name(k.opcode) << " " << k.disp;
    }
}

TEST_F(expand_engine, ReexpandGivesEveryMadeInstructionTheSourceCell) {
    TN *a = reg(), *res = Gen_TN(4, 0);
    INSCH *cell = gen_insch(Make_INS(nullptr, OP_IADD, res, 4, 1, 0, 2, a, lit(5)), 7, 0);
    Add_To_CGINS_List(machine(MOP_addi, nullptr, {bound(84), lit(1)}));
    CGINS *source = Gen_CGINS_From_Insch(cell);
    CGINS *first = Reexpand_CGINS(source);
    ASSERT_EQ(listed(), (Strings{"MOP_addi", "MOP_ai"}));
    EXPECT_EQ(first, Expand_Tail);
    EXPECT_EQ(first->CGINS_insch, cell);
    EXPECT_EQ(first->CGINS_ins->INS_TN, res);
    EXPECT_EQ(get_tn_class(res), uint32_t(D_REG(1)));
    // Nothing appended: no first instruction.
    CGINS *marker = Gen_CGINS(OP_NOOP_START, nullptr, nullptr, 0, 1, 0);
    size_t before = listed().size();
    Reexpand_CGINS(marker);
    EXPECT_EQ(listed().size(), before + 1);
}

TEST_F(expand_engine, NoValidMappingStops) {
    // The integer addition's alternatives replaced by ones that never hold.
    std::vector<OP_MAP_ENTRY> table(Op_Map, Op_Map + OP_MAP_COUNT);
    const OPDT *add = Opdt_Row(OP_IADD);
    for (uint32_t k = 0; k < OPDT_Alt_Count(add); k++)
        table[OPDT_Alt_First(add) + k] = OP_MAP_ENTRY{
            MOP_a, 2, 1, {{MAP_SRC_SLOT, 0, MAP_REQ_REG, 1}, {MAP_SRC_SLOT, 1, MAP_REQ_SAME, 2}, {}, {}},
            {MAP_SRC_SLOT, 4, MAP_REQ_ANY, 0}};
    MD_ROOT saved = MD_Root;
    MD_Root.op_map = table.data();
    mdtest::ShowInternalText show;
    struct Row {
        TN *second;
        bool loads;  // the literal is loaded into a register before the second try
    };
    for (Row k : {Row{reg(), false}, Row{lit(5), true}}) {
        Expand_Head = Expand_Tail = nullptr;
        INS *ins = Make_INS(nullptr, OP_IADD, Gen_TN(4, 0), 4, 1, 0, 2, reg(), k.second);
        auto r = mdtest::run_stopping([&] { Expand_CGINS(gen_insch(ins, 1, 0)); });
        EXPECT_NE(r.status, -1);
        EXPECT_NE(r.err.find("No valid mapping for OP_IADD in BB:1"), std::string::npos) << r.err;
        EXPECT_EQ(Expand_Head != nullptr, k.loads);
    }
    MD_Root = saved;
}

TEST_F(expand_engine, CalledSymbolIsMarkedBeforeSpecialExpansion) {
    ST callee{};
    ND *tree = Make_Node1(TO_CALL, Make_Id_Node(&callee));
    INS *call = Make_INS(tree, OP_CALL, Gen_TN(4, 0), 4, 1, 0, 0);
    // The call's own expansion belongs to a later stage and may stop; the mark comes first.
    mdtest::run_stopping([&] { Expand_CGINS(gen_insch(call, 1, 0)); });
    EXPECT_TRUE(callee.ST_flags & (1u << 16));
    // A tree that names no symbol leaves symbols alone.
    ST other{};
    INS *indirect = Make_INS(Make_Node1(TO_CALL, Make_Node1(TO_DEREF, Make_Id_Node(&other))), OP_CALL,
                             Gen_TN(4, 0), 4, 1, 0, 0);
    mdtest::run_stopping([&] { Expand_CGINS(gen_insch(indirect, 1, 0)); });
    EXPECT_FALSE(other.ST_flags & (1u << 16));
}

TEST_F(expand_engine, LateSetUpKeepsTheClassesOfTheBlockBeingBound) {
    // A copy expanded while a block is bound must not wipe the classes that the block's own
    // expansion recorded: the binder still reads them for the block's later instructions.
    BB block{}, late{};
    block.BB_id = block.BB_num = late.BB_id = late.BB_num = 3;
    CG_Expand_Setup(&block, 0);
    TN *field = Gen_TN(4, 0);
    set_tn_class(field, D_REG(8));
    for (int i = 0; i < 40; i++) Gen_TN(4, 0);  // past the late threshold: the table grows
    CG_Expand_Setup(&late, 1);
    EXPECT_EQ(get_tn_class(field), D_REG(8));
    // The next block starts from a clear table.
    CG_Expand_Setup(&block, 0);
    EXPECT_EQ(get_tn_class(field), 0u);
}

TEST_F(expand_engine, LatePassSkipsTheOperandChecks) {
    // A block made after code generation started: its TNs may have no class and no binding.
    BB late{};
    late.BB_id = late.BB_num = 9;
    TN *unknown = Gen_TN(4, 0), *res = Gen_TN(4, 0);
    Insert_INS_In_BB(&late, Make_INS(nullptr, OP_IADD, res, 4, 1, 0, 2, unknown, reg()), 0);
    CG_Expand_Setup(&late, 1);
    TraceCapture trace;
    Trace_State.kind[15] |= 3;  // tracing is off in the late entry whatever the switches say
    CG_Expand_Insts(&late);
    Trace_State.kind[15] &= ~3u;
    EXPECT_EQ(trace.text(), "");
    ASSERT_NE(late.BB_firstCG, nullptr);
    EXPECT_EQ(late.BB_firstCG, late.BB_lastCG);  // no markers in the late entry
    EXPECT_EQ(late.BB_firstCG->CGINS_ins->INS_opcode, MOP_a);
    EXPECT_EQ(late.BB_firstCG->CGINS_ins->INS_opnd[0], unknown);
    EXPECT_EQ(Expand_Late, 1);
    // An empty chain gives an empty list.
    BB empty{};
    CG_Expand_Insts(&empty);
    EXPECT_EQ(empty.BB_firstCG, nullptr);
    EXPECT_EQ(empty.BB_lastCG, nullptr);
}

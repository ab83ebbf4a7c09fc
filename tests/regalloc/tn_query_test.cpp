// Queries about TNs and machine instructions (spill types, floating-ness, user symbols, register
// writes and reads with overlaps), the dummy clean-ups of languages 6 and 7, and the frame-pointer
// withdrawal: r31 leaves every allocatable set, group and class, and the machine-description
// restore after the unit gives the next unit all of it back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/cgins.h"
#include "codegen/cgins_text.h"
#include "core/unit/bb.h"
#include "core/support/bitvec.h"
#include "core/run/controls.h"
#include "core/md/dedicated_regs.h"
#include "core/unit/expr_tree.h"
#include "core/unit/ins.h"
#include "core/ir/ir_file.h"
#include "core/md/md_unit_setup.h"
#include "core/md/opcodes.h"
#include "core/md/registers.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "core/ir/type_codes.h"
#include "regalloc/shared/reserve_fp.h"
#include "regalloc/shared/tn_query.h"
#include "tests/regalloc/util_fixture.h"

namespace {

// Checks read-only queries on hand-made TNs and machine instructions, then two passes that change
// global state. Most queries look at a TN's size, its flags and the tree of its defining
// instruction, and defined_by sets up all three. The language clean-ups depend on IR_Language,
// which TearDown puts back. The last test changes the register tables, calls MDT_Restore and
// compares Sets snapshots to prove that nothing stays altered.
struct tn_query : ::testing::Test {
    utiltest::UtilUnit u;
    int32_t saved_language = IR_Language;
    void TearDown() override { IR_Language = saved_language; }
    TN *defined_by(ND *tree, int32_t size, uint32_t flags) {
        TN *t = Gen_TN(size, 0);
        t->TN_flags |= flags;
        t->TN_def = Make_INS(tree, OP_COPY, t, size, 1, 0, 1, Sp_TN);
        return t;
    }
};

// Integer TNs round up, so size 1 gives I4 and size 6 gives I8. Floating TNs match sizes 4 and 8
// exactly, and the other sizes tried, 2 and 16, both give R16.
TEST_F(tn_query, SpillTypesBySizeAndFloatingness) {
    struct Case {
        int32_t size, floating, type;
    };
    for (const Case &c : {Case{1, 0, BETYPE_I4}, Case{4, 0, BETYPE_I4}, Case{6, 0, BETYPE_I8}, Case{8, 0, BETYPE_I8},
                          Case{4, 1, BETYPE_R4}, Case{8, 1, BETYPE_R8}, Case{16, 1, BETYPE_R16}, Case{2, 1, BETYPE_R16}})
        EXPECT_EQ(Spill_Type_Of_TN(Gen_TN(c.size, c.floating)), c.type) << c.size << " " << c.floating;
}

TEST_F(tn_query, FloatingTnsAndParametersWithFloatingTrees) {
    TY complex{};
    complex.TY_kind = KIND_STRUCT;
    complex.TY_size = 16;
    struct Case {
        TY *type;
        uint32_t flags;
        int32_t floating;
    };
    TY *r8 = Be_Type_Tbl[BETYPE_R8], *i4 = Be_Type_Tbl[BETYPE_I4];
    // The codes 25 to 27 are the floating ones; 24 and 28 are their neighbours on each side and
    // pin both ends of the range.
    for (uint8_t code : {25, 26, 27, 24, 28}) {
        complex.TY_fetype = code;
        // Control case: the same size and flag with an integer symbol is not floating, so the
        // later answer comes from the symbol's type.
        EXPECT_EQ(TN_Is_Float(defined_by(u.home(BETYPE_I4, 0), 16, TN_PARM)), 0);
        u.homes.back()->ST_type = &complex;
        TN *t = defined_by(Make_Id_Node(u.homes.back()), 16, TN_PARM);
        EXPECT_EQ(TN_Is_Float(t), code >= 25 && code <= 27 ? 1 : 0) << int(code);
    }
    // The tree's type counts only for a parameter: an R8 symbol without TN_PARM gives 0. TN_FLOAT
    // decides on its own, even over an I4 symbol.
    for (const Case &c : {Case{r8, TN_PARM, 1}, Case{i4, TN_PARM, 0}, Case{r8, 0, 0}, Case{i4, TN_FLOAT, 1}}) {
        ND *leaf = u.home(BETYPE_I4, 0);
        // The leaf was made while the symbol was still I4. The answer 1 for R8 thus shows that the
        // type is read through the symbol at the time of the query.
        u.homes.back()->ST_type = c.type;
        EXPECT_EQ(TN_Is_Float(defined_by(leaf, 8, c.flags)), c.floating);
    }
    // A parameter may have no definition and hence no tree to consult; the answer is then 0.
    TN *parm_without_def = Gen_TN(8, 0);
    parm_without_def->TN_flags |= TN_PARM;
    EXPECT_EQ(TN_Is_Float(parm_without_def), 0);
}

TEST_F(tn_query, UserSymbolsAreLeavesNotNamedByTheCompiler) {
    struct Case {
        const char *name;
        bool user;
    };
    for (const Case &c : {Case{"count", true}, Case{".spill0001", false}, Case{"%parm3", false}, Case{"x.y", true}}) {
        ND *leaf = u.home(BETYPE_I4, 0, nullptr, c.name);
        TN *t = defined_by(leaf, 4, 0);
        EXPECT_EQ(TN_User_Symbol(t), c.user ? u.homes.back() : nullptr) << c.name;
    }
    // The tree has to be the symbol's leaf itself; a dereference of p describes the memory p
    // points to, not p.
    EXPECT_EQ(TN_User_Symbol(defined_by(Make_Node1(TO_DEREF, u.home(BETYPE_I4, 0, nullptr, "p")), 4, 0)), nullptr);
    EXPECT_EQ(TN_User_Symbol(Gen_TN(4, 0)), nullptr);
}

// Writes must include registers that overlap the result, and a register counts as read only
// through a real register operand. Asking for the pair that contains r3 therefore gives the same
// answers as asking for r3.
TEST_F(tn_query, RegisterWritesAndReadsCountOverlaps) {
    int32_t r3 = find_reg_named("r3"), r4 = find_reg_named("r4"), r5 = find_reg_named("r5");
    int32_t pair = 0;  // a pair register that holds r3
    for (int32_t r = 1; r < CRDT_ROW_COUNT && !pair; r++)
        if (CRDT_Rows[r].CRDT_ncomp == 2 && (CRDT_Rows[r].CRDT_comp[0] == r3 || CRDT_Rows[r].CRDT_comp[1] == r3)) pair = r;
    ASSERT_GT(pair, 0);
    TN *a = Gen_TN(4, 0), *b = Gen_TN(4, 0), *d = Gen_TN(4, 0);
    d->TN_flags |= TN_DUMMY;
    CGINS *add = Gen_CGINS(MOP_a, nullptr, a, 4, 0, 2, b, Gen_Literal_TN(3, 4, 0));
    add->CGINS_res_reg = int16_t(r3);
    add->CGINS_opnd_reg[0] = int16_t(r4);
    add->CGINS_opnd_reg[1] = int16_t(r5);  // a literal: its field does not count
    // The result is a dummy, so the r3 in its result field is neither a write nor a use: the
    // expected answers are 0 writes and not in the instruction.
    CGINS *store = Gen_CGINS(MOP_st, nullptr, d, 4, 0, 3, b, Sp_TN, Gen_Literal_TN(0, 4, 0));
    store->CGINS_res_reg = int16_t(r3);
    store->CGINS_opnd_reg[0] = int16_t(r4);
    // A call names no operands, yet the flag makes it count as writing r5. The same register is
    // still reported as not in the instruction, so the two queries are not opposites.
    CGINS *call = Gen_CGINS(MOP_bl, nullptr, d, 4, 0, 0);
    call->CGINS_flags |= CGF_CALL;
    struct Case {
        CGINS *cg;
        int32_t r, writes, not_in;
    };
    for (const Case &c : {Case{add, r3, 1, 0}, Case{add, pair, 1, 0}, Case{add, r4, 0, 0}, Case{add, r5, 0, 1},
                          Case{store, r3, 0, 1}, Case{store, r4, 0, 0}, Case{call, r5, 1, 1}}) {
        EXPECT_EQ(CGINS_Writes_Reg(c.r, c.cg), c.writes) << Op_Name(c.cg->CGINS_ins->INS_opcode) << " " << c.r;
        EXPECT_EQ(Reg_Not_In_CGINS(c.r, c.cg), c.not_in) << Op_Name(c.cg->CGINS_ins->INS_opcode) << " " << c.r;
    }
}

TEST_F(tn_query, DummyCleanUpsOnlyForLanguagesSixAndSeven) {
    for (int32_t language : {1, 6, 7}) {
        SCOPED_TRACE(language);
        IR_Language = language;
        BB *bb = New_BB();
        // The clean-ups take no block argument, so the blocks have to be reachable from the unit's
        // globals; an existing first block is kept.
        First_BB = First_BB ? First_BB : bb;
        TN *checked = Gen_TN(4, 0), *dummy = Gen_TN(4, 0), *v = Gen_TN(4, 0), *loaded = Gen_TN(4, 0);
        dummy->TN_flags |= TN_DUMMY;
        Insert_INS(bb, Make_INS(nullptr, OP_RANGECHK, checked, 4, 1, 0, 2, v, v), nullptr, 0);
        // The dummy is the last operand of a memory access, the one shape that is shortened, from
        // three operands to two.
        INS *load = Make_INS(nullptr, OP_LOAD, loaded, 4, 1, 0, 3, Sp_TN, Gen_Literal_TN(8, 4, 0), dummy);
        INS *add = Make_INS(nullptr, OP_IADD, v, 4, 1, 0, 2, v, dummy);
        INS *store = Make_INS(nullptr, OP_STORE, dummy, 4, 1, 0, 3, v, Sp_TN, v);
        for (INS *ins : {load, add, store}) Insert_INS(bb, ins, nullptr, 0);
        // Marks the result of the range check as a dummy, which only happens for languages 6 and
        // 7.
        Mark_Rangechk_Dummies();
        Drop_Dummy_Last_Operands();
        bool on = language != 1;
        EXPECT_EQ((checked->TN_flags & TN_DUMMY) != 0, on);
        EXPECT_EQ(load->INS_nopnds, on ? 2 : 3);
        EXPECT_EQ(add->INS_nopnds, 2);    // not a memory access
        EXPECT_EQ(store->INS_nopnds, 3);  // the last operand is not a dummy
    }
}

// The register sets the withdrawal changes, to compare before and after.
struct Sets {
    std::vector<std::vector<uint32_t>> sets;
    std::vector<int32_t> counts;
    std::vector<uint16_t> flags;
    Sets() {
        // Copies the three words of a set and not its address, since a snapshot of pointers would
        // follow later changes and compare equal whatever happened.
        auto words = [](const BV *s) { return std::vector<uint32_t>(s->words, s->words + 3); };
        for (const BV &s : MD_Run_Sets) sets.push_back(words(&s));
        for (int k = 0; k < REG_KIND_COUNT; k++)
            for (int j = 0; j < 3; j++) {
                sets.push_back(words(&MD_Kind_Sets[k][j]));
                counts.push_back(MD_Kind_Counts[k][j]);
            }
        // A class without a set is stored as an empty vector, so the entries keep their positions
        // and two snapshots compare row by row.
        for (const RCLASS &c : RClass_Rows) sets.push_back(c.RC_set ? words(c.RC_set) : std::vector<uint32_t>{});
        for (const CRDT &r : CRDT_Rows) flags.push_back(r.CRDT_flags);
    }
    bool operator==(const Sets &o) const { return sets == o.sets && counts == o.counts && flags == o.flags; }
};

TEST_F(tn_query, TheFramePointerLeavesAllocationForOneUnit) {
    int32_t fp = MD_Dedicated.fp;
    ASSERT_EQ(fp, find_reg_named("r31"));
    std::vector<int32_t> overlapping;
    // CRDT_non_overlap lists the registers that share no storage with fp, so a clear bit means
    // overlap. fp is added by an explicit test and does not depend on its own bit.
    for (int32_t r = 1; r < CRDT_ROW_COUNT; r++)
        if (r == fp || !BV_Bit(CRDT_Rows[fp].CRDT_non_overlap, r)) overlapping.push_back(r);
    ASSERT_GE(overlapping.size(), 1u);  // r31 and any register sharing its storage
    ASSERT_TRUE(BV_Bit(&MD_Run_Sets[1], fp));
    ASSERT_EQ(MD_Kind_Counts[0][2], 28);
    // Has to be taken before the withdrawal, as it is the reference for the restore.
    Sets before;

    Symbolic_Debug_Mode = 0x8;
    Reserve_FP_Register();
    EXPECT_EQ(CRDT_Rows[fp].CRDT_flags & (CRF_PRESERVED | CRF_CLOBBERED), 0);
    for (int32_t r : overlapping) {
        SCOPED_TRACE(CRDT_Rows[r].CRDT_name);
        EXPECT_FALSE(BV_Bit(&MD_Run_Sets[0], r));
        EXPECT_FALSE(BV_Bit(&MD_Run_Sets[1], r));
        for (int k = 0; k < REG_KIND_COUNT; k++)
            for (int j = 0; j < 3; j++) EXPECT_FALSE(BV_Bit(&MD_Kind_Sets[k][j], r));
        for (const RCLASS &c : RClass_Rows)
            if ((c.RC_flags & RCF_ALLOCATABLE) && c.RC_set) {
                EXPECT_FALSE(BV_Bit(c.RC_set, r));
            }
        EXPECT_EQ(CRDT_Rows[r].CRDT_flags & CRF_ALLOC, 0);
    }
    // The counts are kept apart from the sets, so removing a bit without updating its count would
    // leave the two in disagreement.
    for (int k = 0; k < REG_KIND_COUNT; k++)
        for (int j = 0; j < 3; j++) EXPECT_EQ(MD_Kind_Counts[k][j], BV_Count(&MD_Kind_Sets[k][j]));
    // One less than the 28 asserted at the start: r31 is the only member this set loses.
    EXPECT_EQ(MD_Kind_Counts[0][2], 27);
    // Nothing else moved: r30 stays.
    EXPECT_TRUE(BV_Bit(&MD_Run_Sets[1], find_reg_named("r30")));

    // After the unit the restore gives the next unit every set, count and flag back.
    MDT_Restore();
    // Builds a new snapshot from the live tables and compares sets, counts and flags with the one
    // taken at the start.
    EXPECT_TRUE(Sets() == before);
    EXPECT_TRUE(BV_Bit(&MD_Run_Sets[1], fp));
}

}  // namespace

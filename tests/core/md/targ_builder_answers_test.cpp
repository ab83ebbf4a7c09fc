// The target's answers to the IR builder: which symbols are addressed from the
// position-independent base, the temporary of a register variable, 64-bit constants that one
// load makes, and literal texts deferred because they name the frame-length symbol.
#include <gtest/gtest.h>

#include <cstring>

#include "core/unit/bb.h"
#include "core/run/configure.h"
#include "core/unit/ins.h"
#include "core/md/opcode_codes.h"
#include "core/md/opcodes.h"
#include "core/ir/symtab.h"
#include "core/md/targ_int64_const.h"
#include "core/md/targ_literals.h"
#include "core/md/targ_symbols.h"
#include "core/tcon/tcon.h"
#include "core/unit/tn.h"
#include "core/unit/tree_types.h"
#include "core/ir/type_codes.h"
#include "tests/core/ir_unit_fixture.h"

namespace {

struct BaseFlags {
    int32_t pic = PIC_Flag, pid = PID_Flag, romabs = Romabs_Flag;
    ~BaseFlags() {
        PIC_Flag = pic;
        PID_Flag = pid;
        Romabs_Flag = romabs;
    }
};

ST symbol(const char *name, int32_t cls) {
    ST s{};
    s.ST_name = const_cast<char *>(name);
    s.ST_moreflags = uint32_t(cls);
    return s;
}

TEST(TargBaseRelative, FunctionsFollowCodeAndDataFollowsDataUnlessAbsolute) {
    BaseFlags saved;
    ST func = symbol("f", CLASS_FUNC), var = symbol("v", CLASS_VAR), table = symbol("LCSW.12", CLASS_VAR);
    ST ro = symbol("ro", CLASS_VAR), in_rdata = symbol("k", CLASS_VAR), near_ro = symbol("n", CLASS_VAR);
    ro.ST_flags = 8u << 28;
    near_ro.ST_flags = 8u << 28;
    near_ro.ST_moreflags |= 1u << 23;  // near, outside the second near-data section
    ST rdata = symbol("rdata", CLASS_VAR);
    ST *saved_rdata = Rdata_Sym;
    Rdata_Sym = &rdata;
    in_rdata.ST_base = &rdata;
    // An object the code generator wrote into the section is based on a label of its own there.
    ST label = symbol("Nst.3", CLASS_VAR), labelled = symbol("s", CLASS_CONST);
    label.ST_flags = uint32_t(SC_STATIC) << 4;
    label.ST_base = &rdata;
    labelled.ST_base = &label;
    struct Row {
        int32_t pic, pid, romabs;
        const ST *sym;
        int32_t want;
    } rows[] = {
        {1, 0, 0, &func, 1}, {0, 1, 0, &func, 0},      // functions by position-independent code alone
        {1, 0, 0, &var, 0},  {0, 1, 0, &var, 1},       // data by position-independent data
        {0, 1, 1, &table, 0}, {0, 1, 0, &table, 1},    // the switch table stays absolute under romabs only
        {0, 1, 1, &ro, 0},   {0, 1, 1, &near_ro, 1},   // read-only placement, unless near outside sdata2
        {0, 1, 1, &in_rdata, 0}, {0, 1, 1, &var, 1},
        {0, 1, 1, &labelled, 0}, {0, 1, 0, &labelled, 1},  // read-only through its own label
    };
    for (const Row &r : rows) {
        PIC_Flag = r.pic;
        PID_Flag = r.pid;
        Romabs_Flag = r.romabs;
        EXPECT_EQ(Sym_Is_Base_Relative(r.sym), r.want) << r.sym->ST_name << " pic " << r.pic << " pid " << r.pid
                                                       << " romabs " << r.romabs;
    }
    Rdata_Sym = saved_rdata;
}

TEST(TargVarCopy, SizeAtLeastFourAndSinglesWithoutSingleArithmeticInDoubles) {
    irtest::UnitScope unit;
    uint32_t saved_mask = Cur_Model_Mask;
    TY i2{}, r4{}, i8{};
    i2.TY_size = 2;
    r4.TY_size = 4;
    r4.TY_kind = KIND_SCALAR;
    r4.TY_btype = BETYPE_R4;
    i8.TY_size = 8;
    ST a = symbol("a", CLASS_VAR), b = symbol("b", CLASS_VAR), c = symbol("c", CLASS_VAR);
    a.ST_type = &i2;
    c.ST_type = &i8;
    TN *ta = Make_Var_Copy_TN(&a);
    EXPECT_EQ(ta->TN_size, 4);
    EXPECT_TRUE(ta->TN_flags & TN_RADICAL);
    EXPECT_EQ(a.STV_copy_TN, ta);
    EXPECT_EQ(Make_Var_Copy_TN(&c)->TN_size, 8);
    // A single whose model has no single-precision add: with no model set, no row is valid.
    Cur_Model_Mask = 0;
    b.ST_type = &r4;
    TN *tb = Make_Var_Copy_TN(&b);
    EXPECT_EQ(tb->TN_size, 8);
    EXPECT_TRUE(tb->TN_flags & TN_FLOAT);
    Cur_Model_Mask = saved_mask;
}

TEST(TargInt64Const, OneLoadOnlyForSignExtendedWords) {
    irtest::UnitScope unit;
    BB *bb = New_BB();
    Start_New_BB(bb);
    struct Row {
        int64_t value;
        bool loaded;
        int32_t literal;
    } rows[] = {{-1, true, -1}, {0x7fffffff, true, 0x7fffffff}, {int64_t(0x100000000ll), false, 0},
                {-0x80000000ll, true, INT32_MIN}, {0x80000000ll, false, 0}};
    for (const Row &r : rows) {
        TCON c{};
        c.type = BETYPE_I8;
        c.w[0] = uint32_t(uint64_t(r.value));
        c.w[1] = uint32_t(uint64_t(r.value) >> 32);
        TN *tn = Load_Int64_Const(nullptr, &c, nullptr);
        ASSERT_EQ(tn != nullptr, r.loaded) << r.value;
        if (!tn) continue;
        INS *ins = bb->BB_lastINSCH->INSCH_ins;
        EXPECT_EQ(ins->INS_opcode, OP_ILDLIT);
        EXPECT_EQ(ins->INS_TN, tn);
        EXPECT_EQ(tn->TN_size, 8);
        EXPECT_TRUE(tn->TN_flags & TN_INVARIANT);
        EXPECT_EQ(ins->INS_opnd[0]->TN_litvalue, r.literal);
    }
    // A given target receives the value.
    TN *target = Gen_TN(8, 0);
    TCON c{};
    c.type = BETYPE_I8;
    c.w[0] = 5;
    EXPECT_EQ(Load_Int64_Const(nullptr, &c, target), target);
}

TEST(TargDeferredLiteral, TextsNamingTheFrameLength) {
    ST *saved = Frame_Len_Sym;
    ST frame_len = symbol("F.len", CLASS_VAR);
    Frame_Len_Sym = &frame_len;
    EXPECT_EQ(Is_Deferred_Literal_Text("F.len"), 1);
    EXPECT_EQ(Is_Deferred_Literal_Text("((F.len)-8)"), 1);
    EXPECT_EQ(Is_Deferred_Literal_Text("F.le"), 0);
    EXPECT_EQ(Is_Deferred_Literal_Text(nullptr), 0);
    Frame_Len_Sym = nullptr;
    EXPECT_EQ(Is_Deferred_Literal_Text("F.len"), 0);
    Frame_Len_Sym = saved;
}

}  // namespace

// Register utilities: the standard classes, the class of a TN by binding, defining opcode and
// type, the cache's growth rule and its life of one unit, new spill homes in the frame, and
// the register-used bytes.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "core/run/controls.h"
#include "core/unit/ins.h"
#include "core/md/opcodes.h"
#include "core/md/registers.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "core/unit/tree_node.h"
#include "core/ir/type_codes.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/rclass.h"
#include "regalloc/shared/reg_usage.h"
#include "regalloc/shared/regset.h"
#include "tests/core/ir_unit_fixture.h"
#include "tests/core/md/md_stop_guard.h"
#include "tests/core/vxcgen_in_process.h"
#include "tests/support/test_support.h"

namespace {

using irtest::UnitScope;

struct rclass : ::testing::Test {
    UnitScope unit{10};
    uint32_t saved_model = Cur_Model_Mask;
    void SetUp() override {
        Rclass_Reset();
        Cur_Model_Mask = 0x200;
    }
    void TearDown() override {
        Rclass_Reset();
        Cur_Model_Mask = saved_model;
    }
    TN *defined_by(int32_t opcode, int32_t size, int32_t floating) {
        TN *t = Gen_TN(size, floating);
        t->TN_def = Make_INS(nullptr, opcode, t, size, 1, 0, 0);
        return t;
    }
    TN *bound(const char *name) {
        TN *t = Gen_TN(4, 0);
        t->TN_flags |= TN_PARM;
        for (int32_t r = CRDT_ROW_COUNT - 1; r > 0; r--)
            if (strcmp(CRDT_Rows[r].CRDT_name, name) == 0) t->TN_reg = int16_t(r);  // the first row of the name
        return t;
    }
};

}  // namespace

TEST_F(rclass, StandardClasses) {
    Find_Standard_Classes();
    EXPECT_EQ(Int4_Class, 1);
    EXPECT_EQ(Int8_Class, 2);
    EXPECT_EQ(Float4_Class, 3);
    EXPECT_EQ(Float8_Class, 3);
    EXPECT_EQ(Pair_Combine_Class, 2);
}

TEST_F(rclass, ClassOfATn) {
    Find_Standard_Classes();
    // The pair class is set apart here so that the defining-opcode rule shows.
    Pair_Combine_Class = 5;
    struct Row {
        const char *what;
        TN *tn;
        int32_t rclass;
    };
    const Row rows[] = {
        {"6-byte OP_MERGE result", defined_by(OP_MERGE, 6, 0), 5},
        {"6-byte MOP_gprcombine result", defined_by(MOP_gprcombine, 6, 0), 5},
        {"6-byte result of an ordinary opcode", defined_by(OP_IADD, 6, 0), Int8_Class},
        {"4-byte OP_MERGE result", defined_by(OP_MERGE, 4, 0), Int4_Class},
        {"floating 8-byte OP_MERGE result", defined_by(OP_MERGE, 8, 1), Float8_Class},
        {"compare result: a condition field", defined_by(MOP_cmp, 4, 0), 8},
        {"composite result class: by type", defined_by(OP_BAND, 4, 0), Int4_Class},
        {"16-byte floating, no definition", Gen_TN(16, 1), Float8_Class},
        {"4-byte floating", Gen_TN(4, 1), Float4_Class},
        {"PARM of c6", bound("c6"), 8},
        {"PARM of r3", bound("r3"), 1},
        {"PARM of the link register", bound("l8"), 9},
    };
    for (const Row &r : rows) EXPECT_EQ(TN_Rclass(r.tn), r.rclass) << r.what;
    // Pair_Combine_Class is found again only after a reset.
    Rclass_Reset();
    Find_Standard_Classes();
    EXPECT_EQ(Pair_Combine_Class, 2);
}

TEST_F(rclass, CacheGrowthAndOverflow) {
    int32_t saved = Current_TN;
    struct Row {
        int32_t current_tn;
        int32_t capacity_before;
        int32_t capacity_after;  // -1: the run stops
    };
    const Row rows[] = {
        {1000, 0, 1200}, {4, 0, 4}, {1000, 1200, 1200}, {1000, 1201, -1}, {INT32_MAX - 10, 0, -1},
    };
    mdtest::ShowInternalText show;
    for (const Row &r : rows) {
        Make_TN_Rclass_Table(r.capacity_before);
        Current_TN = r.current_tn;
        auto stop = mdtest::run_stopping([] { grow_tn_rclass_table(); });
        Current_TN = saved;
        if (r.capacity_after < 0) {
            EXPECT_NE(stop.status, -1) << r.current_tn;
            EXPECT_NE(stop.err.find("Program too big: ran out of temporary names"), std::string::npos) << stop.err;
        } else {
            EXPECT_EQ(stop.status, -1);
            EXPECT_EQ(TN_Rclass_Capacity, r.capacity_after) << r.current_tn;
        }
    }
    // New entries are 0 (not computed yet); the cached class is computed once and kept.
    Make_TN_Rclass_Table(4);
    TN *t = bound("c6");
    Current_TN = t->TN_number + 10;
    EXPECT_EQ(TN_Rclass_Cached(t), 8);
    Current_TN = saved;
    ASSERT_GT(TN_Rclass_Capacity, t->TN_number);
    EXPECT_EQ(TN_Rclass_Table[t->TN_number], 8);
    t->TN_reg = 1;  // the cache answers, not the binding
    EXPECT_EQ(TN_Rclass_Cached(t), 8);
    for (int32_t i = 0; i < TN_Rclass_Capacity; i++)
        if (i != t->TN_number) {
            EXPECT_EQ(TN_Rclass_Table[i], 0) << i;
        }
}

TEST_F(rclass, EachUnitGetsAFreshCache) {
    int32_t saved = Current_TN;
    TN *t = bound("c6");
    Current_TN = 40;
    GRA();
    EXPECT_EQ(TN_Rclass_Capacity, 80);
    EXPECT_EQ(TN_Rclass_Cached(t), 8);
    // The next unit: its TN of the same number is another TN.
    GRA();
    Current_TN = saved;
    EXPECT_EQ(TN_Rclass_Capacity, 80);
    for (int32_t i = 0; i < TN_Rclass_Capacity; i++) EXPECT_EQ(TN_Rclass_Table[i], 0) << i;
}

TEST_F(rclass, RegisterUsedBytes) {
    Init_Reg_Usage();
    for (int32_t row : {0, 3, 89}) {
        Mark_Reg_Used(row);
        for (int32_t i = 0; i < REG_USED_COUNT; i++) EXPECT_EQ(Reg_Used[i], i == row ? 1 : 0) << row << " " << i;
        Init_Reg_Usage();
    }
    // Rows outside the table are ignored.
    Mark_Reg_Used(-1);
    Mark_Reg_Used(REG_USED_COUNT);
    for (int32_t i = 0; i < REG_USED_COUNT; i++) EXPECT_EQ(Reg_Used[i], 0);
}

namespace {

struct SPILL_HOME {
    std::string name;
    uint32_t flags;
    int32_t offset;
    ST *base;
};
std::vector<SPILL_HOME> Spill_Homes;
// Read while the unit's tables are alive.
void make_two_spill_homes() {
    for (int32_t betype : {BETYPE_I4, BETYPE_R8}) {
        ND *n = New_Spill_Temp_Node(betype);
        ST *s = static_cast<ST *>(n->ND_val);
        EXPECT_EQ(n->ND_op, TK_ID);
        Spill_Homes.push_back({s->ST_name ? s->ST_name : "", s->ST_flags, s->ST_ofst, s->ST_base});
    }
}

}  // namespace

// Spill homes need a read unit (types and frame segments): made at global allocation of a run.
TEST(rclass_spill, NewSpillHomesHaveFrameSlots) {
    vxtest::TempDir d;
    vxtest::write_file(d.file("t.ir"), "sym f class=func sclass=defined type=I4\n"
                                       "unit f\n  lit z value=0\n  tn r size=4\n  block B1 entry=f lines=1..1 return=r\n"
                                       "    ins r = OP_COPY z line=1\n");
    vxtest::RunResult m = vxtest::run(
        {vxtest::build_dir() + "/tests/support/irwrite/mkir", d.file("t.ir"), "-o", d.file("t.B")});
    ASSERT_EQ(m.status, 0) << m.err;
    InProcess ip;
    Spill_Homes.clear();
    GRA_Observer = make_two_spill_homes;
    Argv argv({"vxcgen", d.file("t.B"), "-s", d.file("t.s")});
    int status;
    {
        CaptureFd out(1);
        status = exit_status_of([&] { Vxcgen_Main(argv.argc(), argv.argv()); });
    }
    GRA_Observer = nullptr;
    EXPECT_EQ(status, 0);
    ASSERT_EQ(Spill_Homes.size(), 2u);
    EXPECT_NE(Spill_Homes[0].name, Spill_Homes[1].name);
    for (const SPILL_HOME &h : Spill_Homes) {
        EXPECT_EQ(h.flags & 1u, 1u) << h.name;            // the spill-home mark
        EXPECT_EQ(int32_t(h.flags >> 28), 5) << h.name;   // a frame slot
        EXPECT_NE(h.offset, ST_OFST_UNASSIGNED) << h.name;
    }
    EXPECT_EQ(Spill_Homes[0].base, Spill_Homes[1].base);
    EXPECT_NE(Spill_Homes[0].offset, Spill_Homes[1].offset);
}

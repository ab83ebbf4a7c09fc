// The simple binder on small units: dead definitions, vanishing copies, values across calls,
// eviction of the value referenced farthest up (with the tie to the first register row), the
// parameter-register rules, the result register of a RETURN block, empty blocks and the two stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "codegen/cgins.h"
#include "core/md/registers.h"
#include "core/unit/tn.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/rclass.h"
#include "regalloc/simple/simple_alloc.h"
#include "tests/regalloc/simple_fixture.h"

namespace {

// Index of the first instruction of the block defining n that is not spill code, or -1.
int32_t def_of(const SimpleBlock &b, int32_t n) {
    for (size_t i = 0; i < b.cg.size(); i++)
        if (b.cg[i].result == n && !(b.cg[i].flags & CGF_SPILL)) return int32_t(i);
    return -1;
}

int32_t use_of(const SimpleBlock &b, int32_t n, int32_t from = 0) {
    for (size_t i = size_t(from); i < b.cg.size(); i++)
        for (int32_t o : b.cg[i].opnds)
            if (o == n && !(b.cg[i].flags & CGF_SPILL)) return int32_t(i);
    return -1;
}

bool is_spill_of(const SimpleCg &c, int32_t n) {
    return (c.flags & CGF_SPILL) && c.result != n && !c.opnds.empty() && c.opnds[0] == n;
}
bool is_reload_of(const SimpleCg &c, int32_t n) { return (c.flags & CGF_SPILL) && c.result == n; }

int32_t spills(const SimpleBlock &b, int32_t n) {
    int32_t k = 0;
    for (const SimpleCg &c : b.cg) k += is_spill_of(c, n);
    return k;
}

bool preserved(int32_t reg) { return reg > 0 && reg < CRDT_ROW_COUNT && (CRDT_Rows[reg].CRDT_flags & CRF_PRESERVED); }

// The number of general registers the binder may hand out, read at allocation time.
int32_t General_Count = 0, Preserved_Count = 0;
void count_general() {
    General_Count = Preserved_Count = 0;
    REGSET *set = RClass_Rows[Int4_Class].RC_set;
    for (int32_t r = 1; r < CRDT_ROW_COUNT; r++)
        if (BV_Bit(set, r) && BV_Bit(&Allocatable_Regs, r)) {
            General_Count++;
            Preserved_Count += preserved(r);
        }
}

std::string lits(int32_t n) {
    std::string s;
    for (int32_t i = 0; i <= n; i++) s += "  lit k" + std::to_string(i) + " value=" + std::to_string(4 * i) + "\n";
    return s;
}

void general_counts() {
    if (General_Count) return;
    std::string fx = std::string(Simple_Head) + "  lit five value=5\n  tn x\n  block B1 entry=f lines=1..1 return=x\n"
                                         "    ins x = OP_COPY five line=1\n";
    Run_Simple(fx, {}, [] {
        Find_Standard_Classes();
        count_general();
    });
}

TEST(SimpleBind, DeadDefinitionsGoExceptDummyLoadAndReturnValue) {
    std::string fx = std::string(Simple_Head) + R"(  lit five value=5
  lit k8 value=8
  tn d
  tn ld flags=8
  tn st flags=20
  tn x
  block B1 entry=f lines=1..1 return=p1.r1
    ins d = OP_COPY five line=1
    ins ld = OP_LOAD sp k8 line=1
    ins x = OP_COPY k8 line=1
    ins st = OP_STORE x sp k8 line=1
    ins p1.r1 = OP_COPY five unique line=1
)";
    SimpleRun run = Run_Simple(fx);
    ASSERT_TRUE(run.reached) << run.err << run.out;
    const SimpleBlock &b = run.blocks[0];
    int32_t d = run.tn(0), ld = run.tn(1);
    EXPECT_EQ(def_of(b, d), -1) << "the unused copy is deleted";
    ASSERT_NE(def_of(b, ld), -1) << "a LOAD result stays";
    EXPECT_GT(b.cg[def_of(b, ld)].res_reg, 0);
    EXPECT_NE(use_of(b, run.tn(3)), -1) << "the store (a DUMMY result) stays";
    // The returned value is the result register's TN itself: bound live on exit in r3 and set there.
    int32_t r3 = SimpleRun::reg("r3");
    bool found = false;
    for (const SimpleCg &c : b.cg)
        if (c.result > 0 && c.result < run.first_regular && c.res_reg == r3) found = true;
    EXPECT_TRUE(found) << "the result register is written";
    int32_t out = 0;
    for (const SimpleGrb &g : b.grb) out += g.out && g.reg == r3;
    EXPECT_EQ(out, 1);
    for (size_t i = 0; i < b.cg.size(); i++) EXPECT_EQ(b.cg[i].cycle, i);
}

TEST(SimpleBind, CopyWhoseSourceRegisterIsReusedVanishes) {
    std::string fx = std::string(Simple_Head) + R"(  lit five value=5
  lit six value=6
  tn t
  tn u
  block B1 entry=f lines=1..1 return=u
    ins t = OP_COPY five line=1
    ins u = OP_COPY t line=1
)";
    SimpleRun run = Run_Simple(fx);
    ASSERT_TRUE(run.reached) << run.err << run.out;
    const SimpleBlock &b = run.blocks[0];
    int32_t t = run.tn(0), u = run.tn(1);
    // u = t and r3 = u both go: t is made in r3 directly.
    EXPECT_EQ(def_of(b, u), -1);
    ASSERT_NE(def_of(b, t), -1);
    EXPECT_EQ(b.cg[def_of(b, t)].res_reg, SimpleRun::reg("r3"));
    for (const SimpleCg &c : b.cg) EXPECT_FALSE(c.name == "ori" && c.res_reg == c.regs[0]) << "self copy left";
}

TEST(SimpleBind, ValueAcrossACallTakesACallPreservedRegister) {
    std::string fx = std::string(Simple_Head) + R"(  lit five value=5
  lit six value=6
  tn x
  tn y
  tn r
  block B1 entry=f lines=1..1 return=y
    ins x = OP_COPY five line=1
    call r = g(six) line=1
    ins y = OP_IADD x r line=1
)";
    SimpleRun run = Run_Simple(fx);
    ASSERT_TRUE(run.reached) << run.err << run.out;
    const SimpleBlock &b = run.blocks[0];
    int32_t x = run.tn(0);
    ASSERT_NE(def_of(b, x), -1);
    EXPECT_TRUE(preserved(b.cg[def_of(b, x)].res_reg));
    EXPECT_EQ(spills(b, x), 0);
}

// A loop adds a call's value to a sum kept in its home: with copy removal the add reads the
// call's result register directly. Walking up, the register the add's result releases (r3)
// must not go to the sum first: the fixed-register operand would then evict it, and the add
// would read r3 twice.
TEST(SimpleBind, FixedRegisterOperandsAreBoundFirst) {
    std::string fx = std::string(Simple_Head) + R"(  formal n type=I4 parm=1
  lit k0 value=0
  lit k1 value=1
  tn s
  tn i
  tn v
  block B1 entry=f lines=1..1 goto=HEAD
    ins s = OP_COPY k0 line=1
    ins i = OP_COPY k0 line=1
  block HEAD lines=2..2 logif=BODY..EXIT cond=4 a=i b=n
  block BODY lines=3..3 goto=HEAD flags=0x20
    call v = g(i) line=3
    ins s = OP_IADD s v line=3
    ins i = OP_IADD i k1 line=3
  block EXIT lines=4..4 return=s
)";
    SimpleRun run = Run_Simple(fx, {"-Xreg=1", "-tt17,0x40"});
    ASSERT_TRUE(run.reached) << run.err << run.out;
    ASSERT_EQ(run.blocks.size(), 4u);
    const SimpleBlock &b = run.blocks[2];
    int32_t r3 = SimpleRun::reg("r3");
    const SimpleCg *add = nullptr;
    for (const SimpleCg &c : b.cg)
        if (c.name == "MOP_a") add = &c;
    ASSERT_NE(add, nullptr);
    ASSERT_GE(add->regs.size(), 2u);
    EXPECT_EQ(add->regs[1], r3) << "the call's value is read where it arrives";
    EXPECT_NE(add->regs[0], r3) << "the sum is in another register";
    EXPECT_EQ(spills(b, add->opnds[0]), 0) << "and is not evicted on the way";
}

TEST(SimpleBind, ValuesAcrossACallBeyondThePreservedRegistersAreStoredAndReloaded) {
    general_counts();
    ASSERT_GT(Preserved_Count, 0);
    int32_t n = Preserved_Count + 2;
    std::string fx = std::string(Simple_Head) + lits(n);
    for (int32_t i = 0; i < n; i++) {
        fx += "  tn v" + std::to_string(i) + "\n";
    }
    fx += "  tn r\n  tn s flags=20\n  block B1 entry=f lines=1..1 return=r\n";
    for (int32_t i = 0; i < n; i++) fx += "    ins v" + std::to_string(i) + " = OP_COPY k" + std::to_string(i + 1) + " line=1\n";
    fx += "    call r = g(k0) line=1\n";
    for (int32_t i = 0; i < n; i++)
        fx += "    ins s = OP_STORE v" + std::to_string(i) + " sp k" + std::to_string(i) + " unique line=1\n";
    SimpleRun run = Run_Simple(fx);
    ASSERT_TRUE(run.reached) << run.err << run.out;
    const SimpleBlock &b = run.blocks[0];
    int32_t call = -1;
    for (size_t i = 0; i < b.cg.size(); i++)
        if (b.cg[i].flags & CGF_CALL) call = int32_t(i);
    ASSERT_GE(call, 0);
    int32_t stored = 0;
    for (int32_t i = 0; i < n; i++) {
        int32_t v = run.tn(i), d = def_of(b, v);
        ASSERT_GE(d, 0);
        if (preserved(b.cg[d].res_reg)) {
            EXPECT_EQ(spills(b, v), 0) << "v" << i;
            continue;
        }
        stored++;
        // Stored right after its definition, reloaded after the call before its use.
        ASSERT_LT(size_t(d + 1), b.cg.size());
        EXPECT_TRUE(is_spill_of(b.cg[d + 1], v)) << "v" << i;
        int32_t use = use_of(b, v, call);
        ASSERT_GT(use, call);
        bool reloaded = false;
        for (int32_t k = call + 1; k < use; k++) reloaded = reloaded || is_reload_of(b.cg[k], v);
        EXPECT_TRUE(reloaded) << "v" << i;
    }
    EXPECT_GE(stored, 2);
}

// n values made in order and stored in the given order; 'touch' stores v2 at the address v3 right
// after both are made, so that they share their last reference above the stores.
std::string pressure_fixture(int32_t n, const std::vector<int32_t> &store_order, bool touch) {
    std::string fx = std::string(Simple_Head) + lits(n + 1) + "  lit zero value=0\n";
    for (int32_t i = 1; i <= n; i++) fx += "  tn v" + std::to_string(i) + "\n";
    fx += "  tn s flags=20\n  block B1 entry=f lines=1..1 goto=B2\n";
    auto def = [&](int32_t i) { fx += "    ins v" + std::to_string(i) + " = OP_COPY k" + std::to_string(i) + " line=1\n"; };
    if (touch) {
        def(2);
        def(3);
        fx += "    ins s = OP_STORE v2 v3 zero line=1\n";
        for (int32_t i = 1; i <= n; i++)
            if (i != 2 && i != 3) def(i);
    } else {
        for (int32_t i = 1; i <= n; i++) def(i);
    }
    for (int32_t i : store_order)
        fx += "    ins s = OP_STORE v" + std::to_string(i) + " sp k" + std::to_string(i) + " unique line=1\n";
    fx += "  block B2 lines=2..2 return=zero\n";
    return fx;
}

// 1 .. n in increasing order, with first put first and last put last.
std::vector<int32_t> store_order(int32_t n, const std::vector<int32_t> &first, const std::vector<int32_t> &last) {
    std::vector<int32_t> order = first;
    for (int32_t i = 1; i <= n; i++)
        if (std::find(first.begin(), first.end(), i) == first.end() && std::find(last.begin(), last.end(), i) == last.end())
            order.push_back(i);
    order.insert(order.end(), last.begin(), last.end());
    return order;
}

// One value more than the general registers the binder may hand out.
int32_t pressure_count() {
    general_counts();
    return General_Count + 1;
}

std::vector<int32_t> spilled_values(const SimpleRun &run, int32_t n) {
    std::vector<int32_t> out;
    for (int32_t i = 1; i <= n; i++)
        if (spills(run.blocks[0], run.tn(i - 1))) out.push_back(i);
    return out;
}

TEST(SimpleBind, EvictionTakesTheValueReferencedFarthestUp) {
    int32_t n = pressure_count();
    // Stores v1 .. vn: walking up, v2 .. vn fill every register; at v1's store the owner whose
    // last reference lies farthest up is v2 (made second): v2 alone is spilled and reloaded.
    SimpleRun run = Run_Simple(pressure_fixture(n, store_order(n, {}, {}), false));
    ASSERT_TRUE(run.reached) << run.err << run.out;
    EXPECT_EQ(spilled_values(run, n), std::vector<int32_t>({2}));
    const SimpleBlock &b = run.blocks[0];
    int32_t v2 = run.tn(1), v1 = run.tn(0);
    int32_t d2 = def_of(b, v2);
    EXPECT_TRUE(is_spill_of(b.cg[d2 + 1], v2));
    int32_t use = use_of(b, v2);
    ASSERT_GT(use, 0);
    ASSERT_TRUE(is_reload_of(b.cg[use - 1], v2));
    // v1 took v2's register at its store; the reload puts v2 back into it below.
    EXPECT_EQ(b.cg[use - 1].res_reg, b.cg[use_of(b, v1)].regs[0]);
}

TEST(SimpleBind, EvictionTieGoesToTheFirstRegisterRow) {
    int32_t n = pressure_count();
    // v2 and v3 were last referenced by one instruction. Stores, top down: v1, v4 .. vn, v2, v3:
    // walking up, v3 gets the first register and v2 the second; the tie at v1's store evicts v3.
    SimpleRun run = Run_Simple(pressure_fixture(n, store_order(n, {1}, {2, 3}), true));
    ASSERT_TRUE(run.reached) << run.err << run.out;
    EXPECT_EQ(spilled_values(run, n), std::vector<int32_t>({3}));
}

TEST(SimpleBind, ParameterRegisterTakenBackFromItsOwner) {
    // x is bound in r3 for its use at the bottom; the read of the r3 result TN above evicts it.
    std::string fx = std::string(Simple_Head) + R"(  lit five value=5
  lit k8 value=8
  lit k12 value=12
  tn x
  tn z
  tn s flags=20
  block B1 entry=f lines=1..1 goto=B2
    ins x = OP_COPY five line=1
    ins z = OP_IADD p1.r1 five line=1
    ins s = OP_STORE z sp k8 line=1
    ins s = OP_STORE x sp k12 unique line=1
  block B2 lines=2..2 return=five
)";
    // Outside strict mode, and in strict mode as language 7 gets it at the default controls.
    for (const char *mode : {"default", "language 7"}) {
        bool strict = std::string(mode) != "default";
        SimpleRun run = Run_Simple(strict ? "language 7\nlang 7\n" + fx : fx);
        ASSERT_TRUE(run.reached) << mode << run.err << run.out;
        const SimpleBlock &b = run.blocks[0];
        int32_t x = run.tn(0), r3 = SimpleRun::reg("r3");
        int32_t use = use_of(b, x);
        ASSERT_GT(use, 0);
        ASSERT_EQ(b.cg[use].regs[0], r3) << mode;
        EXPECT_TRUE(is_reload_of(b.cg[use - 1], x)) << mode;
        EXPECT_EQ(b.cg[use - 1].res_reg, r3) << mode;
        EXPECT_EQ(spills(b, x), 1) << mode;
    }
}

TEST(SimpleBind, StrictModeNeverEvictsFromAParameterRegister) {
    int32_t n = pressure_count();
    // Stores v1, v3 .. vn, v2: walking up, v2 takes the first register (r3) and is the value
    // referenced farthest up at v1's store. The block also reads the r3 result TN at its top.
    std::string fx = pressure_fixture(n, store_order(n, {1}, {2}), false);
    fx.replace(fx.find("    ins v1 ="), 0, "    ins s = OP_STORE p1.r1 sp k0 unique line=1\n");
    int32_t r3 = SimpleRun::reg("r3");
    struct Mode {
        const char *flag;
        int32_t spilled;
        bool r3_reload;
    };
    // Outside strict mode r3 is the victim; strict mode (the debug mode's) leaves the block's
    // parameter register alone and takes the next value referenced farthest up.
    for (Mode m : {Mode{"-Xreg=0", 2, true}, Mode{"-Xg=1", 3, false}}) {
        std::vector<std::string> words = {m.flag};
        if (m.flag == std::string("-Xg=1")) words.insert(words.begin(), "-Xreg=1");
        SimpleRun run = Run_Simple(fx, words);
        ASSERT_TRUE(run.reached) << m.flag << run.err << run.out;
        EXPECT_EQ(spilled_values(run, n), std::vector<int32_t>({m.spilled})) << m.flag;
        bool r3_reload = false;
        for (const SimpleCg &c : run.blocks[0].cg) r3_reload = r3_reload || ((c.flags & CGF_SPILL) && c.res_reg == r3);
        EXPECT_EQ(r3_reload, m.r3_reload) << m.flag;
    }
}

TEST(SimpleBind, EmptyBlockAndReturnBlock) {
    std::string fx = std::string(Simple_Head) + R"(  lit five value=5
  block B1 entry=f lines=1..1 goto=B2
  block B2 lines=2..2 return=five
)";
    SimpleRun run = Run_Simple(fx);
    ASSERT_TRUE(run.reached) << run.err << run.out;
    for (const SimpleBlock &b : run.blocks)
        for (size_t i = 0; i < b.cg.size(); i++) {
            EXPECT_EQ(b.cg[i].cycle, i);
            if (!b.cg[i].dummy && b.cg[i].result > 0) {
                EXPECT_GT(b.cg[i].res_reg, 0) << "BB:" << b.num << " " << i;
            }
        }
}

// The two halves of a pair written one after the other: the first writes one register of the
// pair before the second reads its operands, so a one-register operand of the second half (the
// base of a doubleword load) must not sit in that register.
TEST(SimpleBind, SecondHalfOfAPairReadsNoRegisterTheFirstHalfWrote) {
    struct Row {
        const char *what, *unit;
    };
    const Row rows[] = {
        {"a doubleword load into the result pair", R"(unit f
  tn sp dedicated=Sp_TN
  tn ra dedicated=Rp_TN
  formal a type=I4 parm=1
  lit k8 value=8
  tn p
  tn l size=8
  block B1 entry=f lines=1..1 return=l
    ins p = OP_IADD a k8 line=1
    ins l = OP_LOADDOUBLE p k8 line=1
)"},
        {"the reload of a doubleword home beyond 32 KiB", R"(unit f stack=40000
  tn sp dedicated=Sp_TN
  tn ra dedicated=Rp_TN
  formal a type=I8 parm=2.1
  formal b type=I8 parm=2.2
  tn s size=8
  tn r size=8
  block B1 entry=f lines=1..1 goto=B2
    ins s = OP_IADD a b line=1
  block B2 lines=2..2 return=r
    ins r = OP_IADD s a line=2
)"},
    };
    for (const Row &row : rows) {
        SimpleRun run = Run_Simple("file \"t.c\"\nsym f class=func sclass=defined type=I8\n" + std::string(row.unit));
        ASSERT_TRUE(run.reached) << row.what << run.err << run.out;
        int32_t pairs = 0;
        for (const SimpleBlock &b : run.blocks)
            for (size_t i = 1; i < b.cg.size(); i++) {
                const SimpleCg &first = b.cg[i - 1], &second = b.cg[i];
                if (!(second.flags & CGF_PAIR_SECOND) || !(first.flags & CGF_PAIR_FIRST) || first.result != second.result ||
                    first.result <= 0 || first.dummy)
                    continue;
                pairs++;
                for (size_t k = 0; k < second.regs.size() && k < second.opnds.size(); k++) {
                    if (second.opnds[k] <= 0 || (second.flags & (CGF_High(int32_t(k)) | CGF_Low(int32_t(k))))) continue;
                    EXPECT_NE(second.regs[k], first.res_reg) << row.what << ", BB:" << b.num << " " << first.name << " then " << second.name;
                }
            }
        EXPECT_GT(pairs, 0) << row.what;
    }
}

// A block of four instructions: its markers, the copy and the add.
const char *const Two_Values = R"(  lit five value=5
  tn x
  tn y
  block B1 entry=f lines=1..1 return=y
    ins x = OP_COPY five line=1
    ins y = OP_IADD x five line=1
)";

TEST(SimpleBind, CycleCountOverflowStops) {
    std::string fx = std::string(Simple_Head) + Two_Values;
    Simple_Cycle_Limit = 3;
    SimpleRun run = Run_Simple(fx);
    Simple_Cycle_Limit = 2147483639;
    EXPECT_FALSE(run.reached);
    EXPECT_NE((run.out + run.err).find("Too many instructions in one block -- cycle count overflow"), std::string::npos)
        << run.out << run.err;
}

TEST(SimpleBind, NoRegisterIsAnInternalError) {
    std::string fx = std::string(Simple_Head) + Two_Values;
    static REGSET saved;
    if (!saved.words) REGSET_Init(&saved);
    // -ti4 shows an internal error's text.
    SimpleRun run = Run_Simple(fx, {"-ti4"}, [] {
        BV_Assign(&saved, &Allocatable_Regs);
        BV_Clear_All(&Allocatable_Regs);
    });
    BV_Assign(&Allocatable_Regs, &saved);
    EXPECT_FALSE(run.reached);
    EXPECT_NE((run.out + run.err).find("no register for TN"), std::string::npos) << "[" << run.out << "][" << run.err << "]" << run.status;
}

}  // namespace

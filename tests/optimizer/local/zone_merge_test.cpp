// Zone merging of single-block loops on pairs of zones: accesses through a pointer stepped by at
// least their width between them, elements of one array at subscripts that differ by a constant
// with the subscript stable in the block, zones without stores or with calls, the refusal of a
// lower later zone number and the five remembered stable TNs.
#include <gtest/gtest.h>

#include <vector>

#include "core/ir/symtab.h"
#include "core/ir/type_codes.h"
#include "core/md/opcode_codes.h"
#include "core/support/memory.h"
#include "core/unit/const_nodes.h"
#include "core/unit/expr_tree.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "optimizer/local/loc_opt.h"
#include "tests/optimizer/flow_graph.h"

namespace zone_merge_test {

// Builds a single basic block by hand, so each case controls the exact instructions, expression
// trees and zone numbers that Zone_Merge_BB sees. A test makes variables with home TNs, appends
// loads, stores and steps in program order, runs the merge and compares the zones left on the
// chain. Zone_Reset runs when a Block is made and again when it goes, because the zone code keeps
// state outside the block and some tests build several Blocks in a loop.
struct Block {
    fg::Graph g{1};
    BB *bb = g[1];
    TY scalar{}, pointer{}, array{};
    TN *lit0 = Gen_Literal_TN(0, 4, 0);
    Block() {
        scalar.TY_kind = KIND_SCALAR;
        scalar.TY_size = 4;
        pointer.TY_kind = KIND_POINTER;
        pointer.TY_size = 4;
        array.TY_kind = KIND_ARRAY;
        array.TY_size = 400;
        Zone_Reset();
    }
    ~Block() { Zone_Reset(); }
    // A register variable of the type with its home TN.
    ND *var(TY *type, TN *home) {
        ST *s = static_cast<ST *>(pu_alloc(sizeof(ST)));
        *s = ST{};
        s->ST_moreflags = CLASS_VAR;
        s->ST_flags = uint32_t(FORM_REG) << 8;
        s->ST_type = type;
        s->STV_copy_TN = home;
        return Make_Id_Node(s);
    }
    INSCH *add(int32_t opcode, TN *result, std::initializer_list<TN *> opnds, int32_t zone, ND *tree = nullptr) {
        INS *ins = fg::Ins(bb, opcode, result, opnds, 0);
        ins->INS_AST = tree;
        // The zone goes on the block's last INSCH, which relies on fg::Ins having just appended
        // the new instruction there.
        bb->BB_lastINSCH->INSCH_zone = zone;
        return bb->BB_lastINSCH;
    }
    INSCH *load(ND *tree, TN *addr, int32_t zone) {
        TN *t = Gen_TN(4, 0);
        t->TN_flags |= TN_LOAD;
        return add(OP_LOAD, t, {addr, lit0}, zone, tree);
    }
    // The operands are value, address and offset 0, while the tree is an assignment of the same
    // value TN to the target, so instruction and tree describe one store.
    INSCH *store(ND *target, TN *addr, int32_t zone) {
        TN *t = Gen_TN(4, 0);
        t->TN_flags |= TN_STORE | TN_DUMMY;
        TN *v = Gen_TN(4, 0);
        return add(OP_STORE, t, {v, addr, lit0}, zone, Make_Node2(TO_LET, target, Make_TN_Node(v)));
    }
    // Zones come out in chain order, so back() is the zone of the instruction added last.
    std::vector<int32_t> zones() {
        std::vector<int32_t> out;
        for (INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next) out.push_back(c->INSCH_zone);
        return out;
    }
};

TEST(ZoneMerge, PointerSteppedByTheWidthOrNot) {
    struct Row {
        const char *what;
        int32_t step;
        bool via_copy;
        bool merged;
    } rows[] = {
        {"stepped by the width", 4, false, true},
        {"stepped back by the width", -4, false, true},
        {"stepped by half the width", 2, false, false},
        {"stepped through a temporary copied back", 8, true, true},
        {"not stepped", 0, false, false},
    };
    for (const Row &r : rows) {
        Block b;
        TN *hp = Gen_TN(4, 0);
        ND *p = b.var(&b.pointer, hp);
        ND *deref = Make_Node1(TO_DEREF, p);
        b.store(deref, hp, 2);
        // The pointer changes in two instructions, x = hp + 8 and then hp = x, so the step shows
        // only by following the copy back to hp.
        if (r.step && r.via_copy) {
            TN *x = Gen_TN(4, 0);
            b.add(OP_IADD, x, {hp, Gen_Literal_TN(r.step, 4, 0)}, 2);
            b.add(OP_COPY, hp, {x}, 2);
        } else if (r.step > 0) {
            b.add(OP_IADD, hp, {hp, Gen_Literal_TN(r.step, 4, 0)}, 2);
        } else if (r.step < 0) {
            // A negative step becomes a subtraction of its positive size: -4 is emitted as hp - 4.
            b.add(OP_ISUB, hp, {hp, Gen_Literal_TN(-r.step, 4, 0)}, 2);
        }
        // Store and load share one tree, so only the step tells them apart. With 4-byte accesses,
        // a step of 4 gives bytes 0-3 and 4-7, which are disjoint, while a step of 2 gives 0-3 and
        // 2-5, which overlap.
        b.load(deref, hp, 3);
        Zone_Merge_BB(b.bb);
        EXPECT_EQ(b.zones().back(), r.merged ? 2 : 3) << r.what;
    }
}

TEST(ZoneMerge, ArrayElementsAtDifferentConstantsOfAStableSubscript) {
    for (bool stable : {true, false}) {
        Block b;
        TN *hi = Gen_TN(4, 0), *ha = Gen_TN(4, 0);
        ND *i = b.var(&b.scalar, hi);
        ND *a = b.var(&b.array, ha);
        ND *plus1 = Make_Node2(OP_IADD, i, Make_Int_Const_Node(1, BETYPE_I4));
        ND *elt1 = Make_Node2(TO_ARRAYELT, a, plus1);
        ND *elt0 = Make_Node2(TO_ARRAYELT, a, i);
        b.store(elt1, ha, 2);
        // Stepping i here makes both accesses hit one element: with i = 5 the store writes a[6], i
        // becomes 6 and the load reads a[6].
        if (!stable) b.add(OP_IADD, hi, {hi, Gen_Literal_TN(1, 4, 0)}, 2);
        b.load(elt0, ha, 3);
        Zone_Merge_BB(b.bb);
        EXPECT_EQ(b.zones().back(), stable ? 2 : 3) << (stable ? "i stable" : "i changed between the accesses");
    }
}

TEST(ZoneMerge, ZonesWithoutStoresMergeZonesWithCallsDoNot) {
    Block b;
    TN *h = Gen_TN(4, 0);
    ND *p = b.var(&b.pointer, h);
    b.load(Make_Node1(TO_DEREF, p), h, 2);
    b.load(Make_Node1(TO_DEREF, p), h, 3);
    b.add(OP_CALL, Gen_TN(4, 0), {b.lit0}, 4);
    b.load(Make_Node1(TO_DEREF, p), h, 5);
    Zone_Merge_BB(b.bb);
    // The two loads join in zone 2, but the call's zone 4 neither joins them nor takes in the load
    // of zone 5.
    EXPECT_EQ(b.zones(), (std::vector<int32_t>{2, 2, 4, 5}));
}

TEST(ZoneMerge, LowerLaterZoneNumberGivesUp) {
    Block b;
    TN *h = Gen_TN(4, 0);
    ND *p = b.var(&b.pointer, h);
    b.load(Make_Node1(TO_DEREF, p), h, 3);
    b.load(Make_Node1(TO_DEREF, p), h, 2);
    b.load(Make_Node1(TO_DEREF, p), h, 4);
    Zone_Merge_BB(b.bb);
    // Zone 4 keeps its number too, although it holds only a load: the drop from 3 to 2 leaves the
    // whole block unchanged.
    EXPECT_EQ(b.zones(), (std::vector<int32_t>{3, 2, 4}));
}

TEST(ZoneMerge, FiveStableTnsRememberedASixthRefused) {
    Block b;
    std::vector<TN *> tns;
    // TNs 0 to 4 fill the five places, 5 is the one too many, and 6 is the one defined in the
    // block.
    for (int32_t k = 0; k < 7; k++) tns.push_back(Gen_TN(4, 0));
    TN *h = Gen_TN(4, 0);
    ND *p = b.var(&b.pointer, h);
    b.load(Make_Node1(TO_DEREF, p), h, 2);
    b.add(OP_IADD, tns[6], {tns[6], b.lit0}, 2);  // defined between the accesses
    b.load(Make_Node1(TO_DEREF, p), h, 3);
    // Asked first, and its refusal uses up no place, since five more TNs are still accepted after
    // it.
    EXPECT_EQ(Zone_Base_Stable(b.bb, tns[6]), 0);
    for (int32_t k = 0; k < 5; k++) EXPECT_EQ(Zone_Base_Stable(b.bb, tns[size_t(k)]), 1) << k;
    EXPECT_EQ(Zone_Base_Stable(b.bb, tns[2]), 1) << "remembered";
    // Nothing in the block defines this TN either, so only the full memory can refuse it.
    EXPECT_EQ(Zone_Base_Stable(b.bb, tns[5]), 0) << "a sixth is refused";
}

// A subscript splits when it is the variable alone or the variable plus or minus a constant, so i
// - 3 yields -3. 3 - i is refused because the variable is negated, and a bare 3 because it has no
// variable.
TEST(ZoneMerge, SplitSubscriptForms) {
    Block b;
    ND *i = b.var(&b.scalar, Gen_TN(4, 0));
    ND *k3 = Make_Int_Const_Node(3, BETYPE_I4);
    struct Row {
        ND *tree;
        bool ok;
        int32_t constant;
    } rows[] = {
        {i, true, 0},
        {Make_Node2(OP_IADD, i, k3), true, 3},
        {Make_Node2(OP_IADD, k3, i), true, 3},
        {Make_Node2(OP_ISUB, i, k3), true, -3},
        {Make_Node2(OP_ISUB, k3, i), false, 0},
        {Make_Node2(OP_IMPY, i, k3), false, 0},
        {k3, false, 0},
    };
    for (const Row &r : rows) {
        const ND *var = nullptr;
        // No row expects 99, so an accepted split that failed to write the constant would show up.
        int32_t c = 99;
        EXPECT_EQ(Zone_Split_Subscript(r.tree, &var, &c), r.ok ? 1 : 0);
        if (!r.ok) continue;
        EXPECT_EQ(var->ND_val, i->ND_val);
        EXPECT_EQ(c, r.constant);
    }
}

}  // namespace zone_merge_test

// The chain scans of one block and the extension search of the narrow-store rewrite, over blocks
// built by hand: each case names the cell a scan must give, worked out from the block's layout.
#include <gtest/gtest.h>

#include "core/md/opcode_codes.h"
#include "core/unit/bb.h"
#include "core/unit/tn.h"
#include "regalloc/detect/chain_scan.h"
#include "regalloc/detect/glb_rewrites.h"
#include "tests/core/ir_unit_fixture.h"

namespace {

using irtest::UnitScope;

INSCH *add(int32_t op, TN *result, TN *a, TN *b = nullptr) {
    INS *ins = b ? Make_INS(nullptr, op, result, 4, 1, 0, 2, a, b) : Make_INS(nullptr, op, result, 4, 1, 0, 1, a);
    return Append_INS(ins, 0);
}

TEST(ChainScan, UsesAndDefinitionsInOneBlock) {
    UnitScope unit;
    BB *bb = New_BB();
    TN *t = Gen_TN(4, 0), *u = Gen_TN(4, 0), *v = Gen_TN(4, 0), *w = Gen_TN(4, 0);
    // c0: u = t + v    c1: t = v    c2: w = t + u    c3: t = t + w    c4: v = u
    INSCH *c0 = add(OP_IADD, u, t, v);
    INSCH *c1 = add(OP_COPY, t, v);
    INSCH *c2 = add(OP_IADD, w, t, u);
    INSCH *c3 = add(OP_IADD, t, t, w);
    INSCH *c4 = add(OP_COPY, v, u);
    bb->BB_ending_type = BB_RETURN;
    BB_return_tn(bb) = w;

    struct UseCase {
        const char *what;
        INSCH *from;
        TN *tn;
        INSCH *use, *redef;
    };
    const UseCase forward[] = {
        {"t from the start: its first use", c0, t, c0, nullptr},
        {"t from c1: redefined there first", c1, t, nullptr, c1},
        {"t from c3: used by its own redefinition", c3, t, c3, nullptr},
        {"u from c1", c1, u, c2, nullptr},
        {"w from c4: no use, no definition", c4, w, nullptr, nullptr},
        {"v from c1", c1, v, c1, nullptr},
    };
    for (const UseCase &k : forward) {
        INSCH *redef = reinterpret_cast<INSCH *>(1);
        EXPECT_EQ(Find_Use_Before_Redef(k.tn, k.from, &redef), k.use) << k.what;
        EXPECT_EQ(redef, k.redef) << k.what;
        EXPECT_EQ(Find_Use_Before_Redef(k.tn, k.from, nullptr), k.use) << k.what;
    }
    EXPECT_EQ(find_use_from(nullptr, bb, v), c0);  // none: from the block's first cell
    EXPECT_EQ(find_use_from(nullptr, bb, u), nullptr);  // c0 defines u before c2 reads it
    EXPECT_EQ(find_use_from(c1, bb, u), c2);
    EXPECT_EQ(find_use_from(c3, bb, v), nullptr);  // c4 defines v without a use before it
    EXPECT_EQ(find_use_from(c2, bb, t), c2);

    EXPECT_EQ(Find_First_Def_In_BB(t, bb), c1);
    EXPECT_EQ(Find_First_Def_In_BB(v, bb), c4);
    EXPECT_EQ(Find_First_Def_In_BB(Gen_TN(4, 0), bb), nullptr);

    // From the start to the first definition: the last use met.
    int32_t defined = -1;
    EXPECT_EQ(Find_Use_Before_Def(bb, t, &defined), c0);
    EXPECT_EQ(defined, 1);
    EXPECT_EQ(Find_Use_Before_Def(bb, v, &defined), c1);  // c0 and c1 use v, c4 defines it
    EXPECT_EQ(defined, 1);
    TN *none = Gen_TN(4, 0);
    EXPECT_EQ(Find_Use_Before_Def(bb, none, &defined), nullptr);
    EXPECT_EQ(defined, 0);

    // Used from a cell onward, or by the ending.
    EXPECT_EQ(gra_tn_used_from(c3, w, bb), 1);
    EXPECT_EQ(gra_tn_used_from(c4, u, bb), 1);
    EXPECT_EQ(gra_tn_used_from(c4, t, bb), 0);
    EXPECT_EQ(gra_tn_used_from(nullptr, w, bb), 1);  // the RETURN reads w
    EXPECT_EQ(gra_tn_used_from(nullptr, t, bb), 0);
}

TEST(ChainScan, ExtensionBehindANarrowStore) {
    UnitScope unit;
    BB *bb = New_BB();
    TN *x = Gen_TN(4, 0), *v = Gen_TN(4, 0), *c = Gen_TN(4, 0), *h = Gen_TN(4, 0), *p = Gen_TN(4, 0);
    // e1: v = sext byte of x   e2: c = v   e3: h = sext half of x   e4: p = x + x
    INSCH *e1 = add(OP_SEXT14, v, x);
    INSCH *e2 = add(OP_COPY, c, v);
    INSCH *e3 = add(OP_SEXT24, h, x);
    add(OP_IADD, p, x, x);
    struct Case {
        const char *what;
        int32_t width;
        INSCH *start;
        TN *tn;
        INSCH *ext;
        int32_t found;
    };
    const Case cases[] = {
        {"byte store of a byte extension", 8, nullptr, v, e1, 1},
        {"halfword store of a byte extension: kept", 16, nullptr, v, nullptr, 1},
        {"through one copy", 8, nullptr, c, e1, 1},
        {"byte store of a halfword extension", 8, nullptr, h, e3, 1},
        {"halfword store of a halfword extension", 16, nullptr, h, e3, 1},
        {"a sum is no extension", 8, nullptr, p, nullptr, 1},
        {"stops at the block's start", 8, e1, v, nullptr, 0},
        {"before the copy: the copy is not seen", 8, e2, c, nullptr, 0},
    };
    for (const Case &k : cases) {
        Store_Width = k.width;
        int32_t found = 0;
        EXPECT_EQ(Find_Extension_Def(k.start, k.tn, bb, &found), k.ext) << k.what;
        EXPECT_EQ(found, k.found) << k.what;
    }
    Store_Width = 0;
}

}  // namespace

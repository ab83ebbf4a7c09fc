// The alias and call queries as a table over one small set of TNs: accesses that alias analysis
// has described (vdne) answer by their vectors, match TNs and regions; the same accesses not
// yet described answer "may alias".
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/support/bitvec.h"
#include "core/unit/tn.h"
#include "optimizer/alias/alias_queries.h"
#include "tests/core/ir_unit_fixture.h"

// Named, so that the helpers do not meet those of another test file in one unity batch.
namespace alias_queries_test {

// Builds one small unit of TNs, vectors and regions by hand and checks the alias and call queries
// against tables of expected answers. The constructor of the fixture fixes TN numbers by creation
// order, and the vectors refer to TNs and regions by those numbers, so the two must be changed
// together. The memory table runs twice, on a unit whose accesses carry XTN_VDNE and on one where
// that flag was cleared. The call table runs once, since its answers do not depend on that change.
constexpr uint32_t MASK_OF(int32_t n) { return 0x80000000u >> (uint32_t(n) & 31); }

// TNs and vectors of one unit. Loads L1..L3; stores and calls with XTNs as named.
struct AliasUnit {
    // Declared first, so it is set up before the constructor body makes any TN and torn down after
    // the destructor has released the vectors.
    irtest::UnitScope scope;
    // Owns each vector made by vec(); XTNs and regions only point at them.
    std::vector<BV *> vectors;
    TN *plain, *l1, *l2, *l_late, *lit;
    TN *s_vec, *s_none, *s_match, *s_ar1a, *s_ar1b, *s_ar2, *s_ar3, *s_noar, *s_ar_novec, *s_match_q;
    TN *l_vec;                       // a load with an XTN whose vector leaves out l1
    TN *call_none, *call_nomod, *call_short, *call_same;
    // AR_vector stays null here; the constructor fills it for regions 1 to 3, and region 4 keeps
    // null on purpose.
    static AR region(int32_t n) {
        AR r{};
        r.AR_num = n;
        return r;
    }
    // Accesses hold the addresses of these members, so an AliasUnit must not be copied or moved
    // once built.
    AR ar1 = region(1), ar2 = region(2), ar3 = region(3), ar_novec = region(4);

    BV *vec(int32_t nbits, std::initializer_list<int32_t> bits) {
        BV *v = BV_Create(nbits, 0);
        for (int32_t b : bits) BV_Set_Bit(v, b);
        vectors.push_back(v);
        return v;
    }
    TN *load() {
        TN *t = Gen_TN(4, 0);
        t->TN_flags |= TN_LOAD;
        return t;
    }
    // A null match, alias or ar leaves that source of an answer out, which lets each row isolate
    // one rule.
    TN *access(TN *match, BV *alias, AR *ar, uint16_t flags = XTN_VDNE) {
        TN *t = Gen_TN(4, 0);
        XTN *x = Gen_XTN(t, match);
        x->XTN_alias = alias;
        x->XTN_ar = ar;
        x->XTN_flags = flags;
        return t;
    }
    // The MOD vector goes in XTN_alias, the field that holds an ordinary access's alias vector;
    // REF has its own field.
    TN *call(BV *mod, BV *ref) {
        TN *t = Gen_TN(4, 0);
        t->TN_flags |= TN_CALL;
        XTN *x = Gen_XTN(t, nullptr);
        x->XTN_alias = mod;
        x->XTN_ref = ref;
        x->XTN_flags = XTN_VDNE | XTN_CALL;
        return t;
    }

    AliasUnit() {
        // A TN generated ahead of these would shift the numbers that the bit lists below rely on.
        plain = Gen_TN(4, 0);           // number 2
        l1 = load();                    // 3
        l2 = load();                    // 4
        lit = Gen_Literal_TN(5, 4, 0);  // number 1
        // Vectors made for 40 TNs; l_late is numbered past them.
        BV *v = vec(40, {3, 1});
        s_vec = access(nullptr, v, nullptr);
        s_none = access(nullptr, nullptr, nullptr);
        s_match = access(l2, nullptr, nullptr);
        // Region vectors are indexed by AR_num, so 5 bits cover regions 0 to 4. Region 1 lists
        // region 2 but not itself, so the answer 1 for s_ar1a against s_ar1b must come from the
        // regions being equal.
        BV *arv = vec(5, {2});
        ar1.AR_vector = arv;
        ar2.AR_vector = vec(5, {1, 3});
        ar3.AR_vector = vec(5, {});
        s_ar1a = access(nullptr, nullptr, &ar1);
        s_ar1b = access(nullptr, nullptr, &ar1);
        s_ar2 = access(nullptr, nullptr, &ar2);
        s_ar3 = access(nullptr, nullptr, &ar3);
        s_noar = access(nullptr, nullptr, nullptr);
        s_ar_novec = access(nullptr, nullptr, &ar_novec);
        // Region 3 has an empty vector, so the nonzero answer against s_vec can come only from the
        // match: l1 is number 3, and bit 3 is set in s_vec's vector.
        s_match_q = access(l1, nullptr, &ar3);
        l_vec = load();
        {
            // Being a load with an XTN, l_vec can also stand as the access asked about another
            // load. Its vector holds only 4 (l2), so asking about l1 gives 0.
            XTN *x = Gen_XTN(l_vec, nullptr);
            x->XTN_alias = vec(40, {4});
            x->XTN_flags = XTN_VDNE;
        }
        // Flagged as a call but given no XTN, so the call queries answer 0 and both vector getters
        // return null.
        call_none = Gen_TN(4, 0);
        call_none->TN_flags |= TN_CALL;
        call_nomod = call(nullptr, vec(40, {3}));
        call_short = call(vec(3, {1}), vec(40, {}));  // MOD vector of 3 bits: TN 3 is past it
        // Registered once though used as both MOD and REF, so the destructor destroys it once.
        BV *both = vec(40, {4});
        call_same = call(both, both);
        while (Current_TN < 45) Gen_TN(4, 0);
        l_late = load();
    }
    ~AliasUnit() {
        for (BV *v : vectors) BV_Destroy(v);
    }
    // Every XTN back to "not described yet".
    void undescribe() {
        // Only the flag is cleared; vectors, matches and regions stay, so an answer of 1 shows
        // that the flag is tested before them. The loop dereferences TN_xtn, so a TN without an
        // XTN must not be listed.
        for (TN *t : {s_vec, s_none, s_match, s_ar1a, s_ar1b, s_ar2, s_ar3, s_noar, s_ar_novec, s_match_q, l_vec})
            t->TN_xtn->XTN_flags &= uint16_t(~XTN_VDNE);
    }
};

struct QueryCase {
    const char *name;
    // Takes the unit as an argument because the same rows are asked of a different unit in each
    // round.
    std::function<uint32_t(AliasUnit &)> ask;
    uint32_t described;    // the answer once alias analysis described the accesses
    uint32_t undescribed;  // the answer before
};

TEST(AliasQueries, MemoryQueries) {
    const std::vector<QueryCase> cases = {
        {"load: access without XTN", [](AliasUnit &u) { return may_alias_load(u.plain, u.l1); }, 1, 1},
        {"load: second not a load", [](AliasUnit &u) { return may_alias_load(u.s_vec, u.plain); }, 1, 1},
        {"load: bit set gives the masked word", [](AliasUnit &u) { return may_alias_load(u.s_vec, u.l1); }, MASK_OF(3), 1},
        {"load: bit clear", [](AliasUnit &u) { return may_alias_load(u.s_vec, u.l2); }, 0, 1},
        {"load: numbered past the vector", [](AliasUnit &u) { return may_alias_load(u.s_vec, u.l_late); }, 1, 1},
        {"load: no vector, no match", [](AliasUnit &u) { return may_alias_load(u.s_none, u.l1); }, 0, 1},
        {"load: no vector, the match", [](AliasUnit &u) { return may_alias_load(u.s_match, u.l2); }, 1, 1},
        {"load: no vector, another load", [](AliasUnit &u) { return may_alias_load(u.s_match, u.l1); }, 0, 1},
        {"mem: first's match decides", [](AliasUnit &u) { return may_alias_mem(u.s_match, u.s_vec); }, 0, 1},
        {"mem: second's match decides", [](AliasUnit &u) { return may_alias_mem(u.s_vec, u.s_match_q); }, MASK_OF(3), 1},
        {"mem: same region, empty vectors", [](AliasUnit &u) { return may_alias_mem(u.s_ar1a, u.s_ar1b); }, 1, 1},
        {"mem: region bit set", [](AliasUnit &u) { return may_alias_mem(u.s_ar1a, u.s_ar2); }, MASK_OF(2), 1},
        {"mem: region bit set the other way", [](AliasUnit &u) { return may_alias_mem(u.s_ar2, u.s_ar1a); }, MASK_OF(1), 1},
        {"mem: empty region vector", [](AliasUnit &u) { return may_alias_mem(u.s_ar3, u.s_ar1a); }, 0, 1},
        {"mem: first region without vector", [](AliasUnit &u) { return may_alias_mem(u.s_ar_novec, u.s_ar1a); }, 0, 1},
        {"mem: only the second has a region", [](AliasUnit &u) { return may_alias_mem(u.s_noar, u.s_ar1a); }, 1, 1},
        {"mem: only the first has a region", [](AliasUnit &u) { return may_alias_mem(u.s_ar1a, u.s_noar); }, 1, 1},
        {"mem: access without XTN", [](AliasUnit &u) { return may_alias_mem(u.plain, u.s_ar1a); }, 1, 1},
        // Both loads: the first branch, asking the second about the first.
        {"pair: two loads", [](AliasUnit &u) { return may_alias(u.l1, u.l_vec); }, 0, 1},
        {"pair: load second", [](AliasUnit &u) { return may_alias(u.s_vec, u.l1); }, MASK_OF(3), 1},
        {"pair: no loads", [](AliasUnit &u) { return may_alias(u.s_ar1a, u.s_ar2); }, MASK_OF(2), 1},
    };
    for (int32_t described = 1; described >= 0; described--) {
        // A fresh unit for each round, as undescribe() has no inverse.
        AliasUnit u;
        if (!described) u.undescribe();
        for (const QueryCase &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (described ? " (described)" : " (not described)"));
            // Compares exact words, not just zero against nonzero: a hit on bit 3 must return
            // 0x80000000 >> 3 = 0x10000000, and a plain 1 would fail.
            EXPECT_EQ(c.ask(u), described ? c.described : c.undescribed);
        }
    }
}

// The call queries read only the XTN word and answer 1 or 0.
TEST(AliasQueries, CallQueries) {
    AliasUnit u;
    struct Row {
        const char *name;
        TN *call;
        TN *t;
        uint32_t mods, refs, uses;
    };
    // The 3-bit MOD vector of call_short holds bit 1 only: number 1 hits, number 2 is inside and
    // clear, and number 3 lies past the end and counts as modified.
    const std::vector<Row> rows = {
        {"no XTN", u.call_none, u.l1, 0, 0, 0},
        {"no MOD vector, REF bit set", u.call_nomod, u.l1, 0, 1, 1},
        {"no MOD vector, REF bit clear", u.call_nomod, u.l2, 0, 0, 0},
        {"short MOD vector: past it", u.call_short, u.l1, 1, 0, 1},
        {"short MOD vector: bit set", u.call_short, u.lit, 1, 0, 1},  // literals are number 1
        {"short MOD vector: bit clear", u.call_short, u.plain, 0, 0, 0},
        {"REF past its vector", u.call_short, u.l_late, 1, 1, 1},
        {"MOD and REF the same vector", u.call_same, u.l2, 1, 1, 1},
        {"MOD and REF the same vector, clear", u.call_same, u.l1, 0, 0, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(Call_Mods_TN(r.call, r.t), r.mods);
        EXPECT_EQ(Call_Refs_TN(r.call, r.t), r.refs);
        // In each row the expected value is 1 exactly when mods or refs is 1.
        EXPECT_EQ(Call_Uses_TN(r.call, r.t), r.uses);
    }
    EXPECT_EQ(TN_Alias_Vector(u.call_none), nullptr);
    EXPECT_EQ(TN_Ref_Vector(u.call_none), nullptr);
    EXPECT_EQ(TN_Alias_Vector(u.call_same), TN_Ref_Vector(u.call_same));
    EXPECT_EQ(TN_Alias_Vector(u.s_vec), u.s_vec->TN_xtn->XTN_alias);
    EXPECT_EQ(TN_Ref_Vector(u.call_nomod), u.call_nomod->TN_xtn->XTN_ref);
    // Null here too, although this call has an XTN: the getter alone does not tell a missing XTN
    // from a missing MOD vector.
    EXPECT_EQ(TN_Alias_Vector(u.call_nomod), nullptr);
}

}  // namespace alias_queries_test

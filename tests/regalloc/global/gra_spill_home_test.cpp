// The questions spill code asks about a value before it writes anything: which variable may hold
// a spilled value, when a value is a constant that can be reloaded from where it came from, when
// its definition can simply be repeated, and which memory a global's reloads and stores use.
#include "optimizer/stores/store_state.h"
#include "regalloc/shared/tn_insert.h"
#include "tests/regalloc/global/spill_fixture.h"

namespace spilltest {
namespace {

constexpr uint32_t ADDR_TAKEN = 1u << 7;  // ST_flags: its address is taken

// The table varies the flags of the TN, the type and flags of the variable, and PIC. The checks
// after it cover nodes that are no usable variable at all, and a TN held by store removal.
TEST(GraSpillHome, WhichVariablesMayHoldTheValue) {
    struct Row {
        const char *what;
        uint32_t tn_flags;
        int32_t betype;
        uint32_t st_flags, st_moreflags;
        int32_t pic;
        int32_t valid;
    };
    // The first row is the accepted base case, and the rejected rows depart from it in the
    // property they name. The storage class sits in ST_flags from bit 4 up, hence the shifts. The
    // two rows with the address taken differ only in PIC, which shows that neither condition is
    // decided by the flag alone.
    const Row rows[] = {
        {"a register copy of an int variable", TN_RADICAL, BETYPE_I4, 0, 0, 0, 1},
        {"a short variable", TN_RADICAL, BETYPE_I2, 0, 0, 0, 1},
        {"a double variable", TN_RADICAL, BETYPE_R8, 0, 0, 0, 1},
        {"not a register copy", 0, BETYPE_I4, 0, 0, 0, 0},
        {"volatile", TN_RADICAL | TN_VOLATILE, BETYPE_I4, 0, 0, 0, 0},
        {"a signed byte variable", TN_RADICAL, BETYPE_I1, 0, 0, 0, 0},
        {"an unsigned byte variable", TN_RADICAL, BETYPE_U1, 0, 0, 0, 0},
        {"a formal parameter", TN_RADICAL, BETYPE_I4, SC_FORMAL << 4, 0, 0, 0},
        {"a saved variable", TN_RADICAL, BETYPE_I4, SC_SAVED << 4, 0, 0, 0},
        {"a static variable", TN_RADICAL, BETYPE_I4, SC_STATIC << 4, 0, 0, 1},
        {"a variable flagged against homes", TN_RADICAL, BETYPE_I4, 0, 1u << 23, 0, 0},
        {"address taken, without PIC", TN_RADICAL, BETYPE_I4, ADDR_TAKEN, 0, 0, 1},
        {"address taken, under PIC: not a register variable", TN_RADICAL, BETYPE_I4, ADDR_TAKEN, 0, 1, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        SpillScope s;
        TN *t = Gen_TN(4, 0);
        t->TN_flags |= r.tn_flags;
        ND *v = s.u.home(r.betype, 8, nullptr, "v");
        // The leaf points to its symbol through ND_val, so flags set on the symbol here are seen
        // when v is passed in below.
        ST *sym = static_cast<ST *>(v->ND_val);
        sym->ST_flags |= r.st_flags;
        sym->ST_moreflags |= r.st_moreflags;
        // PIC_Flag is global, so every row assigns it, including those that want 0.
        PIC_Flag = r.pic;
        EXPECT_EQ(tn_home_is_valid(t, v), r.valid);
    }
    // This pair of t and v is acceptable by itself, as the last check confirms. Each 0 before that
    // comes from the one thing altered for it.
    SpillScope s;
    TN *t = Gen_TN(4, 0);
    t->TN_flags |= TN_RADICAL;
    ND *v = s.u.home(BETYPE_I4, 8, nullptr, "v");
    EXPECT_EQ(tn_home_is_valid(t, nullptr), 0);
    EXPECT_EQ(tn_home_is_valid(t, Make_Node2(TO_LET, v, v)), 0) << "not a leaf";
    // The node is copied by value, so clearing its symbol leaves v intact for the checks that
    // follow.
    ND nameless = *v;
    nameless.ND_val = nullptr;
    EXPECT_EQ(tn_home_is_valid(t, &nameless), 0) << "a leaf without symbol";
    // A copy that store removal kept as a reference argument never gets its variable as home.
    Ref_Store.items = 1;
    // The item list has to be filled when Ref_Store_Keep_Items runs. It is emptied again right
    // after, which also keeps Ref_Store from pointing at this local array once the test returns.
    // The answer is still 0 then, so what was kept does not depend on the list.
    TN *items[1] = {t};
    Ref_Store.item_tn = items;
    Ref_Store_Keep_Items();
    Ref_Store.item_tn = nullptr;
    Ref_Store.items = 0;
    EXPECT_EQ(tn_home_is_valid(t, v), 0);
    // Dropping the kept items makes the same pair valid again, and leaves nothing held for a later
    // test in this process.
    Ref_Store_Drop_Kept();
    EXPECT_EQ(tn_home_is_valid(t, v), 1);
}

// Both questions are put to every row, and no row answers yes to both. A recomputable value
// repeats an instruction without reading memory, while a constant quantity is loaded again from
// where it first came from.
TEST(GraSpillHome, ConstantsAndRecomputableValues) {
    enum Def { NONE, LDLIT, STACK_ADDR, ADD_REG, LOAD, LOAD_VIA_PIC_COPY, LOAD_VIA_PIC_TEMP, LOAD_OTHER_RESULT, LDLIT_OTHER_RESULT };
    struct Row {
        const char *what;
        Def def;
        uint32_t flags;
        int32_t pic;
        int32_t recomputable, constant;
    };
    // A load counts as a constant only with both flags; the row with TN_LOAD alone gets 0.
    const uint32_t IL = TN_INVARIANT | TN_LOAD;
    const Row rows[] = {
        {"no definition", NONE, IL, 0, 0, 0},
        {"a literal loaded", LDLIT, 0, 0, 1, 0},
        {"a literal loaded into a register copy", LDLIT, TN_RADICAL, 0, 0, 0},
        {"the stack base plus a literal", STACK_ADDR, 0, 0, 1, 0},
        {"a register operand", ADD_REG, 0, 0, 0, 0},
        {"an invariant load", LOAD, IL, 0, 0, 1},
        {"a load, not marked invariant", LOAD, TN_LOAD, 0, 0, 0},
        {"an invariant load into a register copy", LOAD, IL | TN_RADICAL, 0, 0, 0},
        {"an invariant load into a bound register", LOAD, IL | TN_PARM, 0, 0, 0},
        {"a load defining another TN", LOAD_OTHER_RESULT, IL, 0, 0, 0},
        {"a literal loaded into another TN", LDLIT_OTHER_RESULT, 0, 0, 0, 0},
        {"under PIC, through a register copy of the PIC base", LOAD_VIA_PIC_COPY, IL, 1, 0, 0},
        {"without PIC, the same load", LOAD_VIA_PIC_COPY, IL, 0, 0, 1},
        {"under PIC, through a temporary: only copies are followed", LOAD_VIA_PIC_TEMP, IL, 1, 0, 1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        SpillScope s;
        s.blocks(1);
        BB *b = s.bb[1];
        TN *t = Gen_TN(4, 0), *x = Gen_TN(4, 0), *pic = Gen_TN(4, 0);
        PIC_Base_TN = pic;
        PIC_Flag = r.pic;
        // Builds an address in two steps: p is the PIC base plus 8, and t is loaded from p plus 4.
        // The flags given to p decide whether the check looks through p to the PIC base. With
        // TN_RADICAL and PIC on it does and refuses the load; with no flags it stops at p and
        // accepts it.
        auto load_via = [&](uint32_t copy_flags) {
            TN *p = Gen_TN(4, 0);
            p->TN_flags |= copy_flags;
            fg::Ins(b, OP_UADD, p, {pic, fg::Lit(8)});
            fg::Ins(b, OP_LOAD, t, {p, fg::Lit(4)});
        };
        switch (r.def) {
        case NONE: break;
        case LDLIT: fg::Ildlit(b, t, 9); break;
        case STACK_ADDR: fg::Ins(b, OP_UADD, t, {Sp_TN, fg::Lit(16)}); break;
        case ADD_REG: fg::Ins(b, OP_UADD, t, {x, fg::Lit(16)}); break;
        case LOAD: fg::Ins(b, OP_LOAD, t, {Sp_TN, fg::Lit(12)}); break;
        case LOAD_VIA_PIC_COPY: load_via(TN_RADICAL); break;
        case LOAD_VIA_PIC_TEMP: load_via(0); break;
        // TN_def is set by hand to an instruction whose result is x. It shows that the check
        // compares the result with t and does not trust TN_def alone.
        case LOAD_OTHER_RESULT: t->TN_def = fg::Ins(b, OP_LOAD, x, {Sp_TN, fg::Lit(12)}); break;
        case LDLIT_OTHER_RESULT: t->TN_def = fg::Ins(b, OP_ILDLIT, x, {fg::Lit(9)}); break;
        }
        t->TN_flags |= r.flags;
        EXPECT_EQ(def_is_recomputable(t), r.recomputable);
        EXPECT_EQ(tn_is_const_quantity(t), r.constant);
        // The TN belongs to this row, so the global must not keep pointing at it when the next row
        // starts.
        PIC_Base_TN = nullptr;
    }
}

// Reloads and stores of one global in different blocks must agree on the memory they use, so
// asking twice has to give the same node.
TEST(GraSpillHome, AGlobalKeepsOneHome) {
    SpillScope s;
    s.blocks(2);
    TN *t = Gen_TN(4, 0), *u = Gen_TN(8, 1), *local = Gen_TN(4, 0);
    fg::Ildlit(s.bb[1], t, 1);
    // Defining u here and reading it in block 2 is what makes it global. The TN named local
    // appears in no block, so detect() does not count it among the globals.
    fg::Ins(s.bb[1], OP_COPY, u, {fg::Lit(0, 8, 1)});
    fg::Add(s.bb[2], Gen_TN(4, 0), t, t);
    fg::Ins(s.bb[2], OP_COPY, Gen_TN(8, 1), {u});
    s.detect();
    ND *v = s.u.home(BETYPE_I4, 8, nullptr, "v");
    s.set_home(t, v);
    EXPECT_EQ(gra_spill_home(t), v) << "the home set up for it";
    // Without one, a spill temporary of the TN's type, made once.
    ND *h = gra_spill_home(u);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(gra_spill_home(u), h);
    // The temporary's type follows from the TN: size 8 with second argument 1 gives BETYPE_R8,
    // while size 4 with 0 gives BETYPE_I4 for local below.
    EXPECT_EQ(static_cast<ST *>(h->ND_val)->ST_type, Be_Type_Tbl[BETYPE_R8]);
    // A TN that is not global gets a new temporary each time.
    ND *l = gra_spill_home(local);
    // Two calls give two different nodes, so a caller spilling a TN that is not global has to keep
    // the node and use it for both the store and the reload.
    EXPECT_NE(gra_spill_home(local), l);
    EXPECT_EQ(static_cast<ST *>(l->ND_val)->ST_type, Be_Type_Tbl[BETYPE_I4]);
}

}  // namespace
}  // namespace spilltest

// The allocation verifier against hand-made bound blocks: one sound block that it must pass,
// and a table of copies of it that each break one rule and must be caught with that rule's
// message, so that a verifier that passes everything cannot pass this test.
#include "tests/regalloc/alloc_verify.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "codegen/cgins.h"
#include "core/unit/bb.h"
#include "core/md/opcodes.h"
#include "core/unit/tn.h"
#include "core/support/bitvec.h"
#include "regalloc/shared/grb.h"
#include "regalloc/shared/regset.h"
#include "tests/core/ir_unit_fixture.h"

namespace {

using irtest::UnitScope;

// Register rows used below.
enum : int16_t {
    R3 = 1, R4 = 2, R5 = 3, R6 = 4, R7 = 5, R3_PAIR = 9, R5_PAIR = 10, F1 = 13, R31 = 35, R30 = 36, F14 = 78, R0 = 84,
    SP = 85,
};

// The sound block, in list order:
//   0  b = addc a, a          a live on entry in r3, b into r4
//   1  q = addc pH, pL        p live on entry in the pair r5:r6, q into r7
//   2  y = fmr x              x live on entry in f1, y into f14
//   3  st b, 8(sp)            spill of b (flag 28), DUMMY result without a register
//   4  bl "g"                 call: every volatile register is unknown afterwards
//   5  b = lwz 8(sp)          reload of b into r31 (flag 28)
//   6  c = addc b, b          c into r3, live on exit in r3 with sp in sp
struct Block {
    BB *bb = nullptr;
    TN *sp = nullptr, *a = nullptr, *b = nullptr, *c = nullptr, *p = nullptr, *q = nullptr, *x = nullptr,
       *y = nullptr;
    TN *eight = nullptr;
    std::vector<CGINS *> cg;

    void renumber() {
        uint32_t n = 0;
        for (CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next) c->CGINS_seq = n++;
    }

    CGINS *add(CGINS *c, int16_t res, std::vector<int16_t> regs, uint32_t flags = 0) {
        c->CGINS_res_reg = res;
        for (size_t k = 0; k < regs.size(); k++) c->CGINS_opnd_reg[k] = regs[k];
        c->CGINS_flags |= flags;
        c->CGINS_seq = uint32_t(cg.size());
        Insert_CGINS(bb, c, nullptr, 0);
        cg.push_back(c);
        return c;
    }

    void build() {
        bb = New_BB();
        bb->BB_num = 1;
        sp = Gen_TN(4, 0);
        sp->TN_flags |= TN_PARM;
        sp->TN_reg = SP;
        a = Gen_TN(4, 0);
        b = Gen_TN(4, 0);
        c = Gen_TN(4, 0);
        p = Gen_TN(8, 0);
        q = Gen_TN(4, 0);
        x = Gen_TN(8, 1);
        y = Gen_TN(8, 1);
        eight = Gen_Literal_TN(8, 4, 0);
        TN *g = Gen_String_Literal_TN("g", 1);
        Build_GRB(sp, SP, bb, 1, 1);
        Build_GRB(a, R3, bb, 1, 0);
        Build_GRB(p, R5_PAIR, bb, 1, 0);
        Build_GRB(x, F1, bb, 1, 0);
        Build_GRB(c, R3, bb, 0, 1);
        add(Gen_CGINS(MOP_a, nullptr, b, 4, 0, 2, a, a), R4, {R3, R3});
        add(Gen_CGINS(MOP_a, nullptr, q, 4, 0, 2, p, p), R7, {R5, R6}, CGF_High(0) | CGF_Low(1));
        add(Gen_CGINS(MOP_fmr, nullptr, y, 8, 0, 1, x), F14, {F1});
        add(Gen_CGINS(MOP_st, nullptr, nullptr, 4, 1, 3, b, sp, eight), 0, {R4, SP}, CGF_SPILL);
        add(Gen_CGINS(MOP_bl, nullptr, nullptr, 4, 1, 1, g), 0, {}, CGF_CALL);
        add(Gen_CGINS(MOP_l, nullptr, b, 4, 0, 2, sp, eight), R31, {SP}, CGF_SPILL);
        add(Gen_CGINS(MOP_a, nullptr, c, 4, 0, 2, b, b), R3, {R31, R31});
    }
};

struct Volatile {
    REGSET set;
    Volatile() {
        REGSET_Init(&set);
        for (int32_t r = 1; r < REGSET_BITS; r++)
            if (!BV_Bit(&Call_Preserved_Regs, r)) BV_Set_Bit(&set, r);
    }
    ~Volatile() { BV_Free_Words(&set); }
};

std::string joined(const std::vector<std::string> &faults) {
    std::string s;
    for (const std::string &f : faults) s += f + "\n";
    return s;
}

// An extra cell in the block's list, as no builder call would make it.
void link_cell(Block &k, TN *tn, int16_t reg, uint16_t flags) {
    Push_GRB(tn, reg, k.bb, flags);
}

struct Broken {
    const char *what;
    std::function<void(Block &)> change;
    const char *fault;  // text the verifier's report must hold
};

const std::vector<Broken> &broken_blocks() {
    static const std::vector<Broken> rows = {
        // Register contents.
        {"an operand reads a register holding another TN", [](Block &k) { k.cg[6]->CGINS_opnd_reg[1] = R4; },
         "operand 1 reads r4 for TN"},
        {"a result clobbers one word of a live pair",
         [](Block &k) {
             CGINS *z = Gen_CGINS(MOP_a, nullptr, nullptr, 4, 0, 2, k.a, k.a);
             z->CGINS_res_reg = R6;
             z->CGINS_opnd_reg[0] = z->CGINS_opnd_reg[1] = R3;
             Insert_CGINS(k.bb, z, k.cg[1], 1);
             k.renumber();
         },
         "operand 1 reads r6"},
        {"a value read after the call from the volatile register it came in",
         [](Block &k) {
             k.cg[6]->CGINS_ins->INS_opnd[0] = k.a;
             k.cg[6]->CGINS_opnd_reg[0] = R3;
         },
         "operand 0 reads r3 for TN"},
        {"a live-on-exit binding whose register holds another value",
         [](Block &k) { k.bb->BB_grb->GRB_reg = R4; }, "live on exit in r4"},
        // Bindings.
        {"two entry cells of one TN", [](Block &k) { link_cell(k, k.a, R3, GRB_LIVE_IN); }, "two entry bindings"},
        {"two exit cells of one TN", [](Block &k) { link_cell(k, k.c, R3, GRB_LIVE_OUT); }, "two exit bindings"},
        {"two TNs live on entry in overlapping registers",
         [](Block &k) { link_cell(k, k.q, R3_PAIR, GRB_LIVE_IN); }, "live on entry in overlapping registers"},
        {"two TNs live on exit in overlapping registers", [](Block &k) { link_cell(k, k.b, R3_PAIR, GRB_LIVE_OUT); },
         "live on exit in overlapping registers"},
        {"a binding with a negative register", [](Block &k) { link_cell(k, k.q, -1, GRB_LIVE_IN | GRB_LIVE_OUT); },
         "is bound to register -1"},
        // Classes.
        {"a general TN in a floating register",
         [](Block &k) {
             k.cg[0]->CGINS_res_reg = F14;
             k.cg[3]->CGINS_opnd_reg[0] = F14;
         },
         "result: general TN"},
        {"a floating TN in a general register",
         [](Block &k) { k.cg[2]->CGINS_res_reg = R7 + 1; }, "result: floating TN"},
        {"a general TN in r0", [](Block &k) {
             k.cg[0]->CGINS_res_reg = R0;
             k.cg[3]->CGINS_opnd_reg[0] = R0;
         },
         "in the reserved register r0"},
        {"a dedicated TN outside its register", [](Block &k) { k.cg[3]->CGINS_opnd_reg[1] = R31; },
         "dedicated TN"},
        {"the high word named by the low component", [](Block &k) { k.cg[1]->CGINS_opnd_reg[0] = R6; },
         "operand 0: general TN"},
        {"a 4-byte general TN in a pair register", [](Block &k) {
             k.cg[1]->CGINS_res_reg = R5_PAIR;
         },
         "result: general TN"},
        // Register fields.
        {"an operand without a register", [](Block &k) { k.cg[0]->CGINS_opnd_reg[1] = 0; },
         "operand 1 (TN"},
        {"a result without a register", [](Block &k) { k.cg[2]->CGINS_res_reg = 0; }, "result (TN"},
        // Spill code.
        {"a reload without a spill before it",
         [](Block &k) {
             k.cg[3]->CGINS_flags &= ~uint32_t(CGF_SPILL);
             k.cg[3]->CGINS_ins->INS_opnd[2] = Gen_Literal_TN(12, 4, 0);
         },
         "without a spill of it before"},
        {"a store of another TN over the spill's home",
         [](Block &k) {
             CGINS *z = Gen_CGINS(MOP_st, nullptr, nullptr, 4, 1, 3, k.a, k.sp, k.eight);
             z->CGINS_opnd_reg[0] = R3;
             z->CGINS_opnd_reg[1] = SP;
             Insert_CGINS(k.bb, z, k.cg[3], 0);
             k.renumber();
         },
         "which holds TN"},
        {"a reload after a call from a home outside the frame",
         [](Block &k) {
             TN *gv = Gen_String_Literal_TN("gv", 1);
             k.cg[3]->CGINS_ins->INS_opnd[1] = gv;
             k.cg[5]->CGINS_ins->INS_opnd[0] = gv;
         },
         "which holds no spilled value"},
        {"a reload from another home than the spill's",
         [](Block &k) { k.cg[5]->CGINS_ins->INS_opnd[1] = Gen_Literal_TN(12, 4, 0); },
         "which holds no spilled value"},
        {"a redefinition between the spill and the reload",
         [](Block &k) {
             CGINS *z = Gen_CGINS(MOP_a, nullptr, k.b, 4, 0, 2, k.a, k.a);
             z->CGINS_res_reg = R4;
             z->CGINS_opnd_reg[0] = z->CGINS_opnd_reg[1] = R3;
             Insert_CGINS(k.bb, z, k.cg[4], 1);
             k.renumber();
         },
         "which holds no spilled value"},
        // Cycles.
        {"cycles out of list order",
         [](Block &k) {
             k.cg[2]->CGINS_seq = 3;
             k.cg[3]->CGINS_seq = 2;
         },
         "cycle 3, not 2"},
        {"a cycle number repeated", [](Block &k) { k.cg[5]->CGINS_seq = 4; }, "cycle 4, not 5"},
    };
    return rows;
}

struct alloc_verify : ::testing::Test {
    UnitScope unit{10};
    Volatile vol;
    void SetUp() override { CGINS_Reset(); }
    void TearDown() override { CGINS_Reset(); }
};

TEST_F(alloc_verify, TheSoundBlockPasses) {
    Block k;
    k.build();
    EXPECT_EQ(joined(Verify_Bound_BB(k.bb, &vol.set)), "");
}

TEST_F(alloc_verify, EveryBrokenBlockIsCaughtByItsRule) {
    for (const Broken &row : broken_blocks()) {
        CGINS_Reset();
        Block k;
        k.build();
        row.change(k);
        std::string report = joined(Verify_Bound_BB(k.bb, &vol.set));
        EXPECT_NE(report.find(row.fault), std::string::npos)
            << row.what << ": wanted \"" << row.fault << "\", the report is:\n" << report;
        // Every fault line names the block and, for an instruction, its place in the list.
        EXPECT_EQ(report.rfind("BB:1", 0), 0u) << row.what;
    }
}

// c = addc b, b reads r31; with c := b removed before it, c may be read from r31 where b is,
// and not before the place of the copy.
TEST_F(alloc_verify, ARemovedCopyMakesItsResultAnotherNameOfTheSource) {
    Block k;
    k.build();
    TN *d = Gen_TN(4, 0);
    k.cg[6]->CGINS_ins->INS_opnd[1] = d;
    EXPECT_NE(joined(Verify_Bound_BB(k.bb, &vol.set)).find("operand 1 reads r31 for TN"), std::string::npos);
    EXPECT_EQ(joined(Verify_Bound_BB(k.bb, &vol.set, {{d, k.b, k.cg[6]}})), "");
    std::string early = joined(Verify_Bound_BB(k.bb, &vol.set, {{d, k.b, k.cg[4]}}));
    EXPECT_NE(early.find("operand 1 reads r31 for TN"), std::string::npos) << early;
}

// st d, 8(sp) reads r4 (d reloaded into r31 after the call and summed); d := b, removed because both are in r4, stands behind the store (the
// scheduler's order). From b's definition in r4 up to the copy's place nothing writes r4, so r4
// holds d's value at the store; not when d has a value of its own at entry, nor when the copy
// stands behind the call, nor when the verifier does not know the copy's register.
TEST_F(alloc_verify, ARemovedCopyBehindAReadOfItsResult) {
    struct Row {
        const char *what;
        size_t place;
        int32_t reg;
        bool live_in;
        bool sound;
    } rows[] = {
        {"nothing writes r4 up to the copy", 4, R4, false, true},
        {"the register is not known", 4, 0, false, false},
        {"d is live on entry", 4, R4, true, false},
        {"a call lies between", 5, R4, false, false},
    };
    for (const Row &row : rows) {
        CGINS_Reset();
        Block k;
        k.build();
        TN *d = Gen_TN(4, 0);
        // d is the value spilled and reloaded after the call, and summed.
        k.cg[3]->CGINS_ins->INS_opnd[0] = d;
        k.cg[5]->CGINS_ins->INS_TN = d;
        k.cg[6]->CGINS_ins->INS_opnd[0] = k.cg[6]->CGINS_ins->INS_opnd[1] = d;
        if (row.live_in) Build_GRB(d, R31, k.bb, 1, 0);
        VANISHED_COPY copy{d, k.b, k.cg[row.place], row.reg};
        std::string report = joined(Verify_Bound_BB(k.bb, &vol.set, {copy}));
        if (row.sound)
            EXPECT_EQ(report, "") << row.what;
        else
            EXPECT_NE(report.find("[3] MOP_st: operand 0 reads r4 for TN"), std::string::npos) << row.what << "\n" << report;
    }
}

// Binding turns a pair made of two words into one move per word and drops the moves whose source
// already lies in the result's word. q = addc wH, wL then reads w's words in r5 and r6 where
// only the removed word copies put w's name: each names the word it wrote, from the word (or the
// whole 4-byte value) it read, and nothing else.
TEST_F(alloc_verify, ARemovedWordCopyNamesOneWordOfItsResult) {
    struct Row {
        const char *what;
        int8_t high_from;     // which of p's words the high word copies; 0: the whole of a
        bool low_copy;        // w's low word copies p's low word
        int16_t high_reg;     // where q's first operand reads wH
        const char *fault;    // "" when sound
    } rows[] = {
        {"each word from the same word of a pair", 1, true, R5, ""},
        {"the high word from a whole 4-byte value", 0, true, R3, ""},
        {"the high word read where the source's high word is not", 2, true, R5, "operand 0 reads r5 for TN"},
        {"a word copy names no other word", 1, false, R5, "operand 1 reads r6 for TN"},
    };
    for (const Row &row : rows) {
        CGINS_Reset();
        Block k;
        k.build();
        TN *w = Gen_TN(8, 0);
        k.cg[1]->CGINS_ins->INS_opnd[0] = k.cg[1]->CGINS_ins->INS_opnd[1] = w;
        k.cg[1]->CGINS_opnd_reg[0] = row.high_reg;
        std::vector<VANISHED_COPY> gone;
        gone.push_back(row.high_from ? VANISHED_COPY{w, k.p, k.cg[1], 0, 1, row.high_from}
                                     : VANISHED_COPY{w, k.a, k.cg[1], 0, 1, 0});
        if (row.low_copy) gone.push_back(VANISHED_COPY{w, k.p, k.cg[1], 0, 2, 2});
        std::string report = joined(Verify_Bound_BB(k.bb, &vol.set, gone));
        if (!*row.fault)
            EXPECT_EQ(report, "") << row.what;
        else
            EXPECT_NE(report.find(row.fault), std::string::npos) << row.what << "\n" << report;
    }
}

// A branch through the count register names the condition field c0 beside its BO and BI
// literals. BO 0x14 branches always and reads no field, so an empty c0 is sound; BO 0x0c
// branches on the condition and must find it.
TEST_F(alloc_verify, ABranchThatIgnoresItsConditionReadsNoField) {
    const int16_t C0 = 30;
    struct Row {
        int64_t bo;
        bool sound;
    } rows[] = {{0x14, true}, {0x0c, false}};
    for (const Row &row : rows) {
        CGINS_Reset();
        Block k;
        k.build();
        TN *cr0 = Gen_TN(4, 0);
        cr0->TN_flags |= TN_PARM;
        cr0->TN_reg = C0;
        k.add(Gen_CGINS(MOP_bctr, nullptr, nullptr, 4, 1, 3, cr0, Gen_Literal_TN(row.bo, 4, 0), Gen_Literal_TN(0, 4, 0)), 0,
              {C0});
        std::string report = joined(Verify_Bound_BB(k.bb, &vol.set));
        if (row.sound)
            EXPECT_EQ(report, "") << "BO " << row.bo;
        else
            EXPECT_NE(report.find("operand 0 reads c0 for TN"), std::string::npos) << "BO " << row.bo << "\n" << report;
    }
}

// With interprocedural allocation a call changes what the callee's record says: a value may
// stay in r3 across a call of a callee that leaves r3 alone, and not across one that writes it.
TEST_F(alloc_verify, ACallChangesWhatItsCalleeIsKnownToChange) {
    struct Row {
        const char *what;
        std::vector<int16_t> changed;
        bool fault;
    };
    const Row rows[] = {
        {"the callee writes r5", {R5}, false},
        {"the callee writes r3", {R3}, true},
        {"every volatile register (no answer)", {}, true},
    };
    for (const Row &row : rows) {
        CGINS_Reset();
        Block k;
        k.build();
        k.cg[6]->CGINS_ins->INS_opnd[0] = k.a;  // a, live on entry in r3, read after the call
        k.cg[6]->CGINS_opnd_reg[0] = R3;
        Volatile set;
        BV_Clear_All(&set.set);
        for (int16_t r : row.changed) BV_Set_Bit(&set.set, r);
        const CGINS *call = k.cg[4];
        CALL_CLOBBERS per_call = [&](const CGINS *c) -> const REGSET * {
            EXPECT_EQ(c, call);
            return row.changed.empty() ? nullptr : &set.set;
        };
        std::string report = joined(Verify_Bound_BB(k.bb, &vol.set, {}, per_call));
        EXPECT_EQ(report.find("operand 0 reads r3 for TN") != std::string::npos, row.fault) << row.what << ":\n" << report;
    }
}

// A cell saying that b's home holds b lets a block reload b without storing it first, until
// the block defines b anew.
TEST_F(alloc_verify, AHomeValidCellVouchesForTheHomeUntilARedefinition) {
    Block k;
    k.build();
    k.cg[3]->CGINS_ins->INS_opnd[2] = Gen_Literal_TN(12, 4, 0);  // the spill goes elsewhere
    EXPECT_NE(joined(Verify_Bound_BB(k.bb, &vol.set)).find("which holds no spilled value"), std::string::npos);
    link_cell(k, k.b, 0, GRB_HOME_VALID);
    // b is defined by the block's first instruction, before the reload: the cell no longer holds.
    EXPECT_NE(joined(Verify_Bound_BB(k.bb, &vol.set)).find("which holds no spilled value"), std::string::npos);
    k.cg[0]->CGINS_ins->INS_TN = k.q;
    k.cg[0]->CGINS_res_reg = R7 + 1;
    k.cg[3]->CGINS_ins->INS_opnd[0] = k.q;
    k.cg[3]->CGINS_opnd_reg[0] = R7 + 1;
    EXPECT_EQ(joined(Verify_Bound_BB(k.bb, &vol.set)), "");
}

// The memory image: v is loaded from 8(base) (base live on entry in r30, or the stack pointer)
// and later reloaded from there as spill code with no store of it. That is sound only when
// nothing between may write the place: each row puts one instruction between the load and the
// reload, and the reload must be refused exactly when that instruction may write the place.
TEST_F(alloc_verify, AReloadFromTheValuesOwnLoadNeedsNoWriterBetween) {
    struct Row {
        const char *what;
        bool frame;    // the place is 8(sp), else 8(base)
        int32_t kind;  // 0 nothing, 1 store, 2 byte store, 3 call, 4 redefinition of v
        int32_t desc;  // store: 0 no memory TN, 1 kept apart by its vector, 2 may alias;
                       // call: 0 nothing describes it, 1 its MOD vector leaves v out, 2 names v;
                       // frame store: the displacement
        bool refused;
    };
    const Row rows[] = {
        {"nothing between", false, 0, 0, false},
        {"a store the alias queries keep apart", false, 1, 1, false},
        {"a store that may alias the load", false, 1, 2, true},
        {"a store no memory TN describes", false, 1, 0, true},
        {"a call nothing describes", false, 3, 0, true},
        {"a call whose MOD vector leaves the load out", false, 3, 1, false},
        {"a call that may write the place", false, 3, 2, true},
        {"a redefinition of the value", false, 4, 0, true},
        {"a frame store beside the place", true, 2, 12, false},
        {"a frame byte store into the place", true, 2, 9, true},
        {"a call nothing describes, place in the frame", true, 3, 0, true},
    };
    for (const Row &row : rows) {
        CGINS_Reset();
        BB *bb = New_BB();
        bb->BB_num = 1;
        TN *sp = Gen_TN(4, 0), *base = Gen_TN(4, 0), *a = Gen_TN(4, 0), *c = Gen_TN(4, 0);
        TN *v = Gen_TN(4, 0);
        v->TN_flags |= TN_LOAD;
        sp->TN_flags |= TN_PARM;
        sp->TN_reg = SP;
        Build_GRB(sp, SP, bb, 1, 1);
        Build_GRB(a, R3, bb, 1, 0);
        Build_GRB(base, R30, bb, 1, 0);
        Build_GRB(c, R3, bb, 0, 1);
        TN *at = row.frame ? sp : base;
        int16_t at_reg = row.frame ? SP : R30;
        TN *eight = Gen_Literal_TN(8, 4, 0);
        std::vector<CGINS *> list;
        auto add = [&](CGINS *x, int16_t res, std::vector<int16_t> regs, uint32_t flags = 0) {
            x->CGINS_res_reg = res;
            for (size_t k = 0; k < regs.size(); k++) x->CGINS_opnd_reg[k] = regs[k];
            x->CGINS_flags |= flags;
            x->CGINS_seq = uint32_t(list.size());
            Insert_CGINS(bb, x, nullptr, 0);
            list.push_back(x);
        };
        // Vectors for the TNs made so far: bit v set or clear.
        BV *vector = BV_Create(64, 0);
        if (row.desc == 2) BV_Set_Bit(vector, v->TN_number);
        add(Gen_CGINS(MOP_l, nullptr, v, 4, 0, 2, at, eight), R4, {at_reg});
        if (row.kind == 1) {
            CGINS *st = Gen_CGINS(MOP_st, nullptr, nullptr, 4, 1, 3, a, base, Gen_Literal_TN(0, 4, 0));
            if (row.desc) {
                TN *mem = Gen_TN(4, 0);
                mem->TN_flags |= TN_STORE;
                XTN *x = Gen_XTN(mem, nullptr);
                x->XTN_alias = vector;
                x->XTN_flags = XTN_VDNE;
                st->CGINS_mem_tn = mem;
            }
            add(st, 0, {R3, R30});
        } else if (row.kind == 2) {
            add(Gen_CGINS(MOP_stb, nullptr, nullptr, 4, 1, 3, a, sp, Gen_Literal_TN(row.desc, 4, 0)), 0, {R3, SP});
        } else if (row.kind == 3) {
            TN *call = nullptr;
            if (row.desc) {
                call = Gen_TN(4, 0);
                call->TN_flags |= TN_CALL | TN_DUMMY;
                XTN *x = Gen_XTN(call, nullptr);
                x->XTN_alias = vector;
                x->XTN_flags = XTN_VDNE | XTN_CALL;
            }
            add(Gen_CGINS(MOP_bl, nullptr, call, 4, 1, 1, Gen_String_Literal_TN("g", 1)), 0, {}, CGF_CALL);
        } else if (row.kind == 4) {
            add(Gen_CGINS(MOP_a, nullptr, v, 4, 0, 2, a, a), R4, {R3, R3});
        }
        add(Gen_CGINS(MOP_l, nullptr, v, 4, 0, 2, at, eight), R31, {at_reg}, CGF_SPILL);
        add(Gen_CGINS(MOP_a, nullptr, c, 4, 0, 2, v, v), R3, {R31, R31});
        std::string report = joined(Verify_Bound_BB(bb, &vol.set));
        bool refused = report.find("reload of TN" + std::to_string(v->TN_number)) != std::string::npos;
        EXPECT_EQ(refused, row.refused) << row.what << ":\n" << report;
        // Nothing else is wrong with any of the blocks.
        EXPECT_EQ(report.find("reads"), std::string::npos) << row.what << ":\n" << report;
        BV_Destroy(vector);
    }
}

// Homes across blocks: P stores b to 8(sp) and goes to S, which reloads it; T, a second entry
// that goes to S as well in some rows, stores b, another TN or nothing there.
TEST_F(alloc_verify, AReloadFindsWhatEveryPredecessorLeftInTheHome) {
    struct Row {
        const char *what;
        bool second_pred;  // T -> S as well
        int t_stores;      // 0 nothing, 1 b, 2 another TN
        bool fault;
    };
    const Row rows[] = {
        {"one predecessor stores it", false, 0, false},
        {"both predecessors store it", true, 1, false},
        {"the other predecessor stores another TN", true, 2, true},
        {"the other predecessor leaves the home alone", true, 0, true},
    };
    BB *saved_first = First_BB;
    for (const Row &row : rows) {
        CGINS_Reset();
        BB *p = New_BB(), *t = New_BB(), *sb = New_BB();
        p->BB_num = 1, t->BB_num = 2, sb->BB_num = 3;
        First_BB = p;
        p->BB_next = t, t->BB_next = sb, sb->BB_next = nullptr;
        p->BB_flag |= BBF_ENTRY;
        t->BB_flag |= BBF_ENTRY;
        p->BB_ending_type = BB_GOTO;
        BB_goto(p) = sb;
        t->BB_ending_type = BB_GOTO;
        BB_goto(t) = row.second_pred ? sb : nullptr;
        sb->BB_ending_type = BB_RETURN;
        TN *sp = Gen_TN(4, 0), *b = Gen_TN(4, 0), *o = Gen_TN(4, 0);
        sp->TN_flags |= TN_PARM;
        sp->TN_reg = SP;
        TN *eight = Gen_Literal_TN(8, 4, 0);
        auto store = [&](BB *bb, TN *v) {
            CGINS *c = Gen_CGINS(MOP_st, nullptr, nullptr, 4, 1, 3, v, sp, eight);
            c->CGINS_opnd_reg[0] = R4;
            c->CGINS_opnd_reg[1] = SP;
            c->CGINS_flags |= CGF_SPILL;
            Insert_CGINS(bb, c, nullptr, 0);
        };
        Build_GRB(b, R4, p, 1, 0);
        store(p, b);
        if (row.t_stores) {
            Build_GRB(row.t_stores == 1 ? b : o, R4, t, 1, 0);
            store(t, row.t_stores == 1 ? b : o);
        }
        CGINS *r = Gen_CGINS(MOP_l, nullptr, b, 4, 0, 2, sp, eight);
        r->CGINS_res_reg = R31;
        r->CGINS_opnd_reg[0] = SP;
        r->CGINS_flags |= CGF_SPILL;
        Insert_CGINS(sb, r, nullptr, 0);
        std::string report = joined(Verify_Unit_Homes(First_BB, &vol.set));
        EXPECT_EQ(report.find("BB:3 [0]") != std::string::npos, row.fault) << row.what << ":\n" << report;
        EXPECT_EQ(report.find("BB:1"), std::string::npos) << row.what << ":\n" << report;
    }
    First_BB = saved_first;
}

// The whole-unit check over a LOGIF block P with two successors S (a GOTO back to P) and T (a
// RETURN): t is bound live on entry of S in c1. Each row changes the bindings of P; the check
// passes only when P hands t on in that very register.
TEST_F(alloc_verify, AnEntryBindingNeedsTheSameExitBindingInEveryPredecessor) {
    constexpr int16_t C1 = 31, C6 = 32;
    struct Row {
        const char *what;
        int16_t exit_reg;  // 0: P has no exit binding of t
        bool other_tn;     // the exit binding names another TN
        const char *fault; // "" when none
    };
    const Row rows[] = {
        {"the same binding", C1, false, ""},
        {"no exit binding", 0, false, "BB:1 -> BB:2: TN"},
        {"another register", C6, false, "BB:1 -> BB:2: TN"},
        {"another TN", C1, true, "BB:1 -> BB:2: TN"},
    };
    BB *saved_first = First_BB;
    for (const Row &row : rows) {
        BB *p = New_BB(), *s = New_BB(), *t = New_BB();
        p->BB_num = 1, s->BB_num = 2, t->BB_num = 3;
        First_BB = p;
        p->BB_next = s, s->BB_next = t, t->BB_next = nullptr;
        p->BB_ending_type = BB_LOGIF;
        BB_branch(p, 0) = s;
        BB_branch(p, 1) = t;
        s->BB_ending_type = BB_GOTO;
        BB_goto(s) = p;
        t->BB_ending_type = BB_RETURN;
        TN *cr = Gen_TN(4, 0), *other = Gen_TN(4, 0);
        Build_GRB(cr, C1, s, 1, 1);
        Build_GRB(cr, C1, p, 1, 0);
        if (row.exit_reg) Build_GRB(row.other_tn ? other : cr, row.exit_reg, p, 0, 1);
        std::string report = joined(Verify_Unit_Edges(First_BB));
        if (*row.fault)
            EXPECT_NE(report.find(row.fault), std::string::npos) << row.what << ":\n" << report;
        else
            EXPECT_EQ(report, "") << row.what;
        // The back edge S -> P: P's entry binding of t is handed on by S.
        EXPECT_EQ(report.find("BB:2 -> BB:1"), std::string::npos) << row.what << ":\n" << report;
    }
    First_BB = saved_first;
}

}  // namespace

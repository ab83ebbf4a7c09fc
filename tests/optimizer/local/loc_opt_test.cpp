// Local value numbering on blocks built in process. Random blocks over a few registers, memory
// locations, stores and calls are checked two ways: the deletions against a reference scan of
// the block (an instruction is redundant when the same instruction defined its result earlier
// with nothing in between redefining an operand or the result, and no store or call in between
// whose vectors hold a memory operand or the loaded result), and the whole optimisation against
// an interpreter run of the block before and after (every TN and every location ends with the
// same value). Then the single shapes: the store mends, the tracking bound, register bindings.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <vector>

#include "core/diag/trace.h"
#include "core/md/opcode_codes.h"
#include "core/run/controls.h"
#include "core/support/bitvec.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "optimizer/global_opt.h"
#include "optimizer/local/loc_opt.h"
#include "optimizer/local/loc_opt_state.h"
#include "regalloc/shared/grb.h"
#include "regalloc/shared/reg_copies.h"
#include "tests/optimizer/flow_graph.h"

namespace loc_opt_test {

constexpr int32_t LOCS = 3;

// A unit of one block with the controls at their defaults, -Xmopt=1, and the given traces of
// kind 9.
struct Unit {
    fg::Graph g{1};
    BB *bb;
    explicit Unit(int32_t trace9 = 0, int32_t mopt = 1) {
        Init_Controls();
        Set_Control_Value(CTRL_mopt, mopt);
        Trace_Reset();
        if (trace9) Set_Trace(9, trace9);
        Reg_Copies_Converted = 0;
        Loc_Opt_Reset_All();
        bb = g[1];
    }
    ~Unit() {
        Loc_Opt_Reset_All();
        Trace_Reset();
        Reg_Copies_Converted = 0;
    }
    // The whole-unit entry over the one block; 1 when the block was tracked.
    int32_t run() {
        Loc_Opt_PU();
        return Loc_Opt_Tracking_Done;
    }
};

TN *load_tn(int32_t size = 4, int32_t floating = 0) {
    TN *t = Gen_TN(size, floating);
    t->TN_flags |= TN_LOAD;
    XTN *x = Gen_XTN(t, t);
    x->XTN_flags = XTN_VDNE | XTN_LD_ST;
    return t;
}
TN *store_tn(TN *match, BV *alias = nullptr) {
    TN *t = Gen_TN(4, 0);
    t->TN_flags |= TN_DUMMY | TN_STORE;
    XTN *x = Gen_XTN(t, match);
    x->XTN_flags = XTN_VDNE | XTN_LD_ST;
    x->XTN_alias = alias;
    return t;
}
TN *call_tn(BV *mod) {
    TN *t = Gen_TN(4, 0);
    t->TN_flags |= TN_CALL;
    XTN *x = Gen_XTN(t, nullptr);
    x->XTN_flags = XTN_VDNE | XTN_CALL;
    x->XTN_alias = mod;
    return t;
}

std::vector<INS *> cells_of(const BB *bb) {
    std::vector<INS *> out;
    for (const INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next) out.push_back(c->INSCH_ins);
    return out;
}

// --- Random blocks ---------------------------------------------------------------------------

struct World {
    std::vector<TN *> regs, temps;
    TN *base[LOCS], *load[LOCS];
    INS *ld[LOCS];
    std::vector<INS *> shapes;  // expressions, reused so that one instruction stands in many cells
    std::vector<BV *> vectors;
    TN *lit0, *lit1;
    std::mt19937 rng;
    // Shared: stores and calls take one of two vectors that every one of them may share (all
    // the loads, as a large unit gives every access, or the first two), and a store may write
    // back its own location's load.
    bool shared = false;
    BV *all = nullptr, *pair = nullptr;

    explicit World(uint32_t seed, bool shared_vectors = false) : rng(seed), shared(shared_vectors) {
        lit0 = Gen_Literal_TN(0, 4, 0);
        lit1 = Gen_Literal_TN(1, 4, 0);
        for (int32_t i = 0; i < 4; i++) regs.push_back(Gen_TN(4, 0));
        for (int32_t k = 0; k < LOCS; k++) {
            base[k] = Gen_TN(4, 0);
            load[k] = load_tn();
            ld[k] = fg::Make_Ins(OP_LOAD, load[k], {base[k], lit0});
            load[k]->TN_def = ld[k];
        }
        for (int32_t i = 0; i < 6; i++) {
            TN *t = Gen_TN(4, 0);
            temps.push_back(t);
            INS *e = fg::Make_Ins(pick(2) ? OP_IADD : OP_IMPY, t, {operand(), operand()});
            t->TN_def = e;
            shapes.push_back(e);
        }
        // A second writer of the first temporary, and steps of the registers.
        shapes.push_back(fg::Make_Ins(OP_ISUB, temps[0], {operand(), operand()}));
        temps[0]->TN_def = nullptr;
        for (TN *r : regs) shapes.push_back(fg::Make_Ins(OP_IADD, r, {r, lit1}));
        for (int32_t i = 0; i < 2; i++) shapes.push_back(fg::Make_Ins(OP_IADD, regs[size_t(i)], {regs[size_t(i + 1)], lit1}));
        if (shared) {
            all = vec({load[0], load[1], load[2]});
            pair = vec({load[0], load[1]});
        }
    }
    BV *shared_vec() { return pick(2) ? all : pair; }
    int32_t pick(int32_t n) { return int32_t(rng() % uint32_t(n)); }
    TN *operand() {
        switch (pick(4)) {
        case 0: return regs[size_t(pick(int32_t(regs.size())))];
        case 1: return load[pick(LOCS)];
        case 2: return lit1;
        default: return temps.empty() ? regs[0] : temps[size_t(pick(int32_t(temps.size())))];
        }
    }
    BV *vec(std::initializer_list<TN *> tns) {
        BV *v = BV_Create(Current_TN + 64, 0);
        for (TN *t : tns) BV_Set_Bit(v, t->TN_number);
        vectors.push_back(v);
        return v;
    }
    ~World() {
        for (BV *v : vectors) BV_Destroy(v);
    }
    // A random block of n cells.
    void fill(BB *bb, int32_t n) {
        for (int32_t i = 0; i < n; i++) {
            int32_t r = pick(20);
            if (r < 10) {
                fg::Append_Cell(bb, shapes[size_t(pick(int32_t(shapes.size())))]);
            } else if (r < 14) {
                fg::Append_Cell(bb, ld[pick(LOCS)]);
            } else if (r < 18) {
                int32_t k = pick(LOCS);
                // The last location may also be reached through the first (an alias vector).
                BV *alias = k == LOCS - 1 ? vec({load[0], load[k]}) : nullptr;
                if (shared) alias = pick(4) ? shared_vec() : nullptr;
                TN *s = store_tn(load[k], alias);
                TN *v;
                if (shared && pick(4) == 0)
                    v = load[k];
                else
                    do v = operand(); while (v == load[k]);
                INS *st = fg::Make_Ins(OP_STORE, s, {v, base[k], lit0});
                s->TN_def = st;
                fg::Append_Cell(bb, st);
            } else {
                std::vector<TN *> mods;
                BV *mod = shared && pick(2) ? shared_vec() : vec({});
                if (mod != all && mod != pair)
                    for (int32_t k = 0; k < LOCS; k++)
                        if (pick(2)) BV_Set_Bit(mod, load[k]->TN_number);
                TN *c = call_tn(mod);
                INS *call = fg::Make_Ins(OP_CALL, c, {Gen_String_Literal_TN("callee", 1)});
                c->TN_def = call;
                fg::Append_Cell(bb, call);
            }
        }
    }
    int32_t loc_of_base(const TN *b) const {
        for (int32_t k = 0; k < LOCS; k++)
            if (base[k] == b) return k;
        return -1;
    }
};

bool in_vec(const TN *holder, const TN *t) {
    if (!holder || !(holder->TN_flags & TN_HAS_XTN) || !holder->TN_xtn) return false;
    const BV *v = holder->TN_xtn->XTN_alias;
    return v && t->TN_number < v->nbits && BV_Bit(v, t->TN_number);
}

// The sequence one instruction a line; literals by value, or by number where their value is an
// address (a string's).
std::string describe(const std::vector<INS *> &seq, bool literal_numbers = false) {
    std::string out;
    for (const INS *I : seq) {
        auto name = [literal_numbers](const TN *t) {
            if (!t) return std::string("-");
            if (TN_Is_Literal(t) && literal_numbers) return "L" + std::to_string(t->TN_number);
            return TN_Is_Literal(t) ? "#" + std::to_string(t->TN_litvalue) : "TN" + std::to_string(t->TN_number);
        };
        out += name(I->INS_TN) + " = " + std::to_string(I->INS_opcode);
        for (int32_t i = 0; i < I->INS_nopnds; i++) out += " " + name(I->INS_opnd[i]);
        out += "\n";
    }
    return out;
}

// The reference scan: which cells of the sequence are redundant, in order, so that an
// instruction found redundant counts as changing nothing.
std::vector<bool> reference(const std::vector<INS *> &seq) {
    std::vector<bool> out(seq.size(), false);
    for (size_t k = 0; k < seq.size(); k++) {
        const INS *I = seq[k];
        TN *t = I->INS_TN;
        if (!t || (t->TN_flags & (TN_STORE | TN_CALL))) continue;
        bool self = false;
        for (int32_t i = 0; i < I->INS_nopnds; i++)
            if (I->INS_opnd[i] == t) self = true;
        if (self) continue;
        size_t j = k;
        while (j > 0 && seq[j - 1]->INS_TN != t) j--;
        if (j == 0) continue;
        const INS *J = seq[--j];
        bool same = J->INS_opcode == I->INS_opcode && J->INS_nopnds == I->INS_nopnds;
        for (int32_t i = 0; same && i < I->INS_nopnds; i++) same = J->INS_opnd[i] == I->INS_opnd[i];
        if (!same) continue;
        auto watched = [&](const TN *x) {
            if (x == t) return true;
            for (int32_t i = 0; i < I->INS_nopnds; i++)
                if (I->INS_opnd[i] == x) return true;
            return false;
        };
        bool changed = false;
        for (size_t p = j + 1; p < k && !changed; p++) {
            // A redundant instruction changes nothing.
            if (out[p]) continue;
            const INS *P = seq[p];
            TN *r = P->INS_TN;
            if (watched(r)) changed = true;
            bool store = r->TN_flags & TN_STORE, call = r->TN_flags & TN_CALL;
            if (!store && !call) continue;
            std::vector<TN *> mem;
            if (t->TN_flags & TN_LOAD) mem.push_back(t);
            for (int32_t i = 0; i < I->INS_nopnds; i++)
                if (I->INS_opnd[i]->TN_flags & TN_LOAD) mem.push_back(I->INS_opnd[i]);
            for (TN *m : mem) {
                if (store && (r->TN_xtn->XTN_match == m || in_vec(r, m))) changed = true;
                if (call && in_vec(r, m)) changed = true;
            }
        }
        out[k] = !changed;
    }
    return out;
}

// The interpreter: register values by TN number, memory by location.
struct State {
    std::map<int32_t, uint32_t> regs;
    uint32_t mem[LOCS];
    bool operator==(const State &o) const {
        if (regs != o.regs) return false;
        for (int32_t k = 0; k < LOCS; k++)
            if (mem[k] != o.mem[k]) return false;
        return true;
    }
};

uint32_t value(const State &s, const TN *t) {
    if (TN_Is_Literal(t)) return uint32_t(t->TN_litvalue);
    auto it = s.regs.find(t->TN_number);
    return it == s.regs.end() ? uint32_t(t->TN_number) * 2654435761u : it->second;
}

State interpret(const World &w, const std::vector<INS *> &seq) {
    State s{};
    for (int32_t k = 0; k < LOCS; k++) s.mem[k] = 1000u + uint32_t(k);
    for (const INS *I : seq) {
        TN *t = I->INS_TN;
        switch (I->INS_opcode) {
        case OP_IADD: s.regs[t->TN_number] = value(s, I->INS_opnd[0]) + value(s, I->INS_opnd[1]); break;
        case OP_ISUB: s.regs[t->TN_number] = value(s, I->INS_opnd[0]) - value(s, I->INS_opnd[1]); break;
        case OP_IMPY: s.regs[t->TN_number] = value(s, I->INS_opnd[0]) * value(s, I->INS_opnd[1]); break;
        case OP_COPY: s.regs[t->TN_number] = value(s, I->INS_opnd[0]); break;
        case OP_REGCOPY: s.regs[I->INS_opnd[1]->TN_number] = value(s, I->INS_opnd[0]); break;
        case OP_LOAD: s.regs[t->TN_number] = s.mem[w.loc_of_base(I->INS_opnd[0])]; break;
        case OP_STORE: s.mem[w.loc_of_base(I->INS_opnd[1])] = value(s, I->INS_opnd[0]); break;
        case OP_CALL: {
            // A call reads every location and writes those of its MOD vector.
            uint32_t h = uint32_t(t->TN_number);
            for (int32_t k = 0; k < LOCS; k++) h = h * 31u + s.mem[k];
            s.regs[t->TN_number] = h;
            for (int32_t k = 0; k < LOCS; k++)
                if (in_vec(t, w.load[k])) s.mem[k] = h + uint32_t(k);
            break;
        }
        default: ADD_FAILURE() << "opcode " << I->INS_opcode; break;
        }
    }
    return s;
}

TEST(LocOptRandom, DeletionsAreThoseOfTheReferenceScan) {
    int32_t deletions = 0;
    for (uint32_t seed = 1; seed <= 400; seed++) {
        // Tracking off and earlier stores kept: only the redundancy of value numbering acts.
        Unit u(0x10 | 0x20 | 0x2 | 0x8);
        irtest::TraceCapture trace;
        World w(seed);
        w.fill(u.bb, 4 + int32_t(seed % 27));
        std::vector<INS *> before = cells_of(u.bb);
        std::vector<bool> redundant = reference(before);
        u.run();
        std::vector<INS *> expected;
        for (size_t k = 0; k < before.size(); k++)
            if (!redundant[k]) expected.push_back(before[k]);
            else deletions++;
        ASSERT_EQ(describe(cells_of(u.bb)), describe(expected)) << "seed " << seed << "\n" << describe(before) << trace.text();
    }
    EXPECT_GT(deletions, 100);
}

TEST(LocOptRandom, OptimisedBlockComputesTheSameValues) {
    int32_t replaced = 0, shorter = 0;
    for (uint32_t seed = 1; seed <= 400; seed++) {
        Unit u;
        World w(seed * 7919u);
        w.fill(u.bb, 4 + int32_t(seed % 40));
        std::vector<INS *> before = cells_of(u.bb);
        State want = interpret(w, before);
        EXPECT_EQ(u.run(), 1);
        std::vector<INS *> after = cells_of(u.bb);
        for (INS *I : after)
            if (I->INS_opcode == OP_REGCOPY) replaced++;
        if (after.size() < before.size()) shorter++;
        State got = interpret(w, after);
        // The register copies' dummy results hold nothing.
        ASSERT_TRUE(got == want) << "seed " << seed << "\n" << describe(before) << "after:\n" << describe(after);
    }
    EXPECT_GT(replaced, 20);
    EXPECT_GT(shorter, 100);
}

// --- Kills by whole vectors ------------------------------------------------------------------

// A store or call kills its vector member by member or as a whole, whichever is cheaper; blocks
// whose stores and calls share vectors give the same block and the same trace lines either way,
// with and without tracking, and with the store of a location's own load that spares the load.
TEST(LocOptWholeKills, SameBlockAndTracesEitherWay) {
    int32_t killing = 0;
    for (uint32_t seed = 1; seed <= 300; seed++) {
        std::string result[3];
        for (int32_t way : {-1, 0, 1}) {
            Unit u(0x2 | 0x8 | (seed % 2 ? 0x10 : 0));
            if (seed % 3 == 0) Set_Control_Value(CTRL_alias, 3);
            irtest::TraceCapture trace;
            World w(seed * 104729u, true);
            w.fill(u.bb, 6 + int32_t(seed % 60));
            Loc.whole_kills = way;
            u.run();
            result[way + 1] = describe(cells_of(u.bb), true) + trace.text();
            if (way == 1 && (trace.text().find("killed:  TN") != std::string::npos || trace.text().find(" kills TN") != std::string::npos))
                killing++;
        }
        ASSERT_EQ(result[2], result[0]) << "seed " << seed;
        ASSERT_EQ(result[1], result[0]) << "seed " << seed;
    }
    EXPECT_GT(killing, 200);
}

// A store of another location kills a load's TN through its vector before the block has
// numbered it; a later use numbers it, and its load after that still reads memory anew: it is
// numbered as a new value, not checked as a repeat of an earlier load.
TEST(LocOptWholeKills, MemberKilledBeforeItsNumberStaysStale) {
    for (int32_t way : {-1, 1}) {
        Unit u(0x2);
        TN *base = Gen_TN(4, 0), *lit0 = Gen_Literal_TN(0, 4, 0), *lit1 = Gen_Literal_TN(1, 4, 0);
        TN *s = load_tn(), *other = load_tn(), *v = Gen_TN(4, 0);
        BV *both = BV_Create(Current_TN + 8, 0);
        BV_Set_Bit(both, s->TN_number);
        BV_Set_Bit(both, other->TN_number);
        TN *st = store_tn(other, both);
        INS *store = fg::Make_Ins(OP_STORE, st, {v, Gen_TN(4, 0), lit0});
        st->TN_def = store;
        INS *load = fg::Make_Ins(OP_LOAD, s, {base, lit0});
        s->TN_def = load;
        fg::Append_Cell(u.bb, fg::Make_Ins(OP_IADD, Gen_TN(4, 0), {base, lit1}));
        fg::Append_Cell(u.bb, store);
        fg::Append_Cell(u.bb, fg::Make_Ins(OP_IADD, Gen_TN(4, 0), {s, lit1}));
        fg::Append_Cell(u.bb, load);
        irtest::TraceCapture trace;
        Loc.whole_kills = way;
        u.run();
        std::string want = "general instr defining tn" + std::to_string(s->TN_number) + " not redundant";
        EXPECT_NE(trace.text().find(want), std::string::npos) << "way " << way << "\n" << trace.text();
        BV_Destroy(both);
    }
}

TEST(LocOptWholeKills, OptimisedBlockComputesTheSameValues) {
    for (uint32_t seed = 1; seed <= 300; seed++) {
        Unit u;
        World w(seed * 7907u, true);
        w.fill(u.bb, 4 + int32_t(seed % 40));
        std::vector<INS *> before = cells_of(u.bb);
        State want = interpret(w, before);
        Loc.whole_kills = 1;
        u.run();
        std::vector<INS *> after = cells_of(u.bb);
        ASSERT_TRUE(interpret(w, after) == want) << "seed " << seed << "\n" << describe(before) << "after:\n" << describe(after);
    }
}

// --- Loads after stores ----------------------------------------------------------------------

struct StoreLoad {
    Unit u;
    TN *base = Gen_TN(4, 0), *lit0 = Gen_Literal_TN(0, 4, 0);
    // s = load(base); a store of v to its location; the load again.
    INS *store, *load;
    TN *s, *v;
    void build(int32_t load_op, int32_t store_op, TN *loaded, TN *value, INS *value_def = nullptr) {
        s = loaded;
        v = value;
        load = fg::Make_Ins(load_op, s, {base, lit0});
        s->TN_def = load;
        if (value_def) fg::Append_Cell(u.bb, value_def);
        TN *st = store_tn(s);
        store = fg::Make_Ins(store_op, st, {v, base, lit0});
        st->TN_def = store;
        fg::Append_Cell(u.bb, store);
        fg::Append_Cell(u.bb, load);
        fg::Append_Cell(u.bb, fg::Make_Ins(OP_IADD, Gen_TN(4, 0), {s, s}));
    }
    // Whether the load became a register copy of v.
    bool forwarded() {
        u.run();
        bool load_left = false;
        INS *copy = nullptr;
        for (INS *I : cells_of(u.bb)) {
            if (I == load) load_left = true;
            if (I->INS_opcode == OP_REGCOPY) copy = I;
        }
        if (load_left) return false;
        EXPECT_NE(copy, nullptr);
        if (!copy) return false;
        EXPECT_EQ(copy->INS_opnd[0], v);
        EXPECT_EQ(copy->INS_opnd[1], s);
        return true;
    }
};

TEST(LocOptForwarding, WordStoreToWordLoad) {
    StoreLoad t;
    TN *v = Gen_TN(4, 0);
    t.build(OP_LOAD, OP_STORE, load_tn(), v, fg::Make_Ins(OP_IADD, v, {Gen_TN(4, 0), Gen_Literal_TN(3, 4, 0)}));
    EXPECT_TRUE(t.forwarded());
}

TEST(LocOptForwarding, WordStoreNeverToDoubleLoad) {
    StoreLoad t;
    TN *v = Gen_TN(4, 0);
    t.build(OP_LOADDOUBLE, OP_STORE, load_tn(8, 1), v, fg::Make_Ins(OP_IADD, v, {Gen_TN(4, 0), Gen_Literal_TN(3, 4, 0)}));
    EXPECT_FALSE(t.forwarded());
}

TEST(LocOptForwarding, HalfStoreNeverToWordLoad) {
    StoreLoad t;
    TN *v = Gen_TN(4, 0);
    t.build(OP_LOAD, OP_STOREHALF, load_tn(), v, fg::Make_Ins(OP_IADD, v, {Gen_TN(4, 0), Gen_Literal_TN(3, 4, 0)}));
    EXPECT_FALSE(t.forwarded());
}

TEST(LocOptForwarding, SingleOnlyWhenRoundedBeforeTheStore) {
    {
        StoreLoad t;
        TN *v = Gen_TN(4, 1);
        t.build(OP_LOADSDOUBLE, OP_STORESDOUBLE, load_tn(4, 1), v, fg::Make_Ins(OP_FDTOS, v, {Gen_TN(8, 1)}));
        EXPECT_TRUE(t.forwarded());
    }
    {
        // A single computed in double precision: the store rounds it, the register does not.
        StoreLoad t;
        TN *v = Gen_TN(4, 1);
        t.build(OP_LOADSDOUBLE, OP_STORESDOUBLE, load_tn(4, 1), v, fg::Make_Ins(OP_FADDSSS, v, {Gen_TN(4, 1), Gen_TN(4, 1)}));
        EXPECT_FALSE(t.forwarded());
    }
    {
        StoreLoad t;
        Set_Control_Value(CTRL_hsflt, 1);
        TN *v = Gen_TN(4, 1);
        t.build(OP_LOADSDOUBLE, OP_STORESDOUBLE, load_tn(4, 1), v, fg::Make_Ins(OP_FADDSSS, v, {Gen_TN(4, 1), Gen_TN(4, 1)}));
        EXPECT_TRUE(t.forwarded()) << "with hsflt a single register holds a single";
    }
}

TEST(LocOptForwarding, NotAcrossACallThatMayWriteTheLocation) {
    for (bool mods : {true, false}) {
        StoreLoad t;
        TN *s = load_tn();
        TN *v = Gen_TN(4, 0);
        BV *mod = BV_Create(Current_TN + 8, 0);
        if (mods) BV_Set_Bit(mod, s->TN_number);
        t.build(OP_LOAD, OP_STORE, s, v, fg::Make_Ins(OP_IADD, v, {Gen_TN(4, 0), Gen_Literal_TN(3, 4, 0)}));
        TN *c = call_tn(mod);
        INS *call = fg::Make_Ins(OP_CALL, c, {Gen_Literal_TN(0, 4, 0)});
        c->TN_def = call;
        // The call goes between the store and the load.
        INSCH *sc = t.u.bb->BB_firstINSCH->INSCH_next;
        Insert_INS(t.u.bb, call, sc, 0);
        EXPECT_EQ(t.forwarded(), !mods);
        BV_Destroy(mod);
    }
}

TEST(LocOptForwarding, VolatileLoadNeverForwardedNorDeleted) {
    StoreLoad t;
    TN *s = load_tn();
    s->TN_flags |= TN_VOLATILE;
    TN *v = Gen_TN(4, 0);
    t.build(OP_LOAD, OP_STORE, s, v, fg::Make_Ins(OP_IADD, v, {Gen_TN(4, 0), Gen_Literal_TN(3, 4, 0)}));
    fg::Append_Cell(t.u.bb, t.load);
    EXPECT_FALSE(t.forwarded());
    int32_t loads = 0;
    for (INS *I : cells_of(t.u.bb)) loads += I == t.load;
    EXPECT_EQ(loads, 2);
}

TEST(LocOptForwarding, TrackingBoundOf250Instructions) {
    for (int32_t n : {250, 251}) {
        StoreLoad t;
        TN *v = Gen_TN(4, 0);
        t.build(OP_LOAD, OP_STORE, load_tn(), v, fg::Make_Ins(OP_IADD, v, {Gen_TN(4, 0), Gen_Literal_TN(3, 4, 0)}));
        while (fg::Ins_Count(t.u.bb) < n) fg::Append_Cell(t.u.bb, fg::Make_Ins(OP_IADD, Gen_TN(4, 0), {Gen_TN(4, 0), t.lit0}));
        t.u.run();
        INSCH *c = t.u.bb->BB_firstINSCH;
        while (c->INSCH_ins != t.store) c = c->INSCH_next;
        bool copy = c->INSCH_next->INSCH_ins->INS_opcode == OP_REGCOPY;
        EXPECT_EQ(copy, n == 250) << n;
        EXPECT_EQ(Loc_Opt_Tracking_Done, n == 250 ? 1 : 0) << n;
    }
}

// --- Earlier stores --------------------------------------------------------------------------

struct TwoStores {
    Unit u;
    TN *base = Gen_TN(4, 0), *lit0 = Gen_Literal_TN(0, 4, 0);
    TN *loaded = load_tn();
    INS *first, *second;
    TwoStores(int32_t op1, int32_t op2, int32_t trace9 = 0) : u(trace9) {
        TN *s1 = store_tn(loaded), *s2 = store_tn(loaded);
        first = fg::Make_Ins(op1, s1, {Gen_TN(4, 0), base, lit0});
        second = fg::Make_Ins(op2, s2, {Gen_TN(4, 0), base, lit0});
        s1->TN_def = first;
        s2->TN_def = second;
        fg::Append_Cell(u.bb, first);
        fg::Append_Cell(u.bb, second);
        fg::Append_Cell(u.bb, fg::Make_Ins(OP_IADD, Gen_TN(4, 0), {base, base}));
    }
    bool first_kept() {
        u.run();
        for (INS *I : cells_of(u.bb))
            if (I == first) return true;
        return false;
    }
};

TEST(LocOptPrevStore, SameOpcodeDeletesTheFirst) {
    TwoStores t(OP_STORE, OP_STORE);
    EXPECT_FALSE(t.first_kept());
}

TEST(LocOptPrevStore, AnotherOpcodeKeepsIt) {
    TwoStores t(OP_STORE, OP_STOREHALF);
    EXPECT_TRUE(t.first_kept()) << "a half-word store leaves two bytes of the word";
    TwoStores u(OP_STOREDOUBLE, OP_STORE);
    EXPECT_TRUE(u.first_kept());
}

TEST(LocOptPrevStore, KeptUnderTraceSwitchAndWithDebugInformation) {
    TwoStores t(OP_STORE, OP_STORE, 0x20);
    EXPECT_TRUE(t.first_kept());
    TwoStores d(OP_STORE, OP_STORE);
    int32_t saved = Symbolic_Debug_Mode;
    Symbolic_Debug_Mode = 1;
    EXPECT_TRUE(d.first_kept()) << "debug information at -Xmopt=1";
    Symbolic_Debug_Mode = saved;
}

TEST(LocOptPrevStore, ALoadBetweenKeepsIt) {
    // Without tracking the load stays a load (with it, it would become a copy of the value).
    TwoStores t(OP_STORE, OP_STORE, 0x10);
    INS *ld = fg::Make_Ins(OP_LOAD, t.loaded, {t.base, t.lit0});
    t.loaded->TN_def = ld;
    Insert_INS(t.u.bb, ld, t.u.bb->BB_firstINSCH, 0);
    EXPECT_TRUE(t.first_kept());
}

TEST(LocOptPrevStore, VolatileStoreKept) {
    TwoStores t(OP_STORE, OP_STORE);
    t.first->INS_TN->TN_flags |= TN_VOLATILE;
    EXPECT_TRUE(t.first_kept());
}

// --- Register bindings -----------------------------------------------------------------------

TEST(LocOptBindings, FirstDefinitionLiveOnEntryAndLastLiveOnExitKept) {
    struct Row {
        const char *what;
        bool in, out, invariant;
        int32_t kept;  // cells of t = a + b left of the two
    } rows[] = {
        {"no binding: the second deleted", false, false, false, 1},
        {"live on exit: the last kept", false, true, false, 2},
        {"live on entry only: the second deleted", true, false, false, 1},
        // Its binding counts as the first definition, so the operands are not numbered before the
        // second, which therefore computes nothing known.
        {"invariant live on entry: its first definition kept", true, false, true, 2},
    };
    for (const Row &r : rows) {
        Unit u(0x10);
        TN *a = Gen_TN(4, 0), *b = Gen_TN(4, 0), *t = Gen_TN(4, 0);
        if (r.invariant) t->TN_flags |= TN_INVARIANT;
        INS *add = fg::Make_Ins(OP_IADD, t, {a, b});
        t->TN_def = add;
        fg::Append_Cell(u.bb, add);
        fg::Append_Cell(u.bb, add);
        fg::Append_Cell(u.bb, fg::Make_Ins(OP_IADD, Gen_TN(4, 0), {t, t}));
        if (r.in || r.out) Build_GRB(t, 3, u.bb, r.in, r.out);
        else Build_GRB(a, 3, u.bb, 1, 0);  // the block has bindings, t none
        u.run();
        int32_t kept = 0;
        for (INS *I : cells_of(u.bb)) kept += I == add;
        EXPECT_EQ(kept, r.kept) << r.what;
    }
}

TEST(LocOptBindings, InvariantLiveOnEntryFirstDefinitionTraced) {
    Unit u(0x2 | 0x10);
    TN *a = Gen_TN(4, 0), *t = Gen_TN(4, 0);
    t->TN_flags |= TN_INVARIANT;
    INS *add = fg::Make_Ins(OP_IADD, t, {a, a});
    t->TN_def = add;
    fg::Append_Cell(u.bb, add);
    fg::Append_Cell(u.bb, fg::Make_Ins(OP_IADD, Gen_TN(4, 0), {t, t}));
    fg::Append_Cell(u.bb, fg::Make_Ins(OP_IADD, Gen_TN(4, 0), {a, t}));
    fg::Append_Cell(u.bb, fg::Make_Ins(OP_IADD, Gen_TN(4, 0), {a, a}));
    Build_GRB(t, 3, u.bb, 1, 0);
    irtest::TraceCapture cap;
    u.run();
    EXPECT_NE(cap.text().find("LIVEIN CALL interference for TN" + std::to_string(t->TN_number) + " in BB:1"),
              std::string::npos) << cap.text();
    EXPECT_EQ(fg::Ins_Count(u.bb), 4);
}

// --- The whole-unit entry --------------------------------------------------------------------

TEST(LocOptUnit, SkipsFlaggedBlocksAndNothingAtMopt0) {
    for (int32_t mopt : {0, 1}) {
        for (uint32_t flag : {0u, 1u << 26, 1u << 27}) {
            Unit u(0, mopt);
            TN *a = Gen_TN(4, 0), *t = Gen_TN(4, 0);
            INS *add = fg::Make_Ins(OP_IADD, t, {a, a});
            fg::Append_Cell(u.bb, add);
            fg::Append_Cell(u.bb, add);
            fg::Append_Cell(u.bb, fg::Make_Ins(OP_IADD, Gen_TN(4, 0), {t, t}));
            u.bb->BB_flag |= flag;
            Loc_Opt_First_Run = 1;
            Loc_Opt_PU();
            EXPECT_EQ(fg::Ins_Count(u.bb), mopt >= 1 && !flag ? 2 : 3) << mopt << " " << flag;
            EXPECT_EQ(Loc_Opt_First_Run, mopt >= 1 ? 0 : 1);
            Loc_Opt_First_Run = 0;
        }
    }
}

TEST(LocOptUnit, TrivialBlocksUntouched) {
    Unit u;
    TN *a = Gen_TN(4, 0), *t = Gen_TN(4, 0);
    INS *add = fg::Make_Ins(OP_IADD, t, {a, a});
    fg::Append_Cell(u.bb, add);
    fg::Append_Cell(u.bb, fg::Make_Ins(OP_IADD, Gen_TN(4, 0), {t, t}));
    EXPECT_EQ(u.run(), 0);
    // Two cells defining the same TN are not trivial.
    Unit v;
    fg::Append_Cell(v.bb, add);
    fg::Append_Cell(v.bb, add);
    EXPECT_EQ(v.run(), 1);
    EXPECT_EQ(fg::Ins_Count(v.bb), 1);
}

}  // namespace loc_opt_test

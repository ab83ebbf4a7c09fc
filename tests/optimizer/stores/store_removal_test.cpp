// Removal of redundant reference stores on units built in memory. The main check is an
// independent reference: over random flow graphs (loops and branches back to the entry
// included), a store of the copy into its variable is redundant exactly when, on every path from
// the entry, the last event on the variable before it is such a store and not a register copy
// into the copy; with no event on a path the memory counts as valid, except in the save mode.
// Paths are enumerated with every block at most twice, which reaches every possible last event.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <vector>

#include "core/diag/trace.h"
#include "core/ir/symtab.h"
#include "core/md/opcode_codes.h"
#include "core/run/controls.h"
#include "core/support/memory.h"
#include "core/unit/bb.h"
#include "core/unit/expr_tree.h"
#include "core/unit/ins.h"
#include "core/unit/tn.h"
#include "core/unit/tree_node.h"
#include "optimizer/stores/store_removal.h"
#include "tests/optimizer/flow_graph.h"

namespace store_removal_test {

// The controls the step reads, restored after each test.
struct Controls {
    int32_t rows[4] = {CTRL_reg, CTRL_xopt, CTRL_fcm, CTRL_save};
    intptr_t saved[4];
    Controls() {
        for (int32_t i = 0; i < 4; i++) saved[i] = Control_Table[rows[i]].current;
        set(1, 0, 0);
    }
    ~Controls() {
        for (int32_t i = 0; i < 4; i++) Control_Table[rows[i]].current = saved[i];
        Clear_Trace(12, 2);
        Store_Removal_Reset();
    }
    void set(int32_t reg, int32_t xopt, int32_t fcm) {
        Control_Table[CTRL_reg].current = reg;
        Control_Table[CTRL_xopt].current = xopt;
        Control_Table[CTRL_fcm].current = fcm;
        Control_Table[CTRL_save].current = 0;
    }
};

TY *int_type() {
    TY *t = static_cast<TY *>(pu_alloc(sizeof(TY)));
    *t = TY{};
    t->TY_size = 4;
    t->TY_kind = KIND_SCALAR;
    t->TY_btype = 3;  // I4
    return t;
}

// A register variable with a radical copy TN (a variable on the placeholder base is always one).
struct Var {
    ST *sym;
    TN *copy;
};
Var reg_var(const char *name, ST *base = &Bour_Sym) {
    ST *s = static_cast<ST *>(pu_alloc(sizeof(ST)));
    *s = ST{};
    s->ST_name = const_cast<char *>(name);
    s->ST_moreflags = CLASS_VAR;
    s->ST_flags = uint32_t(SC_LOCAL) << 4;
    s->ST_type = int_type();
    s->ST_base = base;
    // Off the placeholder base, the form word makes it a register variable.
    if (base != &Bour_Sym) s->ST_flags |= 0x50000000u;
    TN *c = fg::Tn();
    c->TN_flags |= TN_RADICAL;
    s->STV_copy_TN = c;
    return {s, c};
}

ST *func_sym() {
    ST *s = static_cast<ST *>(pu_alloc(sizeof(ST)));
    *s = ST{};
    s->ST_name = const_cast<char *>("sub");
    s->ST_moreflags = CLASS_FUNC;
    return s;
}

// The call sequence's first instruction, whose tree takes the arguments given.
INS *initcall(BB *b, std::vector<ND *> args) {
    std::vector<ND *> kids{Make_Id_Node(func_sym())};
    for (ND *a : args) kids.push_back(a);
    INS *ins = fg::Ins(b, OP_INITCALL, fg::Tn(), {fg::Lit(0)});
    ins->INS_AST = Make_NodeN(TO_CALL, int32_t(kids.size()), kids.data());
    return ins;
}
ND *by_ref(const Var &v) { return Make_Node1(TO_REF, Make_Id_Node(v.sym)); }

// value stored into the variable's memory, with the front end's tree.
INS *store(BB *b, const Var &v, TN *value = nullptr) {
    TN *m = fg::Tn();
    m->TN_flags |= TN_DUMMY | TN_STORE;
    INS *ins = fg::Ins(b, OP_STORE, m, {value ? value : v.copy, fg::Lit(0), fg::Lit(8)});
    ins->INS_AST = Make_Node2(TO_LET, Make_Id_Node(v.sym), Make_Id_Node(v.sym));
    return ins;
}
INS *regcopy(BB *b, const Var &v) {
    TN *d = fg::Tn();
    d->TN_flags |= TN_DUMMY;
    return fg::Ins(b, OP_REGCOPY, d, {fg::Tn(), v.copy});
}

bool in_chain(const INS *ins) {
    for (BB *b = First_BB; b; b = b->BB_next)
        for (INSCH *c = b->BB_firstINSCH; c; c = c->INSCH_next)
            if (c->INSCH_ins == ins) return true;
    return false;
}
int32_t count_op(int32_t op) {
    int32_t n = 0;
    for (BB *b = First_BB; b; b = b->BB_next)
        for (INSCH *c = b->BB_firstINSCH; c; c = c->INSCH_next) n += c->INSCH_ins->INS_opcode == op;
    return n;
}

// --- The path reference --------------------------------------------------------------------

enum Event { STORE_EV, COPY_EV };
struct Shape {
    int32_t n;
    std::vector<std::vector<Event>> events;  // by block 1..n
    std::vector<std::vector<int32_t>> succ;  // by block
};

bool all_reachable(const Shape &s) {
    std::vector<int32_t> seen(size_t(s.n + 1), 0);
    std::function<void(int32_t)> reach = [&](int32_t b) {
        if (seen[size_t(b)]++) return;
        for (int32_t t : s.succ[size_t(b)]) reach(t);
    };
    reach(1);
    for (int32_t b = 1; b <= s.n; b++)
        if (!seen[size_t(b)]) return false;
    return true;
}

// A graph whose blocks the entry all reaches, as the flow-graph clean-up leaves them.
Shape random_shape(std::mt19937 &rng) {
    Shape s;
    s.n = 1 + int32_t(rng() % 6);
    s.events.assign(size_t(s.n + 1), {});
    s.succ.assign(size_t(s.n + 1), {});
    for (int32_t b = 1; b <= s.n; b++) {
        int32_t k = int32_t(rng() % 4);
        for (int32_t i = 0; i < k; i++) s.events[size_t(b)].push_back(rng() % 3 ? STORE_EV : COPY_EV);
        int32_t kind = int32_t(rng() % 4);  // 0 return, 1 goto, 2-3 logif
        if (b == s.n && kind == 1) kind = 0;
        if (kind == 1) s.succ[size_t(b)] = {1 + int32_t(rng() % uint32_t(s.n))};
        if (kind >= 2 && s.n > 1) {
            int32_t t = 1 + int32_t(rng() % uint32_t(s.n)), f = 1 + int32_t(rng() % uint32_t(s.n));
            if (t == f) f = t % s.n + 1;
            s.succ[size_t(b)] = {t, f};
        }
    }
    return all_reachable(s) ? s : random_shape(rng);
}

// For each (block, index) of a store: whether every path from the entry finds the last event a
// store (no event: valid unless entry_invalid).
std::set<std::pair<int32_t, int32_t>> reference(const Shape &s, bool entry_invalid) {
    std::set<std::pair<int32_t, int32_t>> redundant;
    for (int32_t target = 1; target <= s.n; target++)
        for (size_t at = 0; at < s.events[size_t(target)].size(); at++) {
            if (s.events[size_t(target)][at] != STORE_EV) continue;
            bool reached = false, all_valid = true;
            std::vector<int32_t> visits(size_t(s.n + 1), 0);
            // last: -1 no event yet, 0 copy, 1 store
            std::function<void(int32_t, int32_t)> walk = [&](int32_t b, int32_t last) {
                if (visits[size_t(b)] >= 2 || !all_valid) return;
                visits[size_t(b)]++;
                if (b == target) {
                    int32_t l = last;
                    for (size_t i = 0; i < at; i++) l = s.events[size_t(b)][i] == STORE_EV ? 1 : 0;
                    reached = true;
                    if (!(l == 1 || (l == -1 && !entry_invalid))) all_valid = false;
                }
                int32_t out = last;
                for (Event e : s.events[size_t(b)]) out = e == STORE_EV ? 1 : 0;
                for (int32_t t : s.succ[size_t(b)]) walk(t, out);
                visits[size_t(b)]--;
            };
            walk(1, -1);
            if (reached && all_valid) redundant.insert({target, int32_t(at)});
        }
    return redundant;
}

std::string describe(const Shape &s) {
    std::string out;
    for (int32_t b = 1; b <= s.n; b++) {
        out += std::to_string(b) + ":";
        for (Event e : s.events[size_t(b)]) out += e == STORE_EV ? " store" : " copy";
        out += " ->";
        for (int32_t t : s.succ[size_t(b)]) out += " " + std::to_string(t);
        out += "\n";
    }
    return out;
}

TEST(StoreRemoval, MatchesThePathReferenceOnRandomGraphs) {
    std::mt19937 rng(57);
    for (int32_t round = 0; round < 400; round++) {
        Shape s = random_shape(rng);
        bool save = round % 2 == 1;
        Controls c;
        if (save) Set_Trace(12, 2);
        std::set<std::pair<int32_t, int32_t>> expected = reference(s, save);
        std::set<std::pair<int32_t, int32_t>> got;
        {
            fg::Graph g(s.n);
            Var x = reg_var("x");
            std::vector<std::vector<INS *>> stores(size_t(s.n + 1));
            for (int32_t b = 1; b <= s.n; b++) {
                for (Event e : s.events[size_t(b)]) {
                    if (e == STORE_EV) stores[size_t(b)].push_back(store(g[b], x));
                    else {
                        regcopy(g[b], x);
                        stores[size_t(b)].push_back(nullptr);
                    }
                }
                const std::vector<int32_t> &succ = s.succ[size_t(b)];
                if (succ.empty()) fg::Return(g[b]);
                else if (succ.size() == 1) fg::Goto(g[b], g[succ[0]]);
                else fg::Logif(g[b], 1, fg::Tn(), fg::Tn(), g[succ[0]], g[succ[1]]);
            }
            initcall(g[1], {by_ref(x)});
            int32_t ucopies_before = count_op(OP_UCOPY);
            Store_Removal();
            for (int32_t b = 1; b <= s.n; b++)
                for (size_t i = 0; i < stores[size_t(b)].size(); i++)
                    if (stores[size_t(b)][i] && !in_chain(stores[size_t(b)][i])) got.insert({b, int32_t(i)});
            // In the save mode the stores found by the data flow become uses of the copy; those
            // found within their block go.
            if (!save) EXPECT_EQ(count_op(OP_UCOPY), ucopies_before);
            EXPECT_EQ(Store_Removal_Kept_Count(), 1);
        }
        ASSERT_EQ(got, expected) << "round " << round << (save ? " (save mode)" : "") << "\n" << describe(s);
    }
}

TEST(StoreRemoval, EntryBlockOnALoopKeepsItsFirstStoreInSaveMode) {
    // 1 (entry): store x; 2: back to 1 or on to 3. In the save mode the memory is not valid on
    // entry, so the store is needed on the first pass, although the loop's edge finds it valid.
    Controls c;
    Set_Trace(12, 2);
    fg::Graph g(3);
    Var x = reg_var("x");
    INS *s = store(g[1], x);
    initcall(g[1], {by_ref(x)});
    fg::Logif(g[2], 1, fg::Tn(), fg::Tn(), g[1], g[3]);
    Store_Removal();
    EXPECT_TRUE(in_chain(s));
    EXPECT_EQ(count_op(OP_UCOPY), 0);
}

TEST(StoreRemoval, ItemsFromReferencesAndRadicalStructures) {
    Controls c;
    fg::Graph g(1);
    Var a = reg_var("a"), b = reg_var("b"), p = reg_var("p"), q = reg_var("q"), v = reg_var("v");
    ST *mem = reg_var("m").sym;
    mem->ST_flags |= 0x80;  // address taken: no register variable
    ND *rad = Make_NodeN(TO_RAD_STRUCT, 2, std::vector<ND *>{Make_Id_Node(p.sym), Make_Id_Node(q.sym)}.data());
    ND *half = Make_NodeN(TO_RAD_STRUCT, 2, std::vector<ND *>{Make_Id_Node(v.sym), Make_Id_Node(mem)}.data());
    initcall(g[1], {Make_Node1(TO_VAL, Make_Id_Node(b.sym)), by_ref(a), Make_Node1(TO_REF, rad),
                    Make_Node1(TO_REF, half), Make_Node1(TO_REF, Make_Id_Node(mem))});
    // The first kid is the callee, never an argument.
    initcall(g[1], {});
    EXPECT_EQ(Find_Redundant_Ref_Stores(), 3);
    Store_Removal();
    EXPECT_TRUE(Store_Removal_Keeps_TN(a.copy));
    EXPECT_TRUE(Store_Removal_Keeps_TN(p.copy));
    EXPECT_TRUE(Store_Removal_Keeps_TN(q.copy));
    EXPECT_FALSE(Store_Removal_Keeps_TN(b.copy));  // by value
    EXPECT_FALSE(Store_Removal_Keeps_TN(v.copy));  // its partner is no register variable
    EXPECT_FALSE(Store_Removal_Keeps_TN(fg::Lit(3)));
    EXPECT_FALSE(Store_Removal_Keeps_TN(nullptr));
}

TEST(StoreRemoval, StoresTheItemsDoNotNameAreLeftAlone) {
    Controls c;
    fg::Graph g(1);
    Var x = reg_var("x"), y = reg_var("y");
    INS *s1 = store(g[1], x);
    INS *other1 = store(g[1], y);
    INS *other2 = store(g[1], y);  // y is not passed by reference
    INS *s2 = store(g[1], x);      // x's memory still holds the copy: deleted
    initcall(g[1], {by_ref(x)});
    // Another value written into x's memory makes it stale, as a register copy does.
    INS *foreign = store(g[1], x, fg::Tn());
    INS *s3 = store(g[1], x);
    Store_Removal();
    EXPECT_FALSE(in_chain(s1));  // valid on entry
    EXPECT_TRUE(in_chain(other1));
    EXPECT_TRUE(in_chain(other2));
    EXPECT_FALSE(in_chain(s2));
    EXPECT_TRUE(in_chain(foreign));
    EXPECT_TRUE(in_chain(s3));
}

TEST(StoreRemoval, VolatileStoresStay) {
    Controls c;
    fg::Graph g(1);
    Var x = reg_var("x");
    store(g[1], x);
    INS *v = store(g[1], x);
    v->INS_TN->TN_flags |= TN_VOLATILE;
    initcall(g[1], {by_ref(x)});
    Store_Removal();
    EXPECT_TRUE(in_chain(v));
}

TEST(StoreRemoval, StaticVariablesKeepAUseOfTheCopy) {
    Controls c;
    ST data{};
    ST *saved = Data_Sym;
    Data_Sym = &data;
    {
        fg::Graph g(2);
        Var x = reg_var("x", &data);
        INS *s = store(g[2], x);
        initcall(g[2], {by_ref(x)});
        Store_Removal();
        EXPECT_FALSE(in_chain(s));
        ASSERT_EQ(count_op(OP_UCOPY), 1);
        INS *u = g[2]->BB_firstINSCH->INSCH_ins;
        EXPECT_EQ(u->INS_opcode, OP_UCOPY);
        EXPECT_EQ(u->INS_opnd[0], x.copy);
        EXPECT_EQ(u->INS_TN->TN_def, u);
        EXPECT_EQ(u->INS_TN->TN_size, x.copy->TN_size);
        EXPECT_EQ(u->INS_AST, s->INS_AST);
    }
    Data_Sym = saved;
}

TEST(StoreRemoval, StoreCountAndTheControls) {
    struct Row {
        int32_t reg, xopt, fcm, count, deleted;
    } rows[] = {
        {0, 0, 0, 0, 0},  // nothing at all
        {0, 0, 1, 3, 0},  // only the count
        {1, 0, 0, 3, 1}, {0, 1, 0, 3, 1}, {1, 2, 1, 3, 1},
    };
    for (const Row &r : rows) {
        Controls c;
        c.set(r.reg, r.xopt, r.fcm);
        fg::Graph g(1);
        Var x = reg_var("x");
        regcopy(g[1], x);
        store(g[1], x);
        store(g[1], x);
        store(g[1], reg_var("y"));
        initcall(g[1], {by_ref(x)});
        Store_Removal();
        EXPECT_EQ(Store_Count, r.count) << r.reg << r.xopt << r.fcm;
        EXPECT_EQ(count_op(OP_STORE), 3 - r.deleted) << r.reg << r.xopt << r.fcm;
        EXPECT_EQ(Store_Removal_Kept_Count(), r.deleted ? 1 : 0);
    }
}

TEST(StoreRemoval, TheKeptSetGoesWithTheUnit) {
    Controls c;
    {
        fg::Graph g(1);
        Var x = reg_var("x");
        store(g[1], x);
        initcall(g[1], {by_ref(x)});
        Store_Removal();
        EXPECT_EQ(Store_Removal_Kept_Count(), 1);
    }
    EXPECT_EQ(Store_Removal_Kept_Count(), 0);
    // A unit with calls but no reference argument keeps nothing.
    fg::Graph g(1);
    Var x = reg_var("x");
    store(g[1], x);
    initcall(g[1], {Make_Node1(TO_VAL, Make_Id_Node(x.sym))});
    Store_Removal();
    EXPECT_EQ(Store_Removal_Kept_Count(), 0);
    EXPECT_EQ(count_op(OP_STORE), 1);
}

TEST(StoreRemoval, TracesTheSearchAndTheDeletions) {
    Controls c;
    fg::Graph g(2);
    Var x = reg_var("x");
    regcopy(g[1], x);
    store(g[1], x);
    store(g[1], x);
    store(g[2], x);
    initcall(g[2], {by_ref(x)});
    Set_Trace(12, 1);
    irtest::TraceCapture cap;
    Store_Removal();
    std::string t = cap.text();
    Clear_Trace(12, 1);
    EXPECT_NE(t.find("Delete STOREs calculation:\n"), std::string::npos) << t;
    EXPECT_NE(t.find("  ref arg \"x\" (copy tn"), std::string::npos) << t;
    EXPECT_NE(t.find("1 TNs may have redundant STORE deleted.\n"), std::string::npos) << t;
    EXPECT_NE(t.find("\nexposed_ref_arg[2] (1 bits in bitvector)\n"), std::string::npos) << t;
    EXPECT_NE(t.find("   mem_valid_in[2] (1 bits in bitvector)\n0:80000000\n"), std::string::npos) << t;
    EXPECT_NE(t.find("Delete redundant store in BB:2\n"), std::string::npos) << t;
    EXPECT_NE(t.find("\n2 STORE instructions deleted.\n\n"), std::string::npos) << t;
}

}  // namespace store_removal_test

namespace store_removal_test {

TEST(StoreRemoval, ExposedStoresOfABlockGoInTheOrderOfTheirItems) {
    // y is numbered before x (the call takes y first), x's store comes first in block 2: the
    // deletions follow the item numbers, and only the first store of each item is a candidate.
    Controls c;
    fg::Graph g(2);
    Var x = reg_var("x"), y = reg_var("y");
    initcall(g[1], {by_ref(y), by_ref(x)});
    INS *sx = store(g[2], x);
    INS *sy = store(g[2], y);
    Set_Trace(12, 1);
    irtest::TraceCapture cap;
    Store_Removal();
    std::string t = cap.text();
    Clear_Trace(12, 1);
    EXPECT_FALSE(in_chain(sx));
    EXPECT_FALSE(in_chain(sy));
    size_t first = t.find("Delete redundant store in BB:2\n"), second = t.find("Delete redundant store in BB:2\n", first + 1);
    ASSERT_NE(second, std::string::npos) << t;
    char ytn[32];
    snprintf(ytn, sizeof ytn, "OP_STORE(TN%d", int(y.copy->TN_number));
    EXPECT_LT(t.find(ytn, first), second) << t;
    EXPECT_EQ(Delete_Redundant_Store(g[2], x.copy), 0);  // nothing left to find
}

}  // namespace store_removal_test

// The first scheduling pass's dependence graph on hand-made blocks: two whole dumps under the
// graph trace (between them every kind of edge the builder makes, in the order the lists hold
// them), the memory edges and the reasons that remove one, the carry and condition locks, the
// first branch, the global-register anti edges, the traces, and the definer map's growth.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "codegen/cgins.h"
#include "codegen/sched/sched_dep.h"
#include "codegen/sched/sched_dep_internal.h"
#include "core/unit/bb.h"
#include "core/ir/symtab.h"
#include "core/md/opcode_codes.h"
#include "core/run/controls.h"
#include "core/unit/expr_tree.h"
#include "core/unit/ins.h"
#include "core/md/opcodes.h"
#include "core/tcon/tcon_settings.h"
#include "core/unit/tn.h"
#include "core/unit/tree_node.h"
#include "core/diag/trace.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/grb.h"
#include "tests/codegen/sched/dep_block.h"
#include "tests/core/ir_unit_fixture.h"
#include "tests/core/md/md_stop_guard.h"

namespace {

using boundtest::num;
using boundtest::PAIR_R3;
using boundtest::R4;
using boundtest::R5;
using boundtest::reg;
using deptest::bound;
using deptest::Edges;
using irtest::TraceCapture;

struct sched_dep : deptest::DepBlock {};

// One instruction of a dump worked out by hand: its text and its two lists, head first.
struct DumpRow {
    std::string text;
    std::vector<std::pair<int, const char *>> preds, succs;
};

std::string dump(int bb_num, const std::vector<DumpRow> &rows, bool with_edges) {
    const std::string eq(64, '=');
    std::string s = "\n" + eq + "\nBB:" + std::to_string(bb_num) + " -- Dependency Graph\n" + eq + "\n";
    auto edge = [&rows](int other, const char *kind) {
        char num[8];
        snprintf(num, sizeof num, "%2d", other);
        return std::string("<cgdd>\t") + kind + "\td:0\t" + num + ": " + rows[size_t(other)].text + "\n";
    };
    for (size_t i = 0; i < rows.size(); i++) {
        const std::string n = std::to_string(i);
        s += "<cgdd> " + n + ": Predecessors: >>>\t" + rows[i].text + "\t<<<\n";
        if (with_edges)
            for (auto &p : rows[i].preds) s += edge(p.first, p.second);
        s += "<cgdd> " + n + ": Successors:   ...\t" + rows[i].text + "\t...\n";
        if (with_edges)
            for (auto &p : rows[i].succs) s += edge(p.first, p.second);
    }
    return s + eq + "\n";
}

// An IR instruction of the front end as a chain cell holds it: `flag` (TN_LOAD, TN_STORE or 0)
// on its result, and its access tree.
INS *ir_access(int32_t opcode, uint32_t flag, ND *tree = nullptr) {
    INS *ins = Gen_INS(1);
    ins->INS_opcode = int16_t(opcode);
    ins->INS_TN = Gen_TN(4, 0);
    ins->INS_TN->TN_flags |= flag;
    ins->INS_AST = tree;
    return ins;
}

}  // namespace

// A load, a use, a redefinition of the loaded TN, a compare and the branch: value edges by TN,
// the compare's lock on the branch, everything before the branch into it, the stop after it.
TEST_F(sched_dep, DumpOfValuesLockAndBranch) {
    TN *p = reg(), *t1 = reg(), *t2 = reg(), *c = reg();  // TN11 .. TN14
    start();                                               // $TN15
    put(MOP_l, t1, {p, num(0)});
    put(MOP_addi, t2, {t1, num(1)});
    put(MOP_addi, t1, {p, num(4)});
    CGINS *cmp = put(MOP_cmpi, c, {t2, num(0)});
    put(MOP_bc, nullptr, {c, num(12), num(2), num(5)});  // $TN16
    stop();                                              // $TN17
    std::vector<DumpRow> rows = {
        {"OP_NOOP_START\t--> $TN15", {}, {{5, "BRANCH"}, {6, "MISC"}, {3, "REG-IN"}, {1, "REG-IN"}}},
        {"lwz\tTN12,0x0(TN11)", {{0, "REG-IN"}}, {{5, "BRANCH"}, {3, "REG-OUT"}, {2, "REG-IN"}}},
        {"addi\tTN13,TN12,0x1", {{1, "REG-IN"}}, {{5, "BRANCH"}, {4, "REG-IN"}, {3, "REG-ANT"}}},
        {"addi\tTN12,TN11,0x4", {{2, "REG-ANT"}, {1, "REG-OUT"}, {0, "REG-IN"}}, {{5, "BRANCH"}}},
        {"cmpi\tTN14,0x0,TN13,0x0", {{2, "REG-IN"}}, {{5, "BRANCH"}, {5, "REG-IN"}, {5, "LOCK1"}}},
        {"bc\t0xc,0x2,<tmp_label_5>\t--> $TN16",
         {{4, "BRANCH"}, {2, "BRANCH"}, {1, "BRANCH"}, {0, "BRANCH"}, {3, "BRANCH"}, {4, "REG-IN"}, {4, "LOCK1"}},
         {{6, "MISC"}}},
        {"OP_NOOP_STOP\t--> $TN17", {{5, "MISC"}, {0, "MISC"}}, {}},
    };
    Set_Trace(18, 4);
    std::string out;
    {
        TraceCapture t;
        CG_Prep_BB(&bb);
        out = t.text();
    }
    EXPECT_EQ(out, dump(3, rows, false) + dump(3, rows, true));
    EXPECT_EQ(depcheck::Dep_Graph_Problems(&bb), "");
    EXPECT_NE(cmp->CGINS_flags & CGF_COND_HOLDER, 0u);
}

// A call after its argument set-up, a store, a load of the same place and a store beside it, a
// carry pair and the return branch: memory kinds, the call's edges, LOCK2 and RETURN.
TEST_F(sched_dep, DumpOfMemoryCallCarryAndReturn) {
    bb.BB_ending_type = BB_RETURN;
    TN *v = reg(), *p = reg(), *x = reg(), *s = reg(), *h = reg(), *lr = reg();  // TN11 .. TN16
    start();                                                                       // $TN17
    put(OP_NOOP_INITCALL, nullptr, {}, CGF_CALL_SEQ);                              // $TN18
    put(MOP_bl, nullptr, {Gen_String_Literal_TN("f", 0)}, CGF_CALL);               // $TN19
    put(MOP_st, nullptr, {v, p, num(0)});                                          // $TN20
    put(MOP_l, x, {p, num(0)});
    put(MOP_st, nullptr, {x, p, num(4)});  // $TN21
    CGINS *addc = put(MOP_a, s, {x, v});
    put(MOP_adde, h, {s, v});
    put(MOP_blr, nullptr, {lr, num(20), num(0)});  // $TN22
    stop();                                        // $TN23
    std::vector<DumpRow> rows = {
        {"OP_NOOP_START\t--> $TN17",
         {},
         {{8, "BRANCH"}, {1, "MISC"}, {8, "REG-IN"}, {7, "REG-IN"}, {6, "REG-IN"}, {5, "REG-IN"}, {4, "REG-IN"},
          {3, "REG-IN"}}},
        {"OP_NOOP_INITCALL\t--> $TN18", {{0, "MISC"}}, {{8, "BRANCH"}, {2, "PR-CALL"}, {2, "MISC"}}},
        {"bl\tf\t--> $TN19",
         {{1, "PR-CALL"}, {1, "MISC"}},
         {{8, "BRANCH"}, {9, "PO-CALL"}, {8, "PO-CALL"}, {7, "PO-CALL"}, {6, "PO-CALL"}, {5, "PO-CALL"},
          {4, "PO-CALL"}, {3, "PO-CALL"}}},
        {"stw\tTN11,0x0(TN12)\t--> $TN20", {{0, "REG-IN"}, {2, "PO-CALL"}}, {{8, "BRANCH"}, {5, "MEM-OUT"}, {4, "MEM-IN"}}},
        {"lwz\tTN13,0x0(TN12)",
         {{3, "MEM-IN"}, {0, "REG-IN"}, {2, "PO-CALL"}},
         {{8, "BRANCH"}, {6, "REG-IN"}, {5, "MEM-ANT"}, {5, "REG-IN"}}},
        {"stw\tTN13,0x4(TN12)\t--> $TN21",
         {{3, "MEM-OUT"}, {4, "MEM-ANT"}, {0, "REG-IN"}, {4, "REG-IN"}, {2, "PO-CALL"}},
         {{8, "BRANCH"}, {8, "RETURN"}}},
        {"addc\tTN14,TN13,TN11", {{0, "REG-IN"}, {4, "REG-IN"}, {2, "PO-CALL"}}, {{8, "BRANCH"}, {7, "REG-IN"}, {7, "LOCK2"}}},
        {"adde\tTN15,TN14,TN11",
         {{0, "REG-IN"}, {6, "REG-IN"}, {6, "LOCK2"}, {2, "PO-CALL"}},
         {{8, "BRANCH"}, {8, "RETURN"}}},
        {"bclr\t0x14,0x0\t--> $TN22",
         {{7, "BRANCH"}, {6, "BRANCH"}, {5, "BRANCH"}, {4, "BRANCH"}, {3, "BRANCH"}, {2, "BRANCH"}, {1, "BRANCH"},
          {0, "BRANCH"}, {7, "RETURN"}, {5, "RETURN"}, {0, "REG-IN"}, {2, "PO-CALL"}},
         {{9, "MISC"}}},
        {"OP_NOOP_STOP\t--> $TN23", {{8, "MISC"}, {2, "PO-CALL"}}, {}},
    };
    Set_Trace(18, 4);
    std::string out;
    {
        TraceCapture t;
        CG_Prep_BB(&bb);
        out = t.text();
    }
    EXPECT_EQ(out, dump(3, rows, false) + dump(3, rows, true));
    EXPECT_EQ(depcheck::Dep_Graph_Problems(&bb), "");
    EXPECT_NE(addc->CGINS_flags & CGF_COND_HOLDER, 0u);
}

// Memory edges by the relation of two accesses, on blocks of a few accesses between the markers.
TEST_F(sched_dep, MemoryEdgesByAccessPairs) {
    struct Case {
        const char *what;
        int32_t alias;  // control alias
        void (*build)(sched_dep *t);
        Edges want;
    };
    const Case cases[] = {
        {"two loads of one place: the second follows the first", 1,
         [](sched_dep *t) {
             TN *p = reg();
             t->put(MOP_l, reg(), {p, num(0)});
             t->put(MOP_l, reg(), {p, num(0)});
         },
         {"0->1 REG-IN", "0->2 REG-IN", "1->2 MISC", "0->3 MISC", "2->3 MISC"}},
        {"a store between: the second load follows the store", 1,
         [](sched_dep *t) {
             TN *p = reg(), *q = reg();
             t->put(MOP_l, reg(), {p, num(0)});
             t->put(MOP_st, nullptr, {reg(), q, num(0)});
             t->put(MOP_l, reg(), {p, num(0)});
         },
         {"0->1 REG-IN", "0->2 REG-IN", "0->3 REG-IN", "1->2 MEM-ANT", "2->3 MEM-IN", "0->4 MISC", "3->4 MISC"}},
        {"alias 3: words at base+0 and base+4 are apart", 3,
         [](sched_dep *t) {
             TN *p = reg();
             t->put(MOP_st, nullptr, {reg(), p, num(0)});
             t->put(MOP_st, nullptr, {reg(), p, num(4)});
         },
         {"0->1 REG-IN", "0->2 REG-IN", "0->3 MISC", "1->3 MISC", "2->3 MISC"}},
        {"alias 3: a doubleword at base+0 covers base+4", 3,
         [](sched_dep *t) {
             TN *p = reg();
             t->put(MOP_std, nullptr, {Gen_TN(8, 0), p, num(0)});
             t->put(MOP_st, nullptr, {reg(), p, num(4)});
         },
         {"0->1 REG-IN", "0->2 REG-IN", "1->2 MEM-OUT", "0->3 MISC", "2->3 MISC"}},
        {"alias 3: apart only when the base is not written between", 3,
         [](sched_dep *t) {
             TN *p = reg();
             t->put(MOP_st, nullptr, {reg(), p, num(0)});
             t->put(MOP_addi, p, {p, num(8)});
             t->put(MOP_st, nullptr, {reg(), p, num(4)});
         },
         {"0->1 REG-IN", "0->2 REG-IN", "0->2 REG-OUT", "1->2 REG-ANT", "0->3 REG-IN", "2->3 REG-IN", "1->3 MEM-OUT",
          "0->4 MISC", "3->4 MISC"}},
        {"alias 3: an update form moves its base, later offsets say nothing", 3,
         [](sched_dep *t) {
             TN *p = reg();
             t->put(MOP_stu, nullptr, {reg(), p, num(0)});
             t->put(MOP_st, nullptr, {reg(), p, num(4)});
         },
         {"0->1 REG-IN", "0->1 REG-OUT", "0->2 REG-IN", "1->2 REG-IN", "1->2 MEM-OUT", "0->3 MISC", "2->3 MISC"}},
        {"a volatile load of the same place before a store still leaves the store after an earlier load", 1,
         [](sched_dep *t) {
             TN *p = reg(), *q = reg(), *vol = reg();
             vol->TN_flags |= TN_VOLATILE;
             t->put(MOP_l, reg(), {q, num(0)});
             t->put(MOP_l, vol, {p, num(0)});
             t->put(MOP_st, nullptr, {reg(), p, num(0)});
         },
         {"0->1 REG-IN", "0->2 REG-IN", "0->3 REG-IN", "2->3 MEM-ANT", "1->3 MEM-ANT", "0->4 MISC", "3->4 MISC"}},
        {"two volatile loads: the second takes over what orders the first", 1,
         [](sched_dep *t) {
             TN *p = reg(), *vol = reg();
             vol->TN_flags |= TN_VOLATILE;
             t->put(MOP_st, nullptr, {reg(), reg(), num(8)});
             t->put(MOP_l, vol, {p, num(0)});
             t->put(MOP_l, reg(), {p, num(0)});
         },
         {"0->1 REG-IN", "0->2 REG-IN", "1->2 MEM-IN", "0->3 REG-IN", "1->3 MEM-IN", "0->4 MISC", "2->4 MISC",
          "3->4 MISC"}},
        {"a call ends the walk: the access follows the call only", 1,
         [](sched_dep *t) {
             TN *p = reg();
             t->put(MOP_st, nullptr, {reg(), p, num(0)});
             t->put(MOP_bl, nullptr, {Gen_String_Literal_TN("f", 0)}, CGF_CALL);
             t->put(MOP_l, reg(), {p, num(0)});
         },
         {"0->1 REG-IN", "1->2 PR-CALL", "2->3 PO-CALL", "2->4 PO-CALL", "0->3 REG-IN", "3->4 MISC"}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        bb = BB{};
        bb.BB_num = 3;
        Set_Control_Value(CTRL_alias, k.alias);
        start();
        k.build(this);
        stop();
        EXPECT_EQ(pass1(), k.want);
    }
}

// The three reasons that leave a memory edge out, each with its removal trace, and a stored
// value computed after the earlier store, which keeps the edge.
TEST_F(sched_dep, ReasonsThatRemoveAMemoryEdge) {
    auto tn = [](const TN *t) { return "TN" + std::to_string(t->TN_number); };
    auto dummy = [](const CGINS *c) { return "\t--> $TN" + std::to_string(c->CGINS_ins->INS_TN->TN_number); };
    Set_Trace(18, 0x20);
    {
        SCOPED_TRACE("reason 1: a store and a load of one zone");
        Set_Control_Value(CTRL_zone, 1);
        INSCH cell_a{}, cell_b{};
        cell_a.INSCH_zone = cell_b.INSCH_zone = 5;
        cell_a.INSCH_ins = ir_access(OP_STORE, TN_STORE);
        cell_b.INSCH_ins = ir_access(OP_LOAD, TN_LOAD);
        TN *v = reg(), *p = reg(), *q = reg(), *a = reg();
        start();
        CGINS *s = put(MOP_st, nullptr, {v, p, num(0)});
        CGINS *l = put(MOP_l, a, {q, num(0)});
        s->CGINS_insch = &cell_a;
        l->CGINS_insch = &cell_b;
        stop();
        TraceCapture t;
        EXPECT_EQ(pass1(), (Edges{"0->1 REG-IN", "0->2 REG-IN", "0->3 MISC", "1->3 MISC", "2->3 MISC"}));
        EXPECT_EQ(t.text(), "mem arc removal, BB3, Reason=1, CGINS1->CGINS2\n"
                            "        jp: 1 stw\t" + tn(v) + ",0x0(" + tn(p) + ")" + dummy(s) + "\n       \n"
                            "        ip: 2 lwz\t" + tn(a) + ",0x0(" + tn(q) + ")\n       \n"
                            "        jp_index=0,jp_size=4,ip_index=0,ip_size=4\n");
        Set_Control_Value(CTRL_zone, 0);
    }
    {
        SCOPED_TRACE("reason 2: words off one base, alias 3");
        bb = BB{};
        bb.BB_num = 3;
        Set_Control_Value(CTRL_alias, 3);
        TN *v = reg(), *w = reg(), *p = reg();
        start();
        CGINS *s1 = put(MOP_st, nullptr, {v, p, num(0)});
        CGINS *s2 = put(MOP_st, nullptr, {w, p, num(4)});
        stop();
        TraceCapture t;
        EXPECT_EQ(pass1(), (Edges{"0->1 REG-IN", "0->2 REG-IN", "0->3 MISC", "1->3 MISC", "2->3 MISC"}));
        EXPECT_EQ(t.text(), "mem arc removal, BB3, Reason=2, CGINS1->CGINS2\n"
                            "        jp: 1 stw\t" + tn(v) + ",0x0(" + tn(p) + ")" + dummy(s1) + "\n       \n"
                            "        ip: 2 stw\t" + tn(w) + ",0x4(" + tn(p) + ")" + dummy(s2) + "\n       \n"
                            "        jp_index=0,jp_size=4,ip_index=4,ip_size=4\n");
        Set_Control_Value(CTRL_alias, 1);
    }
    Set_Trace(TK_SWITCH, 30);
    {
        SCOPED_TRACE("reason 4: a marked value computed before the earlier store");
        bb = BB{};
        bb.BB_num = 3;
        bb.BB_flag = 1u << 19;
        TN *r = reg(), *v = reg(), *w = reg(), *p = reg(), *q = reg();
        v->TN_flags |= TN_ALIAS_MARK;
        start();
        put(MOP_addi, v, {r, num(1)});
        CGINS *s1 = put(MOP_st, nullptr, {w, p, num(0)});
        CGINS *s2 = put(MOP_st, nullptr, {v, q, num(0)});
        stop();
        TraceCapture t;
        EXPECT_EQ(pass1(), (Edges{"0->1 REG-IN", "0->2 REG-IN", "0->3 REG-IN", "1->3 REG-IN", "0->4 MISC", "2->4 MISC",
                                  "3->4 MISC"}));
        EXPECT_EQ(t.text(), "mem arc removal, BB3, Reason=4, CGINS2->CGINS3\n"
                            "        jp: 2 stw\t" + tn(w) + ",0x0(" + tn(p) + ")" + dummy(s1) + "\n       \n"
                            "        ip: 3 stw\t" + tn(v) + ",0x0(" + tn(q) + ")" + dummy(s2) + "\n       \n"
                            "        jp_index=0,jp_size=4,ip_index=0,ip_size=4\n");
    }
    {
        SCOPED_TRACE("no reason 4: the value is computed after the earlier store");
        bb = BB{};
        bb.BB_num = 3;
        bb.BB_flag = 1u << 19;
        TN *r = reg(), *v = reg(), *w = reg(), *p = reg(), *q = reg();
        v->TN_flags |= TN_ALIAS_MARK;
        start();
        put(MOP_st, nullptr, {w, p, num(0)});
        put(MOP_addi, v, {r, num(1)});
        put(MOP_st, nullptr, {v, q, num(0)});
        stop();
        TraceCapture t;
        EXPECT_EQ(pass1(), (Edges{"0->1 REG-IN", "0->2 REG-IN", "2->3 REG-IN", "0->3 REG-IN", "1->3 MEM-OUT",
                                  "0->4 MISC", "3->4 MISC"}));
        EXPECT_EQ(t.text(), "");
    }
}

// A carry setter that the carry's reader depends on is placed before the pair's holder, so the
// scheduler's lock region between the pair never waits on it.
TEST_F(sched_dep, CarrySetterThatTheReaderNeedsGoesBeforeThePair) {
    struct Case {
        const char *what;
        bool middle;  // the other setter lies between addc and adde
    };
    for (Case k : {Case{"the other setter first", false}, Case{"the other setter between", true}}) {
        SCOPED_TRACE(k.what);
        bb = BB{};
        bb.BB_num = 3;
        TN *x = reg(), *y = reg(), *z = reg(), *w = reg(), *t = reg(), *s = reg(), *h = reg();
        start();
        CGINS *first, *second;
        if (!k.middle) {
            first = put(MOP_ai, t, {x, num(1)});
            second = put(MOP_a, s, {y, z});
            put(MOP_adde, h, {t, w});
        } else {
            first = put(MOP_a, s, {y, z});
            second = put(MOP_ai, t, {x, num(1)});
            put(MOP_adde, h, {s, w});
        }
        stop();
        EXPECT_EQ(pass1(), (Edges{"0->1 REG-IN", "0->2 REG-IN", "0->3 REG-IN", "1->3 REG-IN", "2->3 LOCK2", "1->2 MISC",
                                  "0->4 MISC", "3->4 MISC"}));
        EXPECT_EQ(first->CGINS_flags & CGF_COND_HOLDER, 0u);
        EXPECT_NE(second->CGINS_flags & CGF_COND_HOLDER, 0u);
    }
}

// The first branch of the block ends its reorderable part: a guarded divide's trap call counts
// as one although its row has no branch property, so code after the trap label stays there.
TEST_F(sched_dep, TrapCallOfAGuardedDivideIsTheFirstBranch) {
    TN *a = reg(), *b = reg(), *q = reg(), *y = reg(), *z = reg();
    start();
    put(MOP_divs_guarded, q, {a, b, num(0)});
    put(MOP_gdiv_trap_call, nullptr, {num(0)});
    put(MOP_label, nullptr, {num(7)});
    put(MOP_addi, y, {z, num(1)});
    stop();
    EXPECT_EQ(pass1(), (Edges{"0->1 REG-IN", "0->2 MISC", "0->2 BRANCH", "1->2 BRANCH", "0->3 MISC", "0->4 REG-IN",
                              "0->5 MISC", "2->3 MISC", "3->4 MISC", "4->5 MISC"}));
}

// A TN bound live on exit to the register that a TN live on entry holds is written there only
// after the entry TN's reads; for a pair, the half that lands in that register.
TEST_F(sched_dep, ExitBindingFollowsTheReadsOfTheEntryBinding) {
    {
        SCOPED_TRACE("one register");
        TN *a = reg(), *b = reg(), *y = reg(), *z = reg();
        Build_GRB(a, R5, &bb, 1, 0);
        Build_GRB(b, R5, &bb, 0, 1);
        start();
        put(MOP_addi, y, {a, num(2)});
        put(MOP_addi, b, {z, num(1)});
        stop();
        EXPECT_EQ(pass1(), (Edges{"0->1 REG-IN", "0->2 REG-IN", "1->2 REG-ANT", "0->3 MISC", "2->3 MISC"}));
    }
    {
        SCOPED_TRACE("the definer reads the entry TN itself: no edge to itself");
        bb = BB{};
        bb.BB_num = 3;
        TN *a = reg(), *b = reg();
        Build_GRB(a, R5, &bb, 1, 0);
        Build_GRB(b, R5, &bb, 0, 1);
        start();
        put(MOP_addi, b, {a, num(1)});
        stop();
        EXPECT_EQ(pass1(), (Edges{"0->1 REG-IN", "0->2 MISC", "1->2 MISC"}));
    }
    struct Pair {
        int32_t big_endian;
        const char *anti;  // the half definer that lands in r4
    };
    for (Pair k : {Pair{1, "1->3 REG-ANT"}, Pair{0, "1->2 REG-ANT"}}) {
        SCOPED_TRACE(k.big_endian ? "pair, big-endian: r4 takes the low word" : "pair, little-endian: r4 takes the high word");
        bb = BB{};
        bb.BB_num = 3;
        Tcon_Settings.big_endian = k.big_endian;
        TN *a = reg(), *b = Gen_TN(8, 0), *y = reg(), *z = reg();
        Build_GRB(a, R4, &bb, 1, 0);
        Build_GRB(b, PAIR_R3, &bb, 0, 1);
        start();
        put(MOP_addi, y, {a, num(3)});
        put(MOP_addi, b, {z, num(1)}, CGF_PAIR_FIRST | CGF_RES_HIGH);
        put(MOP_addi, b, {z, num(2)}, CGF_PAIR_SECOND | CGF_RES_LOW);
        stop();
        EXPECT_EQ(pass1(), (Edges{"0->1 REG-IN", "0->2 REG-IN", "0->3 REG-IN", "2->3 REG-OUT", k.anti, "0->4 MISC",
                                  "3->4 MISC", "2->4 MISC"}));
    }
}

// The simple binder keeps a value that comes in where it came: a fixed register's TN (the
// returned value, an argument) written into the entry TN's register follows the entry TN's
// reads, the first such write only; the local allocator moves the entry value instead.
TEST_F(sched_dep, FixedRegisterWriteFollowsTheEntryReadsForTheSimpleBinder) {
    struct Case {
        int32_t simple;
        Edges edges;
    };
    for (const Case &k : {Case{1, {"0->1 REG-IN", "0->2 REG-IN", "0->3 REG-IN", "1->2 REG-ANT", "2->3 REG-OUT",
                                   "0->4 MISC", "3->4 MISC"}},
                          Case{0, {"0->1 REG-IN", "0->2 REG-IN", "0->3 REG-IN", "2->3 REG-OUT", "0->4 MISC",
                                   "3->4 MISC", "1->4 MISC"}}}) {
        SCOPED_TRACE(k.simple ? "simple binder" : "local allocator");
        bb = BB{};
        bb.BB_num = 3;
        Sched_Dep_Reset();
        int32_t saved = Use_Simple_Binder;
        Use_Simple_Binder = k.simple;
        TN *a = reg(), *y = reg(), *z = reg();
        TN *r5 = bound(reg(), R5);
        Build_GRB(a, R5, &bb, 1, 0);
        start();
        put(MOP_addi, y, {a, num(2)});
        put(MOP_addi, r5, {z, num(1)});
        put(MOP_addi, r5, {z, num(3)});
        stop();
        EXPECT_EQ(pass1(), k.edges);
        Use_Simple_Binder = saved;
    }
}

// An update-form access moves its base at once: a read of the old base that comes before it
// in the block stays before it, not only before the OP_ADDR_UPDATE that follows it.
TEST_F(sched_dep, UpdateFormAccessWritesItsBase) {
    TN *p = reg(), *u = reg(), *v = reg(), *w = reg();
    start();
    put(MOP_addi, u, {p, num(0)});
    put(MOP_lu, v, {p, num(4)});
    put(OP_ADDR_UPDATE, p, {p});
    put(MOP_addi, w, {p, num(0)});
    stop();
    EXPECT_EQ(pass1(), (Edges{"0->1 REG-IN", "0->2 REG-IN", "0->2 REG-OUT", "1->2 REG-ANT", "2->3 REG-IN", "2->3 REG-OUT",
                              "2->3 REG-ANT", "1->3 REG-ANT", "3->4 REG-IN", "0->5 MISC", "4->5 MISC"}));
}

// Bit 1 the banner, bit 2 each instruction with its memory checks, bit 8 each edge request
// (with the dumps before and after), the "-tr18" mark the dump after.
TEST_F(sched_dep, GraphTraces) {
    TN *p = reg(), *q = reg(), *a = reg(), *v = reg(), *b = reg();
    auto tn = [](const TN *t) { return "TN" + std::to_string(t->TN_number); };
    CGINS *s0 = start();
    put(MOP_l, a, {p, num(0)});
    CGINS *st = put(MOP_st, nullptr, {v, q, num(0)});
    put(MOP_l, b, {p, num(0)});
    CGINS *s4 = stop();
    auto dummy = [](const CGINS *c) { return "\t--> $TN" + std::to_string(c->CGINS_ins->INS_TN->TN_number); };
    Set_Trace(18, 1 | 2);
    std::string out;
    {
        TraceCapture t;
        CG_Prep_BB(&bb);
        out = t.text();
    }
    EXPECT_EQ(out, "<cgdd> ---- Building the dependence graph of BB3 ----\n"
                   "Begin DDG processing w/ instr:\t0: OP_NOOP_START" + dummy(s0) + "\n"
                   "Begin DDG processing w/ instr:\t1: lwz\t" + tn(a) + ",0x0(" + tn(p) + ")\n"
                   "Begin DDG processing w/ instr:\t2: stw\t" + tn(v) + ",0x0(" + tn(q) + ")" + dummy(st) + "\n"
                   "<cgdd> Checking against ld:1, st:0:\n"
                   "<cgdd> Aliased xl/ij\n"
                   "<cgdd> can_skip_arc = 0 in BB3 \n"
                   "Begin DDG processing w/ instr:\t3: lwz\t" + tn(b) + ",0x0(" + tn(p) + ")\n"
                   "<cgdd> Checking against ld:0, st:1:\n"
                   "<cgdd> Aliased xl/ji\n"
                   "<cgdd> can_skip_arc = 0 in BB3 \n"
                   "<cgdd> Checking against ld:1, st:0:\n"
                   "<cgdd> Aliased xl/ji\n"
                   "Begin DDG processing w/ instr:\t4: OP_NOOP_STOP" + dummy(s4) + "\n");

    // A block of the two markers alone: one edge, requested once.
    bb = BB{};
    bb.BB_num = 3;
    start();
    stop();
    Trace_Reset();
    Set_Trace(18, 8);
    {
        TraceCapture t;
        CG_Prep_BB(&bb);
        out = t.text();
    }
    std::string before = out.substr(0, out.find("Request"));
    std::string after = out.substr(out.find("added.\n") + 7);
    EXPECT_EQ(out, before + "Request to add dependency: 0 -> 1n: added.\n" + after);
    EXPECT_NE(before.find("BB:3 -- Dependency Graph"), std::string::npos);
    EXPECT_NE(after.find("<cgdd>\tMISC\td:0\t 1: OP_NOOP_STOP"), std::string::npos) << after;
    EXPECT_EQ(Dep_Add_Trace, 0);  // the edge trace ends with the graph

    Trace_Reset();
    Set_Trace(TK_DUMP_BBS, 18);
    {
        TraceCapture t;
        CG_Prep_BB(&bb);
        out = t.text();
    }
    EXPECT_EQ(out.find("Dependency Graph"), out.rfind("Dependency Graph")) << out;
    EXPECT_NE(out.find("<cgdd>\tMISC\td:0\t 1: OP_NOOP_STOP"), std::string::npos) << out;
}

// The test hook sees the finished graph of the block it is given.
TEST_F(sched_dep, TestHookSeesTheFinishedGraph) {
    static BB *Seen;
    static int Succs;
    Seen = nullptr;
    Succs = 0;
    Dep_Graph_Test_Hook = [](BB *b) {
        Seen = b;
        for (DEPLST *d = b->BB_firstCG->CGINS_succs; d; d = d->DEPLST_next_succ) Succs++;
    };
    start();
    put(MOP_addi, reg(), {reg(), num(1)});
    stop();
    EXPECT_EQ(pass1(), (Edges{"0->1 REG-IN", "0->2 MISC", "1->2 MISC"}));
    EXPECT_EQ(Seen, &bb);
    EXPECT_EQ(Succs, 2);
    Sched_Dep_Reset();
    EXPECT_EQ(Dep_Graph_Test_Hook, nullptr);
}

// The definer map: sized with room beyond the TNs made so far, cleared while that room lasts,
// grown when a TN made during the block needs a place, and stopped when sizes run past the TN
// range. The PowerPC hooks' TN maps keep their capacity the same way.
TEST_F(sched_dep, DefinerMapCapacityAndGrowth) {
    int32_t cur = Current_TN;
    Prep_Map_Setup();
    EXPECT_EQ(Prep_Map.size, uint32_t(cur + 100 + 1));
    CGINS *c = start();
    Prep_Map_Set(cur - 1, c);
    while (Current_TN <= int32_t(Prep_Map.size) + 5) reg();
    int32_t n = Current_TN - 1;
    Prep_Map_Set(n, c);
    EXPECT_EQ(Prep_Map.size, uint32_t(Current_TN * 5 / 4 + 1));
    EXPECT_EQ(Prep_Map_Get(n), c);
    EXPECT_EQ(Prep_Map_Get(int32_t(Prep_Map.size)), nullptr);
    // Room left: the next block only clears.
    uint32_t size = Prep_Map.size;
    Prep_Map_Setup();
    EXPECT_EQ(Prep_Map.size, size);
    EXPECT_EQ(Prep_Map_Get(n), nullptr);
    EXPECT_EQ(Prep_Map_Get(cur - 1), nullptr);
    // No room left: made again with half the TNs (at least 100) beyond them.
    while (Current_TN < int32_t(size) - 1) reg();
    Prep_Map_Setup();
    EXPECT_EQ(Prep_Map.size, uint32_t(Current_TN + 100 + 1));

    // The same capacity rule for the first-pass TN maps of the register hooks.
    stop();
    CG_Prep_BB(&bb);
    uint32_t cap = Reg_Map_Capacity;
    EXPECT_EQ(cap, uint32_t(Current_TN + 100));
    reg();
    CG_Prep_BB(&bb);
    EXPECT_EQ(Reg_Map_Capacity, cap);
    while (Current_TN < int32_t(cap)) reg();
    CG_Prep_BB(&bb);
    EXPECT_EQ(Reg_Map_Capacity, uint32_t(Current_TN + Current_TN / 2));

    // Sizes past the TN range stop the run.
    int32_t saved = Current_TN;
    Current_TN = INT32_MAX - 50;
    auto r = mdtest::run_stopping([] { Prep_Map_Set(Current_TN - 1, nullptr); });
    Current_TN = saved;
    EXPECT_NE(r.status, -1);
    EXPECT_NE(r.err.find("Program too big: ran out of temporary names"), std::string::npos) << r.err;
}

// The property check itself names what is wrong with a graph.
TEST_F(sched_dep, PropertyCheckNamesBrokenGraphs) {
    CGINS *s = start();
    CGINS *a = put(MOP_addi, reg(), {reg(), num(1)});
    CGINS *b = put(MOP_addi, reg(), {reg(), num(2)});
    CGINS *e = stop();
    for (CGINS *c = bb.BB_firstCG; c; c = c->CGINS_next) c->CGINS_num = c == s ? 0 : c == a ? 1 : c == b ? 2 : 3;
    Add_DEPLST(DEP_MISC, 0, s, a);
    Add_DEPLST(DEP_MISC, 0, a, e);
    Add_DEPLST(DEP_MISC, 0, b, a);  // runs backward; b is reached from nothing
    EXPECT_EQ(depcheck::Dep_Graph_Problems(&bb),
              "edge CGINS2 -> CGINS1 does not run forward\n"
              "CGINS2 is not reached from the first instruction\n");
    Add_DEPLST(DEP_MISC, 0, s, b);
    Add_DEPLST(DEP_MISC, 0, s, e);
    e->CGINS_preds = e->CGINS_preds->DEPLST_next_pred;  // drop s -> e from the target's list only
    EXPECT_EQ(depcheck::Dep_Graph_Problems(&bb),
              "edge CGINS0 -> CGINS3 is missing from the target's list\n"
              "edge CGINS2 -> CGINS1 does not run forward\n");
    // With the backward edge gone, b reaches neither the last instruction nor a branch.
    b->CGINS_succs = nullptr;
    a->CGINS_preds = a->CGINS_preds->DEPLST_next_pred;
    EXPECT_EQ(depcheck::Dep_Graph_Problems(&bb),
              "edge CGINS0 -> CGINS3 is missing from the target's list\n"
              "CGINS2 reaches neither the last instruction nor a branch\n");
}

// Pairs: an edge into the first of a pair also goes into its mate, and a read of a pair's TN
// follows both halves.
TEST_F(sched_dep, PairMatesShareTheirEdges) {
    TN *x = reg(), *y = reg(), *p = Gen_TN(8, 0), *q = Gen_TN(8, 0);
    start();
    put(MOP_addi, p, {x, num(1)}, CGF_PAIR_FIRST | CGF_RES_HIGH);
    put(MOP_addi, p, {y, num(2)}, CGF_PAIR_SECOND | CGF_RES_LOW);
    put(MOP_or, q, {p, p}, CGF_PAIR_FIRST | CGF_RES_HIGH | CGF_High(0) | CGF_High(1));
    put(MOP_or, q, {p, p}, CGF_PAIR_SECOND | CGF_RES_LOW | CGF_Low(0) | CGF_Low(1));
    stop();
    EXPECT_EQ(pass1(), (Edges{"0->1 REG-IN", "0->2 REG-IN", "1->2 REG-OUT", "2->3 REG-IN", "2->4 REG-IN", "1->3 REG-IN",
                              "1->4 REG-IN", "3->4 REG-OUT", "0->5 MISC", "4->5 MISC", "3->5 MISC"}));
}

// Reason 1 under the zone control that -XO2 and above set: only the front end's own loads and
// stores of two different IR instructions in one run of a zone above 1 lose their edge. Zone 0
// (what a front end that numbers no zones writes) and 1 mean no zone; accesses made from one IR
// instruction, code the generator makes for a conversion through its temporary, and accesses of a
// location the generator owns keep it; so does a pair with another zone's instruction between.
TEST_F(sched_dep, ZoneLeavesOutOnlyEdgesBetweenTheFrontEndsAccesses) {
    // The conversion temporary's leaf: a frame symbol the code generator made for itself.
    ST temp{};
    temp.ST_flags = 1u;
    ND leaf{};
    leaf.ND_op = TK_ID;
    leaf.ND_val = &temp;
    ND *let = Make_Node2(TO_LET, &leaf, &leaf);
    auto cell = [](INS *ins, int32_t zone) { return gen_insch(ins, 10, zone); };
    auto store_cell = [&](int32_t zone) { return cell(ir_access(OP_STORE, TN_STORE), zone); };
    auto load_cell = [&](int32_t zone) { return cell(ir_access(OP_LOAD, TN_LOAD), zone); };
    struct Case {
        const char *what;
        std::function<void(sched_dep *)> build;  // the block between its markers
        std::string edge;                        // the memory edge in question
        bool kept;
    };
    auto pair = [](INSCH *first, INSCH *second, ND *tree = nullptr) {
        return [=](sched_dep *t) {
            t->put(MOP_st, nullptr, {reg(), reg(), num(0)})->CGINS_insch = first;
            CGINS *l = t->put(MOP_l, reg(), {reg(), num(0)});
            l->CGINS_insch = second;
            l->CGINS_ins->INS_AST = tree;
        };
    };
    const Case cases[] = {
        {"a store and a load of the front end in zone 7", pair(store_cell(7), load_cell(7)), "1->2 MEM-IN", false},
        {"zone 65535, the largest a file holds", pair(store_cell(65535), load_cell(65535)), "1->2 MEM-IN", false},
        {"zone 0: no zone", pair(store_cell(0), load_cell(0)), "1->2 MEM-IN", true},
        {"zone 1: no zone", pair(store_cell(1), load_cell(1)), "1->2 MEM-IN", true},
        {"two zones", pair(store_cell(7), load_cell(8)), "1->2 MEM-IN", true},
        {"a store and a load made from one IR instruction",
         [&](sched_dep *t) {
             INSCH *one = store_cell(7);
             pair(one, one)(t);
         },
         "1->2 MEM-IN", true},
        {"one IR instruction in two cells", [&](sched_dep *t) {
             INSCH *a = store_cell(7);
             pair(a, cell(a->INSCH_ins, 7))(t);
         },
         "1->2 MEM-IN", true},
        {"two conversions of one zone through the temporary: the second one's store follows the first one's reload",
         [&](sched_dep *t) {
             for (int k = 0; k < 2; k++) {
                 INSCH *conv = cell(ir_access(OP_FLOATDS, 0), 7);
                 TN *sp = reg();
                 CGINS *s = t->put(MOP_st, nullptr, {reg(), sp, num(4)});
                 CGINS *l = t->put(MOP_lfd, Gen_TN(8, 1), {sp, num(0)});
                 s->CGINS_insch = l->CGINS_insch = conv;
                 s->CGINS_ins->INS_AST = l->CGINS_ins->INS_AST = &leaf;
             }
         },
         "2->3 MEM-ANT", true},
        {"a reload of a spill home under a front-end cell of the zone", pair(store_cell(7), load_cell(7), &leaf),
         "1->2 MEM-IN", true},
        {"a front-end cell whose IR store writes a home of the code generator",
         [&](sched_dep *t) { pair(cell(ir_access(OP_STORE, TN_STORE, let), 7), load_cell(7))(t); }, "1->2 MEM-IN",
         true},
        {"an instruction of another zone between the two", [&](sched_dep *t) {
             t->put(MOP_st, nullptr, {reg(), reg(), num(0)})->CGINS_insch = store_cell(7);
             t->put(MOP_addi, reg(), {reg(), num(1)})->CGINS_insch = cell(ir_access(OP_IADD, 0), 8);
             t->put(MOP_l, reg(), {reg(), num(0)})->CGINS_insch = load_cell(7);
         },
         "1->3 MEM-IN", true},
        {"inserted code of no zone between the two", [&](sched_dep *t) {
             t->put(MOP_st, nullptr, {reg(), reg(), num(0)})->CGINS_insch = store_cell(7);
             t->put(MOP_addi, reg(), {reg(), num(1)})->CGINS_insch = cell(ir_access(OP_IADD, 0), 1);
             t->put(MOP_l, reg(), {reg(), num(0)})->CGINS_insch = load_cell(7);
         },
         "1->3 MEM-IN", false},
    };
    for (int32_t control : {1, 0})
        for (const Case &k : cases) {
            SCOPED_TRACE(std::string(k.what) + (control ? "" : ", zone control 0"));
            bb = BB{};
            bb.BB_num = 3;
            Set_Control_Value(CTRL_zone, control);
            start();
            k.build(this);
            stop();
            EXPECT_EQ(pass1().count(k.edge), k.kept || !control ? 1u : 0u);
        }
    Set_Control_Value(CTRL_zone, 0);
}

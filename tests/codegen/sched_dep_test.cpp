// The first scheduling pass's dependence graph on hand-made blocks: two whole dumps under the
// graph trace (between them every kind of edge the builder makes, in the order the lists hold
// them), the memory edges and the reasons that remove one, the carry and condition locks, the
// first branch, the global-register anti edges, the traces, and the definer map's growth.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "codegen/cgins.h"
#include "codegen/sched_dep.h"
#include "codegen/sched_dep_internal.h"
#include "core/bb.h"
#include "core/controls.h"
#include "core/ins.h"
#include "core/opcodes.h"
#include "core/tn.h"
#include "core/trace.h"
#include "regalloc/grb.h"
#include "tests/codegen/dep_block.h"
#include "tests/core/ir_unit_fixture.h"
#include "tests/core/md_stop_guard.h"

namespace {

using boundtest::num;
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

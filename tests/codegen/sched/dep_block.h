// A hand-made block for the dependence-graph tests: instructions with the TNs (and, for the
// second pass, the registers) the test gives, the block's start and stop markers, and the graph
// read back as a set of "from->to KIND" lines. Every graph read back is first put through the
// property check.
#pragma once
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "codegen/cgins.h"
#include "codegen/sched/sched_dep.h"
#include "core/unit/bb.h"
#include "core/ir/ir_unit.h"
#include "core/md/opcodes.h"
#include "core/unit/tn.h"
#include "tests/codegen/sched/bound_block.h"
#include "tests/codegen/sched/dep_graph_check.h"

namespace deptest {

using Edges = std::set<std::string>;

inline TN *bound(TN *tn, int16_t row) {
    tn->TN_flags |= TN_PARM;
    tn->TN_reg = row;
    return tn;
}

struct DepBlock : boundtest::BoundBlock {
    void SetUp() override {
        BoundBlock::SetUp();
        Sched_Dep_Reset();
        First_Regular_TN = 0;
        bb.BB_num = 3;
        bb.BB_ending_type = BB_LOGIF;
    }
    void TearDown() override {
        Sched_Dep_Reset();
        First_Regular_TN = 0;
        BoundBlock::TearDown();
    }
    // Appends an instruction with the given result (null: a new DUMMY one) and operands.
    CGINS *put(int32_t opcode, TN *result, std::vector<TN *> opnds, uint32_t flags = 0) {
        TN *o[4] = {nullptr, nullptr, nullptr, nullptr};
        for (size_t i = 0; i < opnds.size() && i < 4; i++) o[i] = opnds[i];
        CGINS *c = Gen_CGINS(opcode, nullptr, result, result ? result->TN_size : 4, result ? 0 : 1,
                             int32_t(opnds.size()), o[0], o[1], o[2], o[3]);
        c->CGINS_flags |= flags;
        Insert_CGINS(&bb, c, nullptr, 0);
        return c;
    }
    CGINS *start() { return put(OP_NOOP_START, nullptr, {}, CGF_BOUNDARY); }
    CGINS *stop() { return put(OP_NOOP_STOP, nullptr, {}, CGF_BOUNDARY); }
    // The registers of the second pass: result row, then operand rows.
    static CGINS *regs(CGINS *c, int16_t res, std::vector<int16_t> opnds = {}) {
        c->CGINS_res_reg = res;
        for (size_t i = 0; i < opnds.size() && i < 4; i++) c->CGINS_opnd_reg[i] = opnds[i];
        return c;
    }
    Edges edges() {
        EXPECT_EQ(depcheck::Dep_Graph_Problems(&bb), "");
        Edges out;
        for (CGINS *c = bb.BB_firstCG; c; c = c->CGINS_next)
            for (DEPLST *d = c->CGINS_succs; d; d = d->DEPLST_next_succ)
                out.insert(std::to_string(d->DEPLST_from->CGINS_num) + "->" + std::to_string(d->DEPLST_to->CGINS_num) +
                           " " + Dep_Kind_Name(d->DEPLST_kind));
        return out;
    }
    Edges pass1() {
        CG_Prep_BB(&bb);
        return edges();
    }
    Edges pass2() {
        Build_Bound_Reg_Deps(&bb);
        return edges();
    }
};

}  // namespace deptest

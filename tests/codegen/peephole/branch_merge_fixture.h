// What the branch-merging tests share: the controls and tables they change put back afterwards,
// the zero TNs of a unit cleared (a test gives its zero operands as literals), and a question
// about a known value answered as "0" (known zero), "N" (known nonzero) or "-" (undecided).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "codegen/peephole/branch_merge.h"
#include "codegen/peephole/branch_merge_internal.h"
#include "codegen/expand/expand.h"
#include "codegen/expand/expand_ending.h"
#include "core/run/configure.h"
#include "core/run/controls.h"
#include "core/md/md_unit_setup.h"
#include "core/diag/trace.h"
#include "optimizer/flow/compress.h"
#include "optimizer/flow/range_analysis.h"
#include "tests/optimizer/flow_graph.h"

namespace bmtest {

class BranchMergeTest : public ::testing::Test {
protected:
    intptr_t saved_fltedge = Control_Table[CTRL_fltedge].current;
    intptr_t saved_range = Control_Table[CTRL_range].current;
    int32_t saved_oform = Object_Format;
    TN *saved_zero_lit = Zero_Literal_TN, *saved_zero = Zero_TN, *saved_zero_i8 = Zero_I8_TN;

    void SetUp() override {
        Trace_Reset();
        Compress_Reset();
        Range_Analysis_Reset();
        Branch_Merge_Reset();
        Control_Table[CTRL_fltedge].current = 2;
        Control_Table[CTRL_range].current = 0;
        Object_Format = OFORM_QXV;
        Zero_Literal_TN = Zero_TN = Zero_I8_TN = nullptr;
        Cond_Table_Unit_Setup(0);
    }
    void TearDown() override {
        Trace_Reset();
        Compress_Reset();
        Range_Analysis_Reset();
        Branch_Merge_Reset();
        Control_Table[CTRL_fltedge].current = saved_fltedge;
        Control_Table[CTRL_range].current = saved_range;
        Object_Format = saved_oform;
        Zero_Literal_TN = saved_zero_lit;
        Zero_TN = saved_zero;
        Zero_I8_TN = saved_zero_i8;
        Cond_Table_Unit_Setup(0);
    }
};

// The lists of the current chain built, the question asked with a fresh memo, the lists freed.
inline std::string Known(TN *t, BB *x) {
    BM_Build_Lists();
    Known_Value_Memo_Clear();
    int32_t nonzero = -1;
    int32_t known = Known_Value_At_End(t, x, &nonzero);
    BM_Free_Lists();
    if (!known) return "-";
    return nonzero ? "N" : "0";
}

// An instruction that reads and writes TNs of its own, so that a block is not empty and
// touches nothing a test looks at.
inline void Filler(BB *b) { fg::Add(b, fg::Tn(), fg::Tn(), fg::Lit(1)); }

}  // namespace bmtest

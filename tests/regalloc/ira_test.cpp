// The registers a call may change, as copy removal asks them: until interprocedural records
// exist, every volatile register for every call, whatever its tree says.
#include <gtest/gtest.h>

#include "core/unit/tree_node.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/ira.h"
#include "regalloc/shared/regset.h"

namespace ira_test {

TEST(IraRegsUsedByCall, EveryVolatileRegisterForEveryCall) {
    struct Row {
        const char *what;
        int32_t row;
        bool changed;
    };
    const Row rows[] = {
        {"r3", 1, true},   {"r10", 8, true},   {"r3:r4", 9, true}, {"f1", 13, true},   {"c0", 30, true},
        {"c5", 82, true},  {"r31", 35, false}, {"f31", 61, false}, {"c2", 79, false},  {"r0", 84, false},
        {"sp", 85, false}, {"r13", 87, false}, {"cr_all", 83, false},
    };
    ND call_tree{};
    const ND *const calls[] = {nullptr, &call_tree};
    for (const ND *call : calls) {
        const REGSET *used = IRA_Regs_Used_By_Call(call);
        ASSERT_NE(used, nullptr);
        EXPECT_EQ(used, &All_Volatile_Regs);
        for (const Row &r : rows) {
            EXPECT_EQ(BV_Bit(used, r.row) != 0, r.changed) << r.what;
            EXPECT_NE(BV_Bit(used, r.row) != 0, BV_Bit(&Call_Preserved_Regs, r.row) != 0) << r.what;
        }
    }
}

}  // namespace ira_test

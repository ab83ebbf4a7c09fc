// The optimizer's control arithmetic: the propagation level over every combination the rule
// tells apart, the bounds of the size rules at their thresholds, the budget and the advice.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/run/flags.h"
#include "optimizer/opt_controls.h"

namespace opt_controls_test {

// The rule, written as a table of the sum of the four controls and the exceptions at mopt < 2.
int32_t reference_level(int32_t mopt, int32_t constp, int32_t copyp, int32_t flow, int32_t fcm) {
    int32_t s = constp + copyp + flow + fcm;
    if (s == 0) return mopt == 0 ? 0 : mopt == 1 ? 1 : 3;
    bool local = mopt < 2 && ((s == 1 && (constp == 1 || copyp == 1)) || (s == 2 && constp == 1 && copyp == 1));
    return local ? 2 : 3;
}

TEST(OptPropLevel, EveryCombination) {
    for (int32_t mopt = 0; mopt <= 4; mopt++)
        for (int32_t constp = 0; constp <= 2; constp++)
            for (int32_t copyp = 0; copyp <= 2; copyp++)
                for (int32_t flow = 0; flow <= 1; flow++)
                    for (int32_t fcm = 0; fcm <= 3; fcm++) {
                        OPT_CONTROLS c = {mopt, constp, copyp, flow, fcm, 0, 0, 1, 512};
                        EXPECT_EQ(Opt_Prop_Level_For(c), reference_level(mopt, constp, copyp, flow, fcm))
                            << mopt << constp << copyp << flow << fcm;
                    }
    // Spot checks from the rule's own words.
    EXPECT_EQ(Opt_Prop_Level_For({1, 1, 0, 0, 0, 0, 0, 1, 512}), 2);
    EXPECT_EQ(Opt_Prop_Level_For({1, 1, 1, 0, 0, 0, 0, 1, 512}), 2);
    EXPECT_EQ(Opt_Prop_Level_For({1, 2, 0, 0, 0, 0, 0, 1, 512}), 3);
    EXPECT_EQ(Opt_Prop_Level_For({0, 0, 0, 0, 0, 0, 0, 1, 512}), 0);
}

TEST(OptSizeRules, BoundsAtTheThresholds) {
    Qwo_Flag = 1;
    struct Row {
        int32_t t, bound, mopt, constp, fcm;
    } rows[] = {
        {1, 641, 3, 2, 1},
        {19999, (8 * 19999 + 3200) / 5, 3, 2, 1},
        {20000, (5 * 20000 + 750) / 4, 3, 0, 1},
        {24999, (5 * 24999 + 750) / 4, 3, 0, 1},
        {25000, 27500, 1, 0, 0},
        {2147483000, 2147483647, 1, 0, 0},
    };
    for (const Row &r : rows) {
        OPT_CONTROLS c = {3, 2, 2, 1, 1, 1, 1, 1, 512};
        EXPECT_EQ(Opt_Size_Rules(r.t, &c, "u"), r.bound) << r.t;
        EXPECT_EQ(c.mopt, r.mopt) << r.t;
        EXPECT_EQ(c.constp, r.constp) << r.t;
        EXPECT_EQ(c.fcm, r.fcm) << r.t;
    }
    Qwo_Flag = 0;
}

TEST(OptBudget, WorkSpaceAndAdvice) {
    EXPECT_EQ(Opt_Work_Space_For(0), 2046 * 1048576);
    EXPECT_EQ(Opt_Work_Space_For(5000), 2046 * 1048576);
    EXPECT_EQ(Opt_Work_Space_For(2047), 2046 * 1048576);
    EXPECT_EQ(Opt_Work_Space_For(1), 0);
    EXPECT_EQ(Opt_Work_Space_For(512), 511 * 1048576);
    // 64-bit estimates: the advice saturates instead of wrapping.
    EXPECT_EQ(Opt_Advice_MB(int64_t(70000) * 70000 * 3), 14702);
    EXPECT_EQ(Opt_Advice_MB(INT64_C(1) << 62), 2147483647);
    EXPECT_EQ(Opt_Advice_MB(0), 2);
}

}  // namespace opt_controls_test

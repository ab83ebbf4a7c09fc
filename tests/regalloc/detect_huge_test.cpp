// Global detection on a huge unit: 1,200 blocks and 3,000 globals. At -Xreg=3 the huge-unit rule
// only cautions, so the unit keeps the full path and its priority table takes the sparse form;
// at -Xreg=1 the rule sends it to the simple allocator before detection runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/run/run.h"
#include "core/unit/bb.h"
#include "regalloc/detect/find_globals.h"
#include "regalloc/detect/glb_state.h"
#include "regalloc/detect/glb_tables.h"
#include "tests/codegen/expand/expand_fixtures_run.h"
#include "tests/core/vxcgen_in_process.h"
#include "tests/support/test_support.h"

namespace detect_huge_test {

// Block 1 defines the globals; block b reads six of them (TNs are used in turn, wrapping, so that
// every global is read in two blocks at least and no definition can move down to its one use) and
// adds its sum into acc, which the last block returns, so that nothing is dead. A small second
// unit follows: with one unit in the file, -Xreg above 1 is capped at 1.
std::string huge_unit(int blocks, int globals) {
    std::string t = "file \"huge.c\"\nsym f class=func sclass=defined type=I4\n"
                    "sym h class=func sclass=defined type=I4\nunit f stack=8\n"
                    "  tn sp dedicated=Sp_TN\n  tn ra dedicated=Rp_TN\n  formal a type=I4 parm=1\n";
    for (int g = 0; g < globals; g++) t += "  tn g" + std::to_string(g) + "\n";
    for (int b = 2; b <= blocks; b++) t += "  tn x" + std::to_string(b) + " def=none\n";
    t += "  tn acc def=none\n";
    for (int b = 2; b <= blocks; b++) t += "  label B" + std::to_string(b) + " more=0x20000000\n";
    t += "  block B1 entry=f lines=1..1 goto=B2\n";
    for (int g = 0; g < globals; g++) t += "    ins g" + std::to_string(g) + " = OP_COPY a line=1\n";
    t += "    ins acc = OP_COPY a line=1\n";
    int next = 0;
    for (int b = 2; b <= blocks; b++) {
        t += "  block B" + std::to_string(b) + " lines=1..1";
        t += b < blocks ? " goto=B" + std::to_string(b + 1) + "\n" : " return=acc\n";
        std::string x = "x" + std::to_string(b);
        std::string u = "g" + std::to_string(next++ % globals);
        std::string v = "g" + std::to_string(next++ % globals);
        t += "    ins " + x + " = OP_IADD " + u + " " + v + " line=1\n";
        for (int k = 0; k < 4; k++)
            t += "    ins " + x + " = OP_IADD " + x + " g" + std::to_string(next++ % globals) + " line=1\n";
        t += "    ins acc = OP_IADD acc " + x + " line=1\n";
    }
    t += "unit h stack=8\n  tn sp dedicated=Sp_TN\n  tn ra dedicated=Rp_TN\n  formal a type=I4 parm=1\n"
         "  block B1 entry=h lines=1..1 return=a\n";
    return t;
}

struct Seen {
    bool ran = false;
    int32_t globals = 0, dense = -1, bb_count = 0;
};
Seen *Sink = nullptr;

// The huge unit's detection (the small one after it may run detection too).
void observe() {
    if (BB_Count <= 1000) return;
    Sink->ran = true;
    Sink->globals = Glb.count;
    Sink->dense = Priority_Dense;
    Sink->bb_count = BB_Count;
}

TEST(DetectHuge, SparseTableAtReg3SimpleAllocatorAtReg1) {
    std::string text = huge_unit(1200, 3000);
    for (const char *reg : {"-Xreg=3", "-Xreg=1"}) {
        Seen seen;
        vxtest::TempDir dir;
        std::string error;
        std::vector<std::string> words = Fixture_Vxcgen_Words(text, dir, {reg}, &error);
        ASSERT_FALSE(words.empty()) << error;
        int status;
        std::string err;
        {
            InProcess ip;
            CaptureFd out(1), errs(2);
            Sink = &seen;
            Find_Globals_Observer = observe;
            Argv argv(words);
            status = exit_status_of([&] { Vxcgen_Main(argv.argc(), argv.argv()); });
            Find_Globals_Observer = nullptr;
            Sink = nullptr;
            err = errs.text();
        }
        EXPECT_EQ(status, 0) << reg << "\n" << err;
        if (std::string(reg) == "-Xreg=3") {
            ASSERT_TRUE(seen.ran);
            EXPECT_EQ(seen.bb_count, 1201);
            EXPECT_GE(seen.globals, 3000);
            EXPECT_EQ(seen.dense, 0) << "1,199 x 3,000 x 4 bytes is far above the dense limit";
        } else {
            EXPECT_FALSE(seen.ran) << "the huge-unit rule chose the simple allocator";
        }
    }
}

}  // namespace detect_huge_test

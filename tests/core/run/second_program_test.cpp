// The reset between two programs in one process (the fuzz targets and the in-process tests run
// many): whatever a program leaves behind, the next one starts as a fresh vxcgen process does.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/ir/ir_file.h"
#include "core/md/opcode_codes.h"
#include "core/run/control_assign.h"
#include "core/run/run.h"
#include "core/unit/const_nodes.h"
#include "core/unit/expr_tree.h"
#include "core/unit/tn_helpers.h"
#include "core/unit/tree_types.h"
#include "core/ir/symtab.h"
#include "core/ir/type_codes.h"
#include "tests/core/vxcgen_in_process.h"
#include "tests/support/test_support.h"

namespace {

ST Numbered{};

TEST(SecondProgram, StartsAsAFreshProcess) {
    vxtest::TempDir d;
    std::string fortran = d.file("f.B");
    vxtest::RunResult made = vxtest::run({vxtest::build_dir() + "/tests/support/irwrite/mkir",
                                          std::string(VX_SOURCE_DIR) + "/tests/debuginfo/types/fortran/arrays.ir",
                                          "-o", fortran});
    ASSERT_EQ(made.status, 0) << made.err;
    struct Row {
        const char *what;
        std::function<void()> first;        // what the first program does
        std::function<int32_t()> observed;  // what the second program meets
        int32_t fresh;                      // ... in a fresh process
    };
    // One row per line.
    const Row rows[] = {
        {"read-only constant names count from Nst.0",
         [] {
             ST c{};
             Make_Nst_Symbol(&c);
         },
         [] {
             ST c{};
             return int32_t(std::string(Make_Nst_Symbol(&c)->ST_name) == "Nst.0");
         },
         1},
        {"conversions follow this program's KQ",
         [] {
             ASSERT_EQ(Parse_Control_Assignment("KQ=1", 0), 0);
             Conv_Table_Entry(BETYPE_R8, BETYPE_I4);
         },
         [] { return Conv_Table_Entry(BETYPE_R8, BETYPE_I4); }, OP_TRUNCSD},
        {"the language of the IR file read last",
         [&] { Open_IR_File(fortran.c_str()); },
         [] { return IR_Language; }, 0},
        {"dump numbers of symbols",
         [] {
             ND leaf{};
             leaf.ND_val = &Numbered;
             sPrint_Sym_Ofst(0, &leaf);
         },
         [] { return Sym_Sequence_Number(&Numbered); }, 0},
    };
    for (const Row &r : rows) {
        {
            InProcess first;
            r.first();
        }
        InProcess second;
        EXPECT_EQ(r.observed(), r.fresh) << r.what;
    }
}

}  // namespace

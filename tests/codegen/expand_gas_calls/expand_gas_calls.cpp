// expand_gas_calls: the call expansion's case table judged by GNU as. Every row is expanded, given
// the test register assignment and printed in output mode under a label of its own; the source
// goes through gas-compat and powerpc-linux-gnu-as -mppc, which must take it without a message.
// The trap call of the divide guard is the emitter's to write and is left out here.
#include <gtest/gtest.h>

#include <string>

#include "codegen/cgins.h"
#include "codegen/cgins_text.h"
#include "codegen/emit_counts.h"
#include "core/configure.h"
#include "core/ins.h"
#include "core/opcodes.h"
#include "core/tn.h"
#include "tests/codegen/expand_calls_cases.h"
#include "tests/codegen/gas_rows.h"
#include "tests/codegen/test_reg_assign.h"
#include "tests/support/test_support.h"

namespace {

const char *const Defined_Labels[] = {"callee", "dcallee", "asm_callee", "._ptrgl"};

bool printed(const CGINS *cg) {
    int32_t op = cg->CGINS_ins->INS_opcode;
    return op != MOP_label && op != MOP_gdiv_trap_call && CGINS_Is_Real_Insn(cg);
}

std::string row_source(const calls::Case &c) {
    calls::Scope s;
    CGINS *first = calls::Run(c, s);
    Test_Assign_Registers(first);
    return Gas_Row_Source(c.name, first, printed);
}

struct expand_gas_calls : ::testing::Test {
    void SetUp() override {
        Configure_Reset();
        Emit_Counts_Reset();
    }
    void TearDown() override {
        Configure_Reset();
        Emit_Counts_Reset();
    }
};

}  // namespace

TEST_F(expand_gas_calls, EveryRowAssembles) {
    vxtest::require_tool("powerpc-linux-gnu-as");
    std::string src;
    for (const char *l : Defined_Labels) src += std::string(l) + ":\n";
    src += "\tnop\n";
    for (const calls::Case &c : calls::Cases()) src += row_source(c);
    printf("%s", src.c_str());

    vxtest::TempDir dir;
    Gas_Result as = Gas_Assemble(src, dir.path, dir.file("rows.o"));
    ASSERT_NE(as.status, -1) << as.text;
    EXPECT_EQ(as.status, 0);
    EXPECT_EQ(as.text, "");
}

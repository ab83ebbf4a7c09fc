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
    std::string src;
    bool any = false;
    for (CGINS *cg = first; cg; cg = cg->CGINS_next) {
        INS *ins = cg->CGINS_ins;
        if (ins->INS_opcode == MOP_label) {
            src += ".LCL.c." + std::to_string(ins->INS_opnd[0]->TN_litvalue) + "_" + c.name + ":\n";
            continue;
        }
        if (ins->INS_opcode == MOP_bc && ins->INS_nopnds > 3 && (ins->INS_opnd[3]->TN_flags & TN_HAS_VALUE)) {
            std::string name = ".LCL.c." + std::to_string(ins->INS_opnd[3]->TN_litvalue) + "_" + c.name;
            ins->INS_opnd[3] = Gen_String_Literal_TN(name.c_str(), 1);
        }
        if (!printed(cg)) continue;
        src += std::string("\t") + sPrint_CGINS(cg, CGT_OUTPUT) + "\n";
        any = true;
    }
    return any ? std::string("case_") + c.name + ":\n" + src + "\tnop\n" : "";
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
    for (const calls::Case &c : calls::Cases()) {
        fprintf(stderr, "row %s\n", c.name);
        src += row_source(c);
    }
    printf("%s", src.c_str());

    vxtest::TempDir dir;
    vxtest::write_file(dir.file("rows.s"), src);
    vxtest::RunResult compat =
        vxtest::run({"python3", std::string(VX_SOURCE_DIR) + "/tests/support/gas-compat", dir.file("rows.s")});
    ASSERT_EQ(compat.status, 0) << compat.err;
    vxtest::write_file(dir.file("gas.s"), compat.out);
    vxtest::RunResult as =
        vxtest::run({"powerpc-linux-gnu-as", "-mppc", "-o", dir.file("rows.o"), dir.file("gas.s")});
    EXPECT_EQ(as.status, 0);
    EXPECT_EQ(as.out + as.err, "");
}

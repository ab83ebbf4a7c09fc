// Rows of an expansion table as GNU as source, and the source assembled.
#include "tests/codegen/gas_rows.h"

#include "codegen/cgins.h"
#include "codegen/cgins_text.h"
#include "core/unit/ins.h"
#include "core/md/opcodes.h"
#include "core/unit/tn.h"
#include "tests/support/test_support.h"

std::string Gas_Row_Source(const std::string &name, CGINS *first, bool (*printed)(const CGINS *)) {
    // Local (".L") names stay out of the symbol table, so that objdump heads each row by its
    // own label; every row ends in a nop, where a label at its end points.
    std::string src;
    bool any = false;
    for (CGINS *cg = first; cg; cg = cg->CGINS_next) {
        INS *ins = cg->CGINS_ins;
        if (ins->INS_opcode == MOP_label) {
            src += ".LCL.t." + std::to_string(ins->INS_opnd[0]->TN_litvalue) + "_" + name + ":\n";
            continue;
        }
        if (ins->INS_opcode == MOP_bc && ins->INS_nopnds > 3 && (ins->INS_opnd[3]->TN_flags & TN_HAS_VALUE)) {
            std::string label = ".LCL.t." + std::to_string(ins->INS_opnd[3]->TN_litvalue) + "_" + name;
            ins->INS_opnd[3] = Gen_String_Literal_TN(label.c_str(), 1);
        }
        if (!printed(cg)) continue;
        src += std::string("\t") + sPrint_CGINS(cg, CGT_OUTPUT) + "\n";
        any = true;
    }
    return any ? "case_" + name + ":\n" + src + "\tnop\n" : "";
}

Gas_Result Gas_Assemble(const std::string &src, const std::string &dir, const std::string &object) {
    vxtest::write_file(dir + "/rows.s", src);
    vxtest::RunResult compat =
        vxtest::run({"python3", std::string(VX_SOURCE_DIR) + "/tests/support/gas-compat", dir + "/rows.s"});
    if (compat.status != 0) return {-1, compat.err};
    vxtest::write_file(dir + "/gas.s", compat.out);
    vxtest::RunResult as = vxtest::run({"powerpc-linux-gnu-as", "-mppc", "-o", object, dir + "/gas.s"});
    return {as.status, as.out + as.err};
}

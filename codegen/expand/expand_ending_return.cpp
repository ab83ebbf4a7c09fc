// The RETURN ending of a block: the returned values go to the result registers and the block's
// return address to the unit's return-address TN; the return branch itself is the epilogue's.
#include "codegen/cgins.h"
#include "codegen/expand/expand.h"
#include "codegen/expand/expand_ending.h"
#include "codegen/expand/expand_map.h"
#include "core/unit/bb.h"
#include "core/unit/ins.h"
#include "core/md/md_unit_setup.h"
#include "core/md/opcode_codes.h"
#include "core/unit/tn.h"
#include "core/unit/tn_helpers.h"
#include "core/diag/trace.h"

void Expand_Return_Ending(BB *bb) {
    Copy_To_Result_Regs(BB_return_tn(bb), BB_return_tn2(bb));
    TN *addr = BB_return_addr(bb);
    if (!Rp_TN || !addr || addr == Rp_TN) return;
    INS *copy = Make_INS(TN_Tree(Rp_TN), OP_COPY, Rp_TN, Rp_TN->TN_size, 1, 0, 1, addr);
    // The cell stays with the unit: the machine instructions made from it name it as origin.
    INSCH *cell = gen_insch(copy, 0, 0);
    if (Expand_Trace) {
        fputs(" generated return branch:", Trace_File);
        Print_INSCH(Trace_File, cell);
        fputc('\n', Trace_File);
    }
    Expand_CGINS(cell);
}

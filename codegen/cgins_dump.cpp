// Trace dumps of dependence cells and graphs and of instructions with their bound registers.
// Instruction texts come from the trace form of the instruction text.
#include <string>

#include "codegen/cgins.h"
#include "codegen/cgins_text.h"
#include "core/unit/bb.h"
#include "core/unit/expr_tree.h"
#include "core/md/registers.h"
#include "core/diag/trace.h"

// Writes dependence cells, block graphs and single instructions with their registers to
// Trace_File. The two block printers share one walk over the instruction list, which prints both
// edge lists of each instruction through the cell printer; they differ in the rule drawn and in
// whether start cycles follow. Instruction texts sit in the one buffer of sPrint_CGINS, so each is
// printed before the next is asked for.
const char *const Dep_Kind_Names[DEP_KIND_COUNT] = {
    "UNKNOWN", "REG-IN", "REG-OUT", "REG-ANT", "MEM-IN", "MEM-OUT", "MEM-ANT", "PR-CALL", "PO-CALL",
    "RETURN", "BRANCH", "PR-TRAP", "PO-TRAP", "MISC", "LOCK1", "LOCK2", "PRT_WRD",
};

const char *Dep_Kind_Name(int32_t kind) {
    // Indexed by the kind's value, so the table must keep the order of the DEP_ enum: 7 gives
    // PR-CALL.
    if (kind >= 0 && kind < DEP_KIND_COUNT) return Dep_Kind_Names[kind];
    static char buf[24];
    snprintf(buf, sizeof buf, "kind%d", int(kind));
    return buf;
}

namespace {

const std::string Rule_Equals(64, '=');
const std::string Rule_Dashes(64, '-');

void graph(BB *bb, const std::string &rule, bool lstart) {
    FILE *f = Trace_File;
    fprintf(f, "\n%sBB:%d -- Dependency Graph\n%s\n", (rule + "\n").c_str(), int(bb->BB_num), rule.c_str());
    for (CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next) {
        Print_CGINS_Deps(c);
        // Printed as it stands, so the scheduler must have set the start cycles before this form
        // of the dump is asked for.
        if (lstart) fprintf(f, "<cgsch> %d: lstart=%d\n", int(c->CGINS_num), int(c->CGINS_lstart));
    }
    fprintf(f, "%s\n", rule.c_str());
}

}  // namespace

void Print_DEPLST(const DEPLST *cell, int32_t from_side) {
    // A cell shows the end that is not the list's owner: on a predecessor list the owner is
    // DEPLST_to, so the source is printed.
    CGINS *other = from_side ? cell->DEPLST_from : cell->DEPLST_to;
    fprintf(Trace_File, "%s\t", Dep_Kind_Name(cell->DEPLST_kind));
    fprintf(Trace_File, "d:%d\t%2d: %s", int(cell->DEPLST_delay), int(other->CGINS_num),
            sPrint_CGINS(other, CGT_TRACE));
}

void Print_CGINS_Deps(CGINS *cg) {
    FILE *f = Trace_File;
    fprintf(f, "<cgdd> %d: Predecessors: >>>\t%s\t<<<\n", int(cg->CGINS_num), sPrint_CGINS(cg, CGT_TRACE));
    for (const DEPLST *c = cg->CGINS_preds; c; c = c->DEPLST_next_pred) {
        fputs("<cgdd>\t", f);
        Print_DEPLST(c, 1);
        fputc('\n', f);
    }
    fprintf(f, "<cgdd> %d: Successors:   ...\t%s\t...\n", int(cg->CGINS_num), sPrint_CGINS(cg, CGT_TRACE));
    for (const DEPLST *c = cg->CGINS_succs; c; c = c->DEPLST_next_succ) {
        fputs("<cgdd>\t", f);
        Print_DEPLST(c, 0);
        fputc('\n', f);
    }
}

void Print_Dep_Graph(BB *bb) { graph(bb, Rule_Equals, false); }

void Print_Dep_Graph_Lstart(BB *bb) { graph(bb, Rule_Dashes, true); }

void Print_CGINS_With_Regs(CGINS *cg, int32_t with_tree) {
    FILE *f = Trace_File;
    auto reg = [f](int32_t row) {
        // Row 0 and rows outside the table print with an empty name, as in "{0,}".
        const char *name = row > 0 && row < CRDT_ROW_COUNT ? CRDT_Rows[row].CRDT_name : "";
        fprintf(f, "{%1d,%s}", int(row), name);
    };
    reg(cg->CGINS_res_reg);
    INS *ins = cg->CGINS_ins;
    Print_INS(ins);
    // Only four operands have a bound-register field; a fifth would read past the array.
    for (int32_t k = 0; k < ins->INS_nopnds && k < 4; k++) reg(cg->CGINS_opnd_reg[k]);
    if (with_tree && ins->INS_AST) fPrint_Tree(f, ins->INS_AST);
    fputc('\n', f);
}

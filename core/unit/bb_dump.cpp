// Dumps and consistency checks of instructions and blocks: the instruction line, the block
// header with its ending and bindings, the size check of copies, and the dump of a unit's
// blocks with the dead blocks that flow clean-up removed.
#include <cinttypes>
#include <initializer_list>

#include "core/unit/bb.h"
#include "core/md/branch_cond.h"
#include "core/diag/diag.h"
#include "core/unit/expr_tree.h"
#include "core/ir/line_map.h"
#include "core/md/opcodes.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"
#include "core/unit/tree_types.h"
#include "core/support/word_stack.h"
#include "optimizer/flow/removed_blocks.h"
#include "regalloc/shared/grb.h"

namespace {

// Writes instructions and blocks as text and checks that copies join values of equal size.
// Print_BB gives a block's header and ending, and Print_INSCH_List its cells with their trees.
// Dump_BBs and Check_BB print a block before checking it, so its text is already written to the
// trace when a size mismatch raises the internal error. Missing branch targets and cells are
// printed as words or zeros instead of being followed.
int32_t label_number(const ST *s) { return s->ST_name ? *reinterpret_cast<const int32_t *>(s->ST_name) : 0; }

// The format must take exactly one int, the block number; the text for a null target is written as
// it stands.
void print_bb_ref(FILE *f, const char *format, const BB *target, const char *nowhere) {
    if (target) fprintf(f, format, int(target->BB_id));
    else fputs(nowhere, f);
}

void print_ending(FILE *f, BB *bb) {
    // The exit words are shared between ending types, so the type must choose the accessors: word
    // 1 is the true branch of a LOGIF but the destination count of a VARGOTO. A block that has not
    // ended prints nothing.
    switch (bb->BB_ending_type) {
    case BB_GOTO:
        print_bb_ref(f, "  --> BB:%1d\n", BB_goto(bb), "  --> NOWHERE\n");
        break;
    case BB_LOGIF:
        fputs("  --> (", f);
        fPrint_TN(f, BB_condval1(bb));
        fprintf(f, " %s ", Branch_Cond_Name(int32_t(BB_condition(bb))));
        fPrint_TN(f, BB_condval2(bb));
        fputs(") ? ", f);
        print_bb_ref(f, "BB:%d", BB_branch(bb, 0), "NOWHERE");
        print_bb_ref(f, "  else  BB:%1d\n", BB_branch(bb, 1), "else NOWHERE\n");
        break;
    case BB_VARGOTO: {
        int32_t n = int32_t(BB_vargoto_cnt(bb));
        fprintf(f, "%d listed destinations\n", int(n));
        if (ST *lv = BB_vargoto_listvar(bb)) fprintf(f, "list_var: %s\n", lv->ST_name ? ST_Name_Text(lv, "") : "");
        BB **dest = BB_vargoto_branches(bb);
        for (int32_t i = 0; i < n; i++) {
            // Each slot gets a line even when the array or the entry is null, so the printed index
            // is always the slot's position.
            BB *d = dest ? dest[i] : nullptr;
            if (d) fprintf(f, "Branch %d to BB:%d\n", int(i), int(d->BB_id));
            else fprintf(f, "Branch %d goes to ***nowhere***\n", int(i));
        }
        fprintf(f, "Condition tn: TN%d\n", BB_vargoto(bb) ? int(BB_vargoto(bb)->TN_number) : 0);
        break;
    }
    case BB_RETURN: {
        TN *r1 = BB_return_tn(bb), *r2 = BB_return_tn2(bb);
        if (r1 || r2) fputs(" RetVal:", f);
        for (TN *r : {r1, r2}) {
            if (!r) continue;
            // The size is shown only above 4 bytes: TN 12 prints as TN12 with 4 bytes and as
            // TN12(8) with 8.
            if (r->TN_size <= 4) fprintf(f, " TN%d", int(r->TN_number));
            else fprintf(f, " TN%d(%d)", int(r->TN_number), int(r->TN_size));
        }
        if (TN *a = BB_return_addr(bb)) fprintf(f, " RetAddr: TN%d", int(a->TN_number));
        fputc('\n', f);
        break;
    }
    case BB_DOHEAD:
        print_bb_ref(f, "  --> BB:%d ", BB_goto(bb), "  --> NOWHERE ");
        fprintf(f, "(TAIL=BB:%d)\n", BB_dotail(bb) ? int(BB_dotail(bb)->BB_id) : 0);
        break;
    case BB_DOTAIL:
        print_bb_ref(f, "  --> BB:%1d", BB_goto(bb), "  --> NOWHERE");
        fprintf(f, " (BB_doivar_tn=TN%1d)", BB_doivar_tn(bb) ? int(BB_doivar_tn(bb)->TN_number) : 0);
        fputc('\n', f);
        break;
    default: break;
    }
}

void print_one_block(BB *bb) {
    Print_BB(bb);
    Print_INSCH_List(bb->BB_firstINSCH);
    // Passing 1 for report makes the check run even with its trace switch off; the details of a
    // mismatch are still printed only with the switch on.
    if (!Check_Copy_Sizes(bb, 1)) VX_INTERNAL_ERROR("Inconsistent TN Sizes in instructions of BB:%d", int(bb->BB_id));
    fputc('\n', Trace_File);
}

}  // namespace

// Leaves the line open after a valid cell, so that the caller can add a tree or end it. The null
// case ends its own line.
void Print_INSCH(FILE *f, const INSCH *cell) {
    fputc(' ', f);
    if (!cell || !cell->INSCH_ins) {
        fputs("NULL Instruction Pointer\n", f);
        return;
    }
    const INS *ins = cell->INSCH_ins;
    if (Trace_On(6, 0x4000)) fprintf(f, "[%4d] ", int(cell->INSCH_zone));
    const TN *r = ins->INS_TN;
    fPrint_TN(f, r);
    // The unaligned flag is shown only for a result that is also marked as a load or store.
    bool unaligned = r && (r->TN_flags & (TN_LOAD | TN_STORE)) && (r->TN_flags & TN_UNALIGNED);
    fprintf(f, " :- %s%s(", Op_Name(ins->INS_opcode), unaligned ? "<unaligned> " : "");
    // For these two opcodes a literal first operand holds an opcode number. Its name is printed as
    // a prefix, and the operand list below still includes the literal.
    if ((ins->INS_opcode == OP_MACHINE || ins->INS_opcode == OP_VMACHINE) && ins->INS_nopnds > 0) {
        const TN *op = ins->INS_opnd[0];
        if (op && (op->TN_flags & TN_LIT) && (op->TN_flags & TN_HAS_VALUE)) fprintf(f, "%s:", Op_Name(op->TN_litvalue));
    }
    for (int32_t i = 0; i < ins->INS_nopnds; i++) {
        if (i) fputs(", ", f);
        fPrint_TN(f, ins->INS_opnd[i]);
    }
    if (ins->INS_opcode == OP_LINENO && Lineno_Dump_Switch && ins->INS_nopnds > 0) {
        const TN *lit = ins->INS_opnd[0];
        if (lit && (lit->TN_flags & TN_LIT) && (lit->TN_flags & TN_HAS_VALUE)) {
            LINE_POS p = Map_Line(int32_t(lit->TN_litvalue));
            fprintf(f, "/%s:%1d.%1d", p.file ? p.file : "", int(p.line), int(p.column));
        }
    }
    fputc(')', f);
}

void Print_INS(INS *ins) {
    // A static cell starts zeroed and only its instruction is set here, so the zone prints as 0
    // when zones are shown.
    static INSCH cell;
    cell.INSCH_ins = ins;
    Print_INSCH(Trace_File, &cell);
}

void Print_INSCH_List(INSCH *first) {
    for (INSCH *c = first; c; c = c->INSCH_next) {
        Print_INSCH(Trace_File, c);
        if (c->INSCH_ins && c->INSCH_ins->INS_AST) fPrint_Tree(Trace_File, c->INSCH_ins->INS_AST);
        fputc('\n', Trace_File);
    }
}

void Print_BB(BB *bb) {
    FILE *f = Trace_File;
    // Start_New_BB gives both numbers the same value, so a difference here means one was changed
    // later.
    fprintf(f, "---------------------------------------\nBB:%-3d/%-3d", int(bb->BB_num), int(bb->BB_id));
    fprintf(f, " (nest_lev %2d)", int(bb->BB_nest));
    fputs((bb->BB_flag & BBF_I) ? "I" : " ", f);
    fprintf(f, " 0x%08x/%08x,\t", unsigned(bb->BB_flag), unsigned(bb->BB_moreflag));
    if (const ST *l = bb->BB_label) {
        fputs((l->ST_flags & (1u << 7)) ? "A" : " ", f);
        fputs((l->ST_flags & (1u << 11)) ? "C" : " ", f);
        // A label's ST_name is read as a pointer to its 32-bit number, not as text; a null one
        // gives 0.
        fprintf(f, "L%-3d", int(label_number(l)));
        if (l->STL_uname) fprintf(f, "/%8s", l->STL_uname);
    }
    if (bb->BB_tb) fprintf(f, " TB:%x", unsigned(bb->BB_tb));
    fputc('\n', f);
    print_ending(f, bb);
    // Needs both the flag and the record, since BB_entry is meant for entry blocks only.
    if ((bb->BB_flag & BBF_ENTRY) && bb->BB_entry) {
        const BB_ENTRY *e = bb->BB_entry;
        fprintf(f, "Entrypoint: %s", e->BB_entry_name && e->BB_entry_name->ST_name ? ST_Name_Text(e->BB_entry_name, "") : "");
        fprintf(f, "\t Lines %d..%d\n", int(e->BB_entry_line), int(e->BB_end_line));
    }
    Print_GRB(bb);
}

// Returns 1 when no mismatch was found, and also when nothing was checked because both the switch
// and report are off. Thus 1 proves matching sizes only if one of them was on.
int32_t Check_Copy_Sizes(BB *bb, int32_t report, int32_t allow_literal) {
    int32_t on = Trace_On(TK_WORD4, 4);
    if (!on && !report) return 1;
    int32_t ok = 1;
    for (INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next) {
        const INS *ins = c->INSCH_ins;
        if (!ins) continue;
        int32_t op = ins->INS_opcode;
        if (op != OP_COPY && op != OP_REGCOPY && op != OP_ILDLIT) continue;
        const TN *src = ins->INS_nopnds > 0 ? ins->INS_opnd[0] : nullptr;
        // OP_REGCOPY names its destination as the second operand; the other two opcodes write
        // their result TN.
        const TN *dst = op == OP_REGCOPY ? (ins->INS_nopnds > 1 ? ins->INS_opnd[1] : nullptr) : ins->INS_TN;
        if (!src || !dst) continue;
        if (allow_literal && (src->TN_flags & TN_LIT)) continue;
        int32_t src_size = src->TN_size;
        // A literal whose own size differs is judged by its tree's type instead: a 4-byte literal
        // copied to 8 bytes passes if the type has 8. Without a type the literal's size stands.
        if (src_size != dst->TN_size && (src->TN_flags & TN_LIT) && ins->INS_AST) {
            if (const TY *t = Tree_Type(ins->INS_AST)) src_size = t->TY_size;
        }
        if (src_size == dst->TN_size) continue;
        // The loop goes on after a mismatch, so one run with the switch on lists them all.
        ok = 0;
        if (on) {
            fprintf(Trace_File, "Mismatched TN sizes for opcode %s (src & dst: %d & %d bytes):\n", Op_Name(op),
                    int(src_size), int(dst->TN_size));
            fputs("     source: ", Trace_File);
            fPrint_TN(Trace_File, src);
            fputs("\ndestination: ", Trace_File);
            fPrint_TN(Trace_File, dst);
            fputc('\n', Trace_File);
        }
    }
    return ok;
}

// Prints unconditionally, then checks; unlike print_one_block it adds no blank line after the
// block.
void Check_BB(BB *bb) {
    Print_BB(bb);
    Print_INSCH_List(bb->BB_firstINSCH);
    if (!Check_Copy_Sizes(bb, 1)) VX_INTERNAL_ERROR("Inconsistent TN Sizes in instructions of BB:%d", int(bb->BB_id));
}

void Dump_BBs() {
    fprintf(Trace_File, "BB_Count =  %1d\n", int(BB_Count));
    // Stops at the first block without an ending, so a block still being built and those linked
    // after it are not shown.
    for (BB *bb = First_BB; bb && bb->BB_ending_type != BB_NOT_ENDED; bb = bb->BB_next) print_one_block(bb);
    if (Dead_BBs) {
        fputs("THE FOLLOWING BASIC BLOCKS ARE DEAD:\n", Trace_File);
        // Dead blocks are linked through the same BB_next but form a list of their own, walked to
        // its end whatever their ending types.
        for (BB *bb = Dead_BBs; bb; bb = bb->BB_next) print_one_block(bb);
    } else {
        fputs("THERE ARE NO DEAD BASIC BLOCKS\n", Trace_File);
    }
}

void Print_Tr_Dump_Header(int32_t n, const char *phase) {
    fprintf(Trace_File, "\n *** tr%d dump, %s *** \n", int(n), phase);
    fputc('\n', Trace_File);
}

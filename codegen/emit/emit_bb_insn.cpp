// The machine instructions of a block, one line each through sPrint_CGINS, with the rewrites
// and inline sequences decided only now: assembly-text and SPE-inlined calls, debug line and
// scope markers, the "__VFE_" argument stores, local labels, long conditional branches, address
// macros, the 750gx condition-field moves, guarded divisions, condition bit 6 before calls,
// trap-routine descriptors, and the no-op after calls that may change the TOC register.
#include <cstdio>
#include <cstring>
#include <string>

#include "codegen/cgins.h"
#include "codegen/cgins_text.h"
#include "codegen/emit/emit_bb.h"
#include "codegen/emit/emit_bb_state.h"
#include "codegen/emit/emit_counts.h"
#include "codegen/emit/emit_comments.h"
#include "codegen/emit/emit_frame.h"
#include "codegen/emit/emit_inline.h"
#include "codegen/output/file_begin_end.h"
#include "codegen/peephole/peephole.h"
#include "codegen/expand/ppc_expand.h"
#include "codegen/expand/spe_inline.h"
#include "codegen/output/xml_hooks.h"
#include "core/unit/bb.h"
#include "core/run/configure.h"
#include "core/run/controls.h"
#include "core/diag/diag.h"
#include "core/unit/expr_tree.h"
#include "core/run/flags.h"
#include "core/ir/ir_file.h"
#include "core/ir/line_map.h"
#include "core/md/opcode_codes.h"
#include "core/md/opcodes.h"
#include "core/run/outputs.h"
#include "core/md/registers.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "core/unit/tree_node.h"
#include "debuginfo/hooks.h"

namespace {

int32_t opcode(const CGINS *cg) { return cg->CGINS_ins->INS_opcode; }

// An operand beyond the count reads as null, which literal_value and string_literal accept, so
// callers need no count check of their own.
const TN *opnd(const CGINS *cg, int32_t k) {
    return k < cg->CGINS_ins->INS_nopnds ? cg->CGINS_ins->INS_opnd[k] : nullptr;
}

// Gives 0 for a missing or non-numeric operand as well as for a real zero; the caller cannot tell
// them apart.
int32_t literal_value(const TN *t) {
    return t && TN_Is_Literal(t) && (t->TN_flags & TN_HAS_VALUE) ? t->TN_litvalue : 0;
}

const char *string_literal(const TN *t) {
    return t && TN_Is_Literal(t) && !(t->TN_flags & TN_HAS_VALUE) ? t->TN_litstring : nullptr;
}

// Translates a register row to its hardware number. Row 0 and rows outside the table give -1,
// which fails range tests such as the one in vfe_pair.
int32_t hw(int32_t row) { return row > 0 && row < CRDT_ROW_COUNT ? CRDT_Rows[row].CRDT_hw : -1; }

int32_t insn_line(const CGINS *cg) { return cg->CGINS_insch ? cg->CGINS_insch->INSCH_line : 0; }

// The end of an instruction's line: the source tree as a comment at column 20 when asked for.
void line_end(const CGINS *cg, size_t written) {
    FILE *f = Asm_Out_File;
    const ND *tree = cg->CGINS_ins->INS_AST;
    if (Emit_Trace_D100 && tree) {
        // The leading tab counts as one character, so 12 characters written get 8 blanks, and a
        // line of 20 or more gets none.
        for (size_t col = written; col < 20; col++) fputc(' ', f);
        fPrint_Tree_Source(f, tree, 132);
        return;
    }
    fputc('\n', f);
}

void write_insn(CGINS *cg) {
    const char *text = sPrint_CGINS(cg, CGT_OUTPUT);
    fprintf(Asm_Out_File, "\t%s", text);
    line_end(cg, 1 + strlen(text));
}

void scope_marker(const CGINS *cg) {
    int32_t v = literal_value(opnd(cg, 0)), line = insn_line(cg);
    ST *inlined = cg->CGINS_ins->INS_st;
    // The sign gives the direction: 3 opens scope 3, while -3 closes it. An inlined routine's
    // scope falls back to the plain block hook when there is no inline hook.
    if (v < 1) {
        if (Dbg_Hooks.block_end) Dbg_Hooks.block_end(-v, line);
    } else if (inlined && Dbg_Hooks.inline_begin) {
        Dbg_Hooks.inline_begin(v, line, inlined);
    } else if (Dbg_Hooks.block_begin) {
        Dbg_Hooks.block_begin(v, line);
    }
}

void line_marker(const CGINS *cg) {
    if (!Dbg_Hooks.line) return;
    int32_t v = literal_value(opnd(cg, 0));
    bool code_follows = false, later_marker = false;
    // Looks ahead for whichever comes first, real code or another line marker. At the end of the
    // block both flags stay false.
    for (const CGINS *n = cg->CGINS_next; n; n = n->CGINS_next) {
        if (opcode(n) == MOP_lineno) {
            later_marker = true;
            break;
        }
        if (CGINS_Is_Real_Insn(n)) {
            code_follows = true;
            break;
        }
    }
    if (Fsm_Value && Flc_Flag) {
        LINE_POS pos = Map_Line(v);
        fprintf(Asm_Out_File, "# -- Line #%d; col #%d; (seq:%d) %s\n", int(pos.line), int(pos.column), int(v),
                code_follows ? "" : "(no code)");
    }
    // A marker overtaken by another before any code is not reported, since its line owns no
    // instruction. The last marker of a block is reported even without code after it.
    if (code_follows || !later_marker) Dbg_Hooks.line(v);
    if (Fsm_Value) Emit_Source_Lines(v);
}

// "__VFE_" routines store their argument addresses through r11: addi rN then stw rN.
bool vfe_pair(CGINS *cg, CGINS **resume) {
    CGINS *st = cg->CGINS_next;
    if (opcode(cg) != MOP_addi || !st || opcode(st) != MOP_st) return false;
    // Only r3 to r10, the argument registers, qualify, and the store must save the very register
    // the addi set.
    int32_t r = hw(cg->CGINS_res_reg);
    if (r < 3 || r > 10 || st->CGINS_opnd_reg[0] != cg->CGINS_res_reg) return false;
    // For example "addi 3,1,56" and "stw 3,24(1)" come out as "addi 11,1,56" and "stw 11,24(1)",
    // leaving r3 untouched.
    fprintf(Asm_Out_File, "\taddi\t11,%d,%d\n\tstw\t11,%d(%d)\n", int(hw(cg->CGINS_opnd_reg[0])),
            int(literal_value(opnd(cg, 1))), int(literal_value(opnd(st, 2))), int(hw(st->CGINS_opnd_reg[1])));
    Count_Emitted_Insts(2);
    // The caller resumes after the store, and after one init-call marker if it follows. This may
    // be null, which ends the block.
    CGINS *next = st->CGINS_next;
    if (next && opcode(next) == OP_NOOP_INITCALL) next = next->CGINS_next;
    *resume = next;
    return true;
}

bool real_insn_follows(const CGINS *cg) {
    for (const CGINS *n = cg->CGINS_next; n; n = n->CGINS_next)
        if (CGINS_Is_Real_Insn(n)) return true;
    return false;
}

void power_divide(CGINS *cg) {
    // The opcode is changed in the instruction itself, so the later sPrint_CGINS prints the signed
    // form. The rewrite happens each time, the warning only while divide_warned is clear.
    cg->CGINS_ins->INS_opcode = MOP_divs;
    if (Bb_Emit.divide_warned) return;
    Bb_Emit.divide_warned = 1;
    const OPDT *row = Opdt_Row(MOP_divs);
    const char *mnemonic = row && row->OPDT_mnemonic ? row->OPDT_mnemonic : "divw";
    int32_t end_line = First_BB && First_BB->BB_entry ? First_BB->BB_entry->BB_end_line : 0;
    Line_Warning(end_line, "unsigned divide in func \"%s\" done with signed %s instruction", Routine_Name(),
                 mnemonic);
}

void trap_call(CGINS *cg) {
    const char *name = string_literal(opnd(cg, 0));
    int32_t k = 3;  // any other routine counts as the collector's
    for (int32_t i = 0; i < 3; i++)
        if (name && strcmp(name, Trap_Routine_Names[i]) == 0) k = i;
    // The descriptor is noted under the table's name for row k, not the operand's text, so
    // unrecognized names share row 3.
    Trap_Descs[k] = Note_Func_Desc(Trap_Routine_Names[k], 1, 0);
    if (k == 1 && Hooksrc_Value > 0 && cg->CGINS_ins->INS_nopnds >= 2) Emit_Check_Call_Args(cg->CGINS_ins->INS_opnd[1]);
}

bool local_routine(const ST *s) {
    return s && ST_Class(s) == CLASS_FUNC && (ST_Sclass(s) == SC_DEFINED || ST_Sclass(s) == SC_STATIC);
}

// After the call line: the TOC no-op and the FORTRAN extern line.
void call_extras(const CGINS *cg) {
    if (!(cg->CGINS_flags & CGF_CALL)) return;
    FILE *f = Asm_Out_File;
    const char *callee = string_literal(opnd(cg, 0));
    ST *s = Call_Callee_Symbol(cg);
    // A callee outside this unit may return with another TOC pointer, and the linker can turn the
    // no-op after the call into a reload. A call with no known symbol counts as outside.
    if (Emit_TOC_Addressing() && !local_routine(s)) {
        if (Object_Format != OFORM_WINNT) {
            fputs("\tcror\t15,15,15\n", f);
            // The no-op occupies an instruction slot, so it must be counted or later size figures
            // would be too low.
            Count_Emitted_Insts(1);
        } else if (callee) {
            fprintf(f, "\t.znop\t%s\n", callee);
            Count_Emitted_Insts(1);
        }
    }
    if (IR_Language == 1 && callee) {
        const ND *tree = cg->CGINS_ins->INS_AST;
        bool leaf = tree && tree->ND_op == TO_CALL && ND_Kid_Count(tree) > 0 && ND_Kid(tree, 0)->ND_op == TK_ID;
        // The extern line is left out only when the tree calls a plain identifier whose symbol is
        // known and not external.
        if (!leaf || !s || ST_Sclass(s) == SC_EXTERN) fprintf(f, "\t%s\t%s\n", ".extern", callee);
    }
}

bool is_no_code(int32_t op) {
    return op == OP_NOOP_START || op == OP_NOOP_STOP || op == OP_NOOP_INITCALL || op == OP_ADDR_UPDATE ||
           op == OP_NOOP_COPY;
}

bool commented_out(const CGINS *cg) {
    if (!Comment_Out_Mem_Refs) return false;
    const OPDT *row = Opdt_Row(opcode(cg));
    if (!row || !(row->OPDT_props & (OPP_LOAD | OPP_STORE))) return false;
    int32_t n = cg->CGINS_ins->INS_nopnds;
    // Only references whose last operand is a text literal, such as a symbol, are commented out;
    // numeric displacements are written normally.
    return n > 0 && string_literal(opnd(cg, n - 1));
}

// Step "any other instruction"; gives the instruction to continue with.
CGINS *emit_insn(CGINS *cg, BB *bb) {
    FILE *f = Asm_Out_File;
    CGINS *next = cg->CGINS_next;
    int32_t op = opcode(cg);
    // The branch that ends a block can belong to another source line than the code before it, so
    // its line is reported first.
    if (op == MOP_b && bb->BB_branch_line && Dbg_Hooks.line) Dbg_Hooks.line(bb->BB_branch_line);
    if (Bb_Emit.vfe_mode) {
        CGINS *resume = nullptr;
        if (vfe_pair(cg, &resume)) return resume;
        // The argument rewriting lasts up to the first bl; later addi and stw pairs are written as
        // they are.
        if (op == MOP_bl) Bb_Emit.vfe_mode = 0;
    }
    if (Dbg_Hooks.reg_location) Dbg_Hooks.reg_location(bb, cg);
    if (Bb_Emit.last_block_epilogue && bb == Epilogue_Out_BB && Dbg_Hooks.stmt_label && !real_insn_follows(cg))
        Dbg_Hooks.stmt_label(bb, cg);
    if (Processor_Family == 1 && op == MOP_divu) {
        // The local copy follows the rewritten opcode, so the table lookups below see the signed
        // divide.
        op = MOP_divs;
        power_divide(cg);
    }
    if (op == MOP_trap_call) trap_call(cg);
    // The xml description without instruction text still counts what would have been written.
    if (Object_Format == OFORM_XML && Fakedata_Flag) {
        if (CGINS_Is_Real_Insn(cg)) Count_Emitted_Insts(1);
        return next;
    }
    if (op == MOP_b) Use_Numeric_Label_Text(cg, 0);
    if (op == MOP_bc) {
        Emit_Cond_Branch(cg, bb);
        // Emit_Cond_Branch leaves its last line open, and this ends it.
        line_end(cg, Bb_Emit.line_len);
        return next;
    }
    if (op == MOP_label) {
        fprintf(f, "CL.t.%d:\n", int(literal_value(opnd(cg, 0))));
        return next;
    }
    if (op == MOP_addis) {
        Split_Switch_Offset(cg, bb);
        // The split can add instructions to the list, so the successor is read again. When the
        // macro fold succeeds it stands for both addis and its successor, and emission continues
        // after the pair.
        next = cg->CGINS_next;
        if (!No_Kmac_Flag && next && Fold_Addr_Macro(cg)) return next->CGINS_next;
    }
    if (Variant_750gx && (op == MOP_cror_e_ge || op == MOP_cror_e_le || op == MOP_mcrf)) {
        Emit_CR_Field_Move(cg);
        return next;
    }
    const OPDT *row = Opdt_Row(op);
    // For a guarded divide the sequence comes first and the divide itself is still written below.
    // For the trap call the sequence is all there is, so it returns here.
    if ((row && (row->OPDT_flags & OPF_GUARDED_DIV)) || op == MOP_gdiv_trap_call) {
        Emit_Guarded_Div(cg);
        if (op == MOP_gdiv_trap_call) return next;
    }
    int32_t fmt = Object_Format;
    // The condition bit must be in place before control reaches the callee, so this precedes
    // write_insn.
    if ((fmt == OFORM_QXV || fmt == OFORM_EABI || fmt == OFORM_XML) && row && (row->OPDT_props & OPP_CALL))
        Emit_CR6_Bit_Op(cg, 0);
    write_insn(cg);
    call_extras(cg);
    return next;
}

}  // namespace

void Emit_Block_Insns(BB *bb) {
    // The loop header does not advance: each path moves cg itself, because inlined and folded
    // sequences consume several instructions at once. A new path must do the same.
    for (CGINS *cg = bb->BB_firstCG; cg;) {
        int32_t op = opcode(cg);
        if (op == MOP_bl) {
            const ST *callee = Call_Callee_Symbol(cg);
            // Such a call is replaced by its text and bypasses emit_insn, so no call line and no
            // TOC no-op are written for it.
            if (callee && (callee->ST_moreflags & STM_ASM_TEXT)) {
                if (Object_Format == OFORM_XML) Xml_Asm_Begin_Hook();
                Emit_Asm_Text_Call(cg);
                if (Object_Format == OFORM_XML) Xml_Asm_End_Hook();
                cg = cg->CGINS_next;
                continue;
            }
        }
        if (Kspe_Flag && !Hard_Float) {
            // A positive result is the number of instructions the inline sequence replaces; they
            // are stepped over, stopping at the end of the block.
            int32_t k = Inline_SPE_Try(cg, bb);
            if (k > 0) {
                Emit_Op_Seq();
                while (cg && k-- > 0) cg = cg->CGINS_next;
                continue;
            }
        }
        // No newline follows, so the instruction text written next falls on the same line, behind
        // the comment sign.
        if (commented_out(cg)) fputs("#", Asm_Out_File);
        if (is_no_code(op)) {
            cg = cg->CGINS_next;
        } else if (op == MOP_scope) {
            scope_marker(cg);
            cg = cg->CGINS_next;
        } else if (op == MOP_lineno) {
            line_marker(cg);
            cg = cg->CGINS_next;
        } else {
            cg = emit_insn(cg, bb);
        }
    }
}

namespace {

// The string constant a call passes first: its bytes are the routine's assembly text.
const ST *text_symbol(const ND *n) {
    while (n && (n->ND_op == TO_VAL || n->ND_op == TO_ADDR) && ND_Kid_Count(n) > 0) n = ND_Kid(n, 0);
    // ND_val is read as a symbol only for an identifier node, so the cast depends on this test.
    if (!n || n->ND_op != TK_ID || !n->ND_val) return nullptr;
    const ST *s = static_cast<const ST *>(n->ND_val);
    return ST_Class(s) == CLASS_CONST ? s : nullptr;
}

std::string asm_text_of(const CGINS *cg) {
    const ND *tree = cg->CGINS_ins->INS_AST;
    // Kid 0 of the call tree is the routine and kid 1 its first argument, the text.
    const ST *s = tree && tree->ND_op == TO_CALL && ND_Kid_Count(tree) > 1 ? text_symbol(ND_Kid(tree, 1)) : nullptr;
    if (s && s->ST_name) {
        int32_t n = s->STC_csz > 0 ? s->STC_csz : 0;
        // The constant's size bounds the scan, so the bytes need no terminating zero; if there is
        // one, the text ends there. A size of 0 or less gives an empty text, without trying
        // operand 1.
        size_t len = strnlen(s->ST_name, size_t(n));
        return std::string(s->ST_name, len);
    }
    const char *lit = string_literal(opnd(cg, 1));
    return lit ? lit : "";
}

std::string argument_text(const CGINS *cg, int32_t k) {
    const TN *t = opnd(cg, k);
    char buf[32];
    if (!t) return "";
    // Registers are looked up for the first four operands only; a register operand beyond them is
    // named from row 0.
    if (!TN_Is_Literal(t)) return Asm_Reg_Name(k < 4 ? cg->CGINS_opnd_reg[k] : 0);
    if (!(t->TN_flags & TN_HAS_VALUE)) return t->TN_litstring ? t->TN_litstring : "";
    // Negative values are written in decimal and others in hex: -8 stays "-8", 255 becomes "0xff".
    if (t->TN_litvalue < 0)
        snprintf(buf, sizeof buf, "%d", int(t->TN_litvalue));
    else
        snprintf(buf, sizeof buf, "0x%x", unsigned(t->TN_litvalue));
    return buf;
}

}  // namespace

void Emit_Asm_Text_Call(CGINS *cg) {
    std::string text = asm_text_of(cg);
    char mark = char(Ctrl_Int(CTRL_asminsertchar));
    int32_t n = cg->CGINS_ins->INS_nopnds;
    std::string out;
    // With no inserts possible, because the mark is zero or the call has no text operand, the text
    // goes out unchanged.
    if (n < 2 || !mark) {
        out = text;
    } else {
        // Operand 0 is the routine, operand 1 its text; the placeholders take the rest in order.
        int32_t next_arg = 2;
        size_t i = 0;
        while (i < text.size()) {
            // A placeholder runs from one mark to the next, and what stands between them is
            // dropped. With '%' as the mark, "lwz %a%,0(%b%)" takes operand 2 for "%a%" and
            // operand 3 for "%b%". An unpaired mark, or one met after the operands run out, is
            // copied as ordinary text.
            size_t close = text[i] == mark ? text.find(mark, i + 1) : std::string::npos;
            if (close == std::string::npos || next_arg >= n) {
                out += text[i++];
                continue;
            }
            out += argument_text(cg, next_arg++);
            i = close + 1;
        }
    }
    fprintf(Asm_Out_File, "%s\n", out.c_str());
}

void Emit_Split_Insn(CGINS *cg) {
    if (!cg) return;
    // A null result means the instruction needs no split and is printed as it stands. Otherwise
    // the result is the first instruction of the sequence, with r0 offered as scratch.
    CGINS *first = Split_Large_Offset(cg, R0_Row);
    if (!first) {
        fprintf(Asm_Out_File, "\t%s\n", sPrint_CGINS(cg, CGT_OUTPUT));
        return;
    }
    for (CGINS *x = first; x; x = x->CGINS_next) {
        fprintf(Asm_Out_File, "\t%s\n", sPrint_CGINS(x, CGT_OUTPUT));
        // The sequence ends with cg itself. Without this stop the loop would run on and print the
        // rest of the list too.
        if (x == cg) break;
    }
}

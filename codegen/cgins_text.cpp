// Instruction and operand text. A machine row valid for the current model prints through its
// assembly format; any other instruction prints in the trace form "name result <= [operands]".
// Operand texts depend on the operand's kind, the instruction's half flags and the dialect.
// Every text is sized from its pieces, so long symbol names are never cut.
#include "codegen/cgins_text.h"

#include <cctype>
#include <cstdarg>
#include <cstring>
#include <string>

#include "codegen/cgins.h"
#include "codegen/emit/emit_counts.h"
#include "core/unit/bb.h"
#include "core/run/configure.h"
#include "core/diag/diag.h"
#include "core/unit/expr_tree.h"
#include "core/run/flags.h"
#include "core/md/opcodes.h"
#include "core/md/registers.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"

// Turns a CGINS into text, either by filling the assembly format of its opcode row or, without a
// usable row, a trace format chosen by operand count. Operand and result texts are built first as
// strings and then put into the format in order. The output modes name bound registers, the trace
// modes show TN numbers. The finished line lives in one shared buffer and single operand texts in
// a small ring, so callers must use or copy a text before later calls replace it. The block
// printers at the end write these lines to Trace_File.
int32_t Spill_Code_Trace = 0;

namespace {

std::string Insn_Text;
std::string Operand_Ring[5];
int32_t Ring_Next = 0;

// Hands out five slots in turn, so a text survives four further calls and the fifth replaces it.
// This lets one printf take several operand texts at once.
const char *ring_text(std::string text) {
    std::string &slot = Operand_Ring[Ring_Next];
    Ring_Next = (Ring_Next + 1) % 5;
    slot = std::move(text);
    return slot.c_str();
}

std::string format(const char *fmt, ...) VX_PRINTF(1, 2);
std::string format(const char *fmt, ...) {
    va_list ap, ap2;
    va_start(ap, fmt);
    // The first vsnprintf only measures and uses up ap, so the second pass that writes the text
    // needs its own copy of the arguments.
    va_copy(ap2, ap);
    int n = vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    std::string s(size_t(n > 0 ? n : 0), '\0');
    // The extra byte is the terminator, which lands on the string's own closing null.
    if (n > 0) vsnprintf(&s[0], size_t(n) + 1, fmt, ap2);
    va_end(ap2);
    return s;
}

// The row that prints the instruction: a row valid for the model whose words are known.
const OPDT *print_row(const CGINS *cg) {
    const OPDT *row = Opdt_Valid_Row(cg->CGINS_ins->INS_opcode);
    if (row && (row->OPDT_unknown & OPDT_UNKNOWN_DESC)) return nullptr;
    return row;
}

bool output_mode(int32_t mode) { return mode == CGT_OUTPUT || mode == CGT_OUTPUT0; }

std::string number_text(int32_t v) {
    // Negative values are decimal under every object format; others are hexadecimal except for
    // these two, so 16 prints as 0x10 or as 16.
    if (v < 0 || Object_Format == OFORM_WINNT || Object_Format == OFORM_WINCE) return format("%d", int(v));
    return format("0x%x", unsigned(v));
}

// The register text of a bound register in trace mode 3: "<<name>>" or "<<name:count>>".
std::string reg_mark(int32_t row) {
    if (row <= 0 || row >= CRDT_ROW_COUNT) return "";
    const CRDT &r = CRDT_Rows[row];
    if (r.CRDT_ncomp > 1) return format("<<%s:%d>>", r.CRDT_name, int(r.CRDT_ncomp));
    return format("<<%s>>", r.CRDT_name);
}

// Gives the part of a literal that operand k stands for: all of it without a half flag, else the
// low or high 16 bits. The low flag wins if both are set. The trace modes show the plain halves;
// adjustments for carry and sign are made for output only.
int32_t numeric_value(const CGINS *cg, int32_t k, int32_t v, bool out) {
    uint32_t flags = cg->CGINS_flags;
    bool lo = flags & CGF_Low(k), hi = flags & CGF_High(k);
    if (!lo && !hi) return v;
    uint32_t u = uint32_t(v);
    uint32_t r;
    if (lo) {
        r = u & 0xFFFFu;
    } else {
        r = u >> 16;
        // The low half is added as a signed number, so a set bit 15 takes one from the upper half
        // and this adds it back. For 0x12348000 the high part becomes 0x1235 and a signed low part
        // -0x8000, which add up to the value again. MOP_xoriu keeps the plain upper half.
        if (out && (u & 0x8000u) && cg->CGINS_ins->INS_opcode != MOP_xoriu) r = (r + 1) & 0xFFFFu;
    }
    if (out && (r & 0x8000u)) {
        const OPDT *row = print_row(cg);
        uint32_t d = row && k < 4 ? row->OPDT_opnd[k] : 0;
        // A signed immediate field must show a half with bit 15 set as negative: 0xFFFF prints as
        // -1. Without a row, or with an unsigned field, it stays 65535.
        if (Desc_Kind(d) == DESC_IMM && Desc_Value(d) < IMM_KIND_COUNT && Imm_Kinds[Desc_Value(d)].is_signed)
            return int32_t(r) - 0x10000;
    }
    return int32_t(r);
}

bool is_toc_operand(const CGINS *cg, int32_t k) {
    const INS *ins = cg->CGINS_ins;
    if (Object_Format == OFORM_QXV || Object_Format == OFORM_EABI) return false;
    // Only the second operand of a MOP_l can qualify, and only when the first operand, its base,
    // is a TN fixed to the rtoc register.
    if (ins->INS_opcode != MOP_l || k != 1 || ins->INS_nopnds < 1 || !ins->INS_opnd[0]) return false;
    const TN *base = ins->INS_opnd[0];
    // Looked up once, on the first call that gets this far, and kept for the rest of the run.
    static int32_t toc_row = find_reg_named("rtoc");
    return (base->TN_flags & TN_PARM) && base->TN_reg == toc_row;
}

// Enters the callee of a TOC reference when the instruction's tree is the address of a routine.
void note_toc(const CGINS *cg, const char *text) {
    const ND *t = cg->CGINS_ins->INS_AST;
    if (!t || t->ND_op != TO_ADDR || ND_Kid_Count(t) < 1) return;
    const ND *kid = ND_Kid(t, 0);
    if (kid->ND_op != TK_ID || !kid->ND_val) return;
    const ST *s = static_cast<const ST *>(kid->ND_val);
    if ((s->ST_moreflags & 0xFu) == uint32_t(CLASS_FUNC)) Add_TOC(text, 0);
}

// The cases are tried in a fixed order: WINCE output has its own prefixes, then a TOC reference is
// marked as such whatever its half flags, and only then do the flags choose a wrapper. A low half
// of sym gives sym@l for EABI and lo(sym) elsewhere; a symbol with the small-data prefix gets no
// low wrapper.
std::string symbol_text(int32_t mode, const CGINS *cg, int32_t k, const char *text) {
    bool out = output_mode(mode);
    bool lo = cg->CGINS_flags & CGF_Low(k), hi = cg->CGINS_flags & CGF_High(k);
    if (out && Object_Format == OFORM_WINCE) {
        const char *body = text;
        if (Sdata_Prefix && Sdata_Prefix_Len > 0 && strncmp(text, Sdata_Prefix, size_t(Sdata_Prefix_Len)) == 0)
            body = strlen(text) > 7 ? text + 7 : text + strlen(text);
        if (lo && text[0] != '[') return std::string("[lo]") + body;
        if (hi) return std::string("[hia]") + body;
        return body;
    }
    if (is_toc_operand(cg, k)) {
        // Tracing must not add TOC entries, so the callee is noted in the output modes only.
        if (out) note_toc(cg, text);
        return (Object_Format == OFORM_WINNT ? std::string("[toc]") : std::string("T")) + text;
    }
    bool sdata = Sdata_Prefix && Sdata_Prefix_Len > 0 &&
                 strncmp(text, Sdata_Prefix, size_t(Sdata_Prefix_Len)) == 0;
    if (lo && !sdata) return Object_Format == OFORM_EABI ? format("%s@l", text) : format("lo(%s)", text);
    if (hi) return Object_Format == OFORM_EABI ? format("%s@ha", text) : format("ha(%s)", text);
    return text;
}

// A missing operand gives an empty text, which sPrint_CGINS relies on when it decides whether an
// instruction has anything to show besides its name.
std::string operand_text(int32_t mode, CGINS *cg, int32_t k) {
    const INS *ins = cg->CGINS_ins;
    const TN *t = k < ins->INS_nopnds ? ins->INS_opnd[k] : nullptr;
    if (!t) return "";
    bool out = output_mode(mode);
    int32_t op = ins->INS_opcode;
    if (!TN_Is_Literal(t)) {
        // The record binds registers for operands 0 to 3 only; a later one counts as unbound.
        int32_t reg = k < 4 ? cg->CGINS_opnd_reg[k] : 0;
        if (out) return Asm_Reg_Name(reg);
        std::string s = format("TN%d", int(t->TN_number));
        if (cg->CGINS_flags & CGF_High(k))
            s += 'H';
        else if (cg->CGINS_flags & CGF_Low(k))
            s += 'L';
        if (mode == CGT_TRACE_REGS) {
            // A TN_PARM operand carries its register itself, so it can be marked even before
            // anything is bound to the record.
            if (reg == 0 && (t->TN_flags & TN_PARM)) reg = t->TN_reg;
            s += reg_mark(reg);
        }
        return s;
    }
    if (t->TN_flags & TN_HAS_VALUE) {
        // In traces, literals in label positions (the label itself, operand 3 of MOP_bc, operand 0
        // of MOP_b) print as label names instead of numbers.
        if (!out && (op == MOP_label || (op == MOP_bc && k == 3) || (op == MOP_b && k == 0)))
            return format("<tmp_label_%d>", int(t->TN_litvalue));
        return number_text(numeric_value(cg, k, t->TN_litvalue, out));
    }
    return symbol_text(mode, cg, k, t->TN_litstring ? t->TN_litstring : "");
}

std::string result_text(int32_t mode, CGINS *cg) {
    const TN *t = cg->CGINS_ins->INS_TN;
    // Output needs just the bound row, so this comes before the test for a missing result TN.
    if (output_mode(mode)) return Asm_Reg_Name(cg->CGINS_res_reg);
    if (!t) return "";
    if (TN_Is_Literal(t)) {
        if (t->TN_flags & TN_HAS_VALUE) return format("0x%x", unsigned(t->TN_litvalue));
        return t->TN_litstring ? t->TN_litstring : "";
    }
    std::string s = format("%sTN%d", (t->TN_flags & TN_DUMMY) ? "$" : "", int(t->TN_number));
    if (cg->CGINS_flags & CGF_RES_HIGH)
        s += 'H';
    else if (cg->CGINS_flags & CGF_RES_LOW)
        s += 'L';
    if (mode == CGT_TRACE_REGS) {
        int32_t reg = cg->CGINS_res_reg;
        if (reg == 0 && (t->TN_flags & TN_PARM)) reg = t->TN_reg;
        s += reg_mark(reg);
    }
    return s;
}

// sprintf of a format whose conversions are all "%s" or "%-8s", over any number of texts.
std::string fill(const char *fmt, const std::string *texts, int32_t count) {
    std::string s;
    int32_t next = 0;
    for (const char *p = fmt; *p; p++) {
        if (p[0] == '%' && p[1] == 's') {
            // A conversion beyond the supplied texts prints as nothing but still counts, so the
            // ones after it are not shifted.
            if (next < count) s += texts[next];
            next++;
            p++;
        } else if (strncmp(p, "%-8s", 4) == 0) {
            std::string t = next < count ? texts[next] : "";
            // Pads short texts only: "add" gets five blanks, while a name of eight or more
            // characters is kept whole.
            if (t.size() < 8) t.append(8 - t.size(), ' ');
            s += t;
            next++;
            p += 3;
        } else {
            s += *p;
        }
    }
    return s;
}

// Indexed by operand count, 0 to 5. sPrint_CGINS turns away longer instructions before it indexes
// this table.
const char *const Trace_Formats[6] = {
    "%-8s\t%s <= []", "%-8s\t%s <= [%s]", "%-8s\t%s <= [%s,%s]", "%-8s\t%s <= [%s,%s,%s]",
    "%-8s\t%s <= [%s,%s,%s,%s]", "%-8s\t%s <= [%s,%s,%s,%s,%s]",
};

// The source tree of a traced instruction, on a line of its own.
void print_tree_line(const INS *ins) {
    if (!ins->INS_AST) return;
    fputs("\t<", Trace_File);
    fPrint_Tree(Trace_File, ins->INS_AST);
    fputs(" >\n", Trace_File);
}

}  // namespace

// Returns 0 for markers, labels and other pseudo-operations. sPrint_CGINS uses it to keep them out
// of the count of emitted instructions, so a new pseudo-opcode belongs in this list too.
int32_t CGINS_Is_Real_Insn(const CGINS *cg) {
    switch (cg->CGINS_ins->INS_opcode) {
    case OP_NOOP_START: case OP_NOOP_STOP: case OP_NOOP_INITCALL: case OP_NOOP_COPY: case OP_ADDR_UPDATE:
    case OP_PRAGMA: case MOP_scope: case MOP_label: case MOP_gdiv_trap_call: case MOP_lineno:
        return 0;
    default:
        return 1;
    }
}

const char *Sprint_Operand(int32_t mode, CGINS *cg, int32_t k) { return ring_text(operand_text(mode, cg, k)); }

const char *Sprint_TN_Text(int32_t mode, CGINS *cg) { return ring_text(result_text(mode, cg)); }

// Builds the line in Insn_Text in three stages: the body from the row's format or the trace form,
// then the dummy-result note, then the spill remark. The pointer refers to that shared buffer, so
// a second call, even for another instruction, overwrites the first text.
const char *sPrint_CGINS(CGINS *cg, int32_t mode) {
    Insn_Text.clear();
    if (Object_Format == OFORM_XML && Fakedata_Flag) return Insn_Text.c_str();
    if (mode != CGT_OUTPUT0 && CGINS_Is_Real_Insn(cg)) Count_Emitted_Insts(1);
    const INS *ins = cg->CGINS_ins;
    const OPDT *row = print_row(cg);
    if (row) {
        // The format number is the low 16 bits of the form word; the modulo keeps the index inside
        // the table.
        const ASM_FORMAT &f = Asm_Formats[(row->OPDT_form & 0xFFFFu) % ASM_FORMAT_COUNT];
        std::string texts[6];
        texts[0] = (row->OPDT_props & OPP_MACHINE) && row->OPDT_mnemonic ? row->OPDT_mnemonic : row->OPDT_name;
        int32_t n = Asm_Format_Printed(&f);
        for (int32_t j = 0; j < n; j++) {
            int32_t src = f.src[j];
            // A source index outside the operand list stands for the result, which is how a format
            // places the result among its operands.
            texts[1 + j] = src >= 0 && src < ins->INS_nopnds ? operand_text(mode, cg, src) : result_text(mode, cg);
        }
        Insn_Text = fill(f.format, texts, 1 + n);
    } else {
        int32_t n = ins->INS_nopnds;
        if (n > 5) {
            Report_Msg(MSG_UNIMPLEMENTED, "Too many operands in sPrint_CGINS");
            Insn_Text.clear();
            return Insn_Text.c_str();
        }
        std::string texts[7];
        texts[0] = Op_Name(ins->INS_opcode);
        texts[1] = result_text(mode, cg);
        // With neither a result nor an operand text the bare name is printed, without an empty "<=
        // []".
        bool any = !texts[1].empty();
        for (int32_t j = 0; j < n; j++) {
            texts[2 + j] = operand_text(mode, cg, j);
            any = any || !texts[2 + j].empty();
        }
        Insn_Text = any ? fill(Trace_Formats[n], texts, 2 + n) : texts[0];
    }
    if (!output_mode(mode) && ins->INS_TN && (ins->INS_TN->TN_flags & TN_DUMMY))
        Insn_Text += format("\t--> $TN%d", int(ins->INS_TN->TN_number));
    if (Spill_Code_Trace && (cg->CGINS_flags & CGF_SPILL)) {
        // Asks Opdt_Row directly, so the remark does not depend on which of the two text forms was
        // taken. Spill code that neither stores nor loads is marked as recomputed.
        const OPDT *r = Opdt_Row(ins->INS_opcode);
        const char *what = r && (r->OPDT_props & OPP_STORE) ? "spill" : r && (r->OPDT_props & OPP_LOAD) ? "restore"
                                                                                                      : "recompute";
        Insn_Text += format("\t%s %s", "#", what);
    }
    if (Object_Format == OFORM_XML) Emit_Insn_Offset_Comment(Insn_Text);
    return Insn_Text.c_str();
}

void Print_CGINS(CGINS *cg, int32_t mode, int32_t with_tree) {
    FILE *f = Trace_File;
    // These two modes lead with the position after scheduling, and with S where the instruction
    // sets a condition for a later reader.
    if (mode == CGT_OUTPUT || mode == CGT_TRACE_REGS)
        fprintf(f, "%c%5d  ", (cg->CGINS_flags & CGF_COND_HOLDER) ? 'S' : ' ', int(cg->CGINS_seq));
    fprintf(f, "<cg>\t%s\n", sPrint_CGINS(cg, mode));
    if (with_tree) print_tree_line(cg->CGINS_ins);
}

void Print_BB_CGINS(BB *bb, int32_t machine, int32_t mode, int32_t with_tree) {
    FILE *f = Trace_File;
    // Blocks numbered -1 get just this heading; Print_BB is not called for them.
    if (bb->BB_num == -1)
        fprintf(f, "BB:%d:\n", -1);
    else
        Print_BB(bb);
    if (machine) {
        for (CGINS *c = bb->BB_firstCG; c; c = c->CGINS_next) Print_CGINS(c, mode, with_tree);
        return;
    }
    for (INSCH *cell = bb->BB_firstINSCH; cell; cell = cell->INSCH_next) {
        if (!cell->INSCH_ins) continue;
        // Unexpanded cells have no machine record, so a zeroed one is wrapped around each
        // instruction to reuse sPrint_CGINS. It has no half flags and no bound registers, and the
        // caller's mode is not used here.
        CGINS view{};
        view.CGINS_ins = cell->INSCH_ins;
        fprintf(f, "<cg>\t%s\n", sPrint_CGINS(&view, CGT_TRACE));
        if (with_tree) print_tree_line(cell->INSCH_ins);
    }
}

int32_t find_reg_named(const char *name) {
    // Row 0 means no register, so the search starts at 1. A name that is not found ends in the
    // internal error instead of giving 0.
    for (int32_t row = 1; row <= 89 && row < CRDT_ROW_COUNT; row++)
        if (strcmp(CRDT_Rows[row].CRDT_name, name) == 0) return row;
    VX_INTERNAL_ERROR("find_reg_named: no reg named \"%s\" found", name);
}

int32_t Str_Case_Cmp(const char *a, const char *b) {
    for (;; a++, b++) {
        // The casts matter because tolower is undefined for negative char values other than EOF.
        int ca = tolower(static_cast<unsigned char>(*a)), cb = tolower(static_cast<unsigned char>(*b));
        if (ca != cb) return ca < cb ? -1 : 1;
        // Equal characters that are both the terminator end the comparison. A shorter string
        // differs earlier, at its terminator, so "ab" sorts before "abc".
        if (!ca) return 0;
    }
}

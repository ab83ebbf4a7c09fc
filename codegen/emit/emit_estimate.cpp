// The estimate of every block's byte offset, made before the first block is written: it decides
// whether conditional branches need the long form. Each walk counts the real instructions, the
// lines emission adds around calls, and the frame lists written into entry and return blocks.
// The same walk turns literal operands that name the frame length into numbers.
#include <cstdlib>
#include <cstring>

#include "codegen/cgins.h"
#include "codegen/cgins_text.h"
#include "codegen/emit/emit_bb.h"
#include "codegen/emit/emit_comments.h"
#include "codegen/emit/emit_frame.h"
#include "codegen/emit/emit_frame_insn.h"
#include "codegen/emit/emit_frame_unit.h"
#include "codegen/emit/emit_inline.h"
#include "codegen/emit/emit_unit_setup.h"
#include "codegen/expand/ppc_expand.h"
#include "codegen/peephole/remove_useless_oru.h"
#include "codegen/output/xml_elements.h"
#include "core/unit/bb.h"
#include "core/run/configure.h"
#include "core/run/controls.h"
#include "core/unit/expr_tree.h"
#include "core/support/memory.h"
#include "core/md/opcodes.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"
#include "regalloc/shared/reg_usage.h"

namespace {

constexpr uint32_t ST_ASM_TEXT_ROUTINE = 1u << 5;
constexpr uint32_t ST_NO_CR6_SET = 1u << 13;
constexpr int32_t ASM_TEXT_CAP = 0x20000000;

const ST *callee_of(const CGINS *cg) {
    const ND *t = cg->CGINS_ins->INS_AST;
    if (!t || t->ND_op != TO_CALL || ND_Kid_Count(t) == 0) return nullptr;
    const ND *callee = ND_Kid(t, 0);
    return callee->ND_op == TK_ID ? static_cast<const ST *>(callee->ND_val) : nullptr;
}

int32_t list_bytes(const BB *bb) {
    int32_t n = 0;
    for (const CGINS *cg = bb ? bb->BB_firstCG : nullptr; cg; cg = cg->CGINS_next)
        if (CGINS_Is_Real_Insn(cg)) n += 4;
    return n;
}

// Bytes that emission writes for a call besides the branch itself.
int32_t call_extra_bytes(const ST *callee) {
    int32_t extra = 0;
    bool own = callee && ST_Class(callee) == CLASS_FUNC &&
               (ST_Sclass(callee) == SC_DEFINED || ST_Sclass(callee) == SC_STATIC);
    if (TOC_Flag && !own) extra += 4;
    if (Hard_Float && !(callee && (callee->ST_moreflags & ST_NO_CR6_SET))) extra += Variant_750gx ? 32 : 4;
    return extra;
}

// A literal operand naming the frame length becomes the number.
void resolve_frame_len(CGINS *cg) {
    INS *ins = cg->CGINS_ins;
    for (int32_t k = 0; k < ins->INS_nopnds; k++) {
        TN *t = ins->INS_opnd[k];
        if (!t || !TN_Is_Literal(t) || (t->TN_flags & TN_HAS_VALUE) || !t->TN_litstring) continue;
        int32_t value = 0;
        if (Frame_Len_Literal_Value(t->TN_litstring, Frame_Len, &value)) ins->INS_opnd[k] = Gen_Literal_TN(value, 4, 0);
    }
}

// Bytes of one block's instructions; k collects the reserve for assembly-text calls.
int32_t block_bytes(BB *bb, int32_t *k) {
    int32_t c = 0;
    for (CGINS *cg = bb->BB_firstCG; cg; cg = cg->CGINS_next) {
        int32_t op = cg->CGINS_ins->INS_opcode;
        if (CGINS_Is_Real_Insn(cg)) c += 4;
        if (Variant_750gx && (op == MOP_cror_e_ge || op == MOP_cror_e_le)) c += 48;
        if (Variant_750gx && op == MOP_mcrf) c += 20;
        const OPDT *row = Opdt_Row(op);
        if ((row && (row->OPDT_flags & OPF_GUARDED_DIV)) || op == MOP_gdiv_trap_call) c += Guarded_Div_Bytes(cg);
        if (cg->CGINS_flags & CGF_CALL) {
            const ST *callee = callee_of(cg);
            if (callee && (callee->ST_moreflags & ST_ASM_TEXT_ROUTINE)) {
                *k = *k + 128 > ASM_TEXT_CAP ? ASM_TEXT_CAP : *k + 128;
                Routine_Calls_Asm_Text = 1;
            } else {
                c += call_extra_bytes(callee);
            }
        }
        resolve_frame_len(cg);
    }
    return c;
}

}  // namespace

int32_t Frame_Len_Literal_Value(const char *text, int32_t frame_len, int32_t *value) {
    const char *name = Frame_Len_Sym && Frame_Len_Sym->ST_name ? Frame_Len_Sym->ST_name : nullptr;
    if (!name || !*name || !text) return 0;
    size_t n = strlen(name);
    if (strcmp(text, name) == 0) {
        *value = frame_len;
        return 1;
    }
    if (strncmp(text, "((", 2) != 0 || strncmp(text + 2, name, n) != 0 || text[2 + n] != ')') return 0;
    const char *p = text + 3 + n;
    char op = *p++;
    if (!strchr("%*+-/", op) || op == 0) return 0;
    if (*p < '0' || *p > '9') return 0;
    int64_t num = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        num = num * 10 + (*p - '0');
        if (num > INT32_MAX) return 0;
    }
    if (strcmp(p, ")") != 0) return 0;
    // A text that would divide by zero stays a text; the assembler reports it.
    if ((op == '/' || op == '%') && num == 0) return 0;
    uint32_t f = uint32_t(frame_len), m = uint32_t(num);
    switch (op) {
    case '+': *value = int32_t(f + m); break;
    case '-': *value = int32_t(f - m); break;
    case '*': *value = int32_t(f * m); break;
    case '/': *value = frame_len / int32_t(num); break;
    default: *value = frame_len % int32_t(num); break;
    }
    return 1;
}

void Estimate_BB_Offsets() {
    int32_t count = BB_Count > 0 ? BB_Count : 0;
    BB_Offsets = static_cast<int32_t *>(pu_alloc(sizeof(int32_t) * size_t(count + 1)));
    memset(BB_Offsets, 0, sizeof(int32_t) * size_t(count + 1));
    int64_t c = 0;
    int32_t k = 0;
    auto offset_at = [&]() { return int32_t(c + k > INT32_MAX ? INT32_MAX : c + k); };
    const bool remove_oru = Ctrl_Int(CTRL_reg) > 0 && !Trace_On(TK_SWITCH, 31);
    for (BB *bb = First_BB; bb; bb = bb->BB_next) {
        if (bb->BB_num >= 0 && bb->BB_num < count) BB_Offsets[bb->BB_num] = offset_at();
        bool entry = bb->BB_flag & BBF_ENTRY;
        if (entry && PIC_Regs_Needed) c += Emit_PIC_Base_Setup(1);
        c += block_bytes(bb, &k);
        if (bb->BB_ending_type == BB_RETURN)
            c += list_bytes(Frame_Pop_BB) + list_bytes(&Epilogue_BB) + list_bytes(Return_List_BB);
        if (entry) {
            c += list_bytes(&Prologue_BB) + list_bytes(Varargs_Save_BB);
            if (Float_Varargs_Save_BB && Float_Varargs_Save_BB->BB_firstCG) c += list_bytes(Float_Varargs_Save_BB) + 4;
        }
        if (remove_oru) REMOVE_USELESS_ORU(bb);
    }
    BB_Offsets[count] = offset_at();
    if (BB_Offsets[count] <= 0x7fff) return;
    Long_Branch_Mode = 1;
    Long_Branch_CGINS = Frame_Insn(MOP_b, 0, {Lit_Opnd(0)});
    // Every long conditional branch adds one instruction to all the blocks after it.
    int32_t added = 0;
    for (BB *bb = First_BB; bb; bb = bb->BB_next) {
        if (bb->BB_num >= 0 && bb->BB_num < count) BB_Offsets[bb->BB_num] += added;
        if (bb->BB_ending_type == BB_LOGIF && Branch_Out_Of_Range(bb)) added += 4;
    }
    BB_Offsets[count] += added;
}

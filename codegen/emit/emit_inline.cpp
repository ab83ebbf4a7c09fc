// Inline sequences written at emission in place of an instruction's own text. The address-macro
// pairing folds "addis r,0,ha(x)" and the access of lo(x) into one assembler macro line; the
// other sequences are fixed texts around calls, condition-field moves and guarded divisions.
// All of them write to the assembly output directly.
#include "codegen/emit/emit_inline.h"

#include <cstdio>
#include <cstring>

#include "codegen/cgins.h"
#include "codegen/cgins_text.h"
#include "codegen/emit/emit_unit_setup.h"
#include "codegen/emit/emit_counts.h"
#include "codegen/output/file_begin_end.h"
#include "core/run/configure.h"
#include "core/run/controls.h"
#include "core/ir/data_placement.h"
#include "core/diag/diag.h"
#include "core/unit/expr_tree.h"
#include "core/run/flags.h"
#include "core/unit/ins.h"
#include "core/ir/line_map.h"
#include "core/md/opcodes.h"
#include "core/md/registers.h"
#include "core/run/outputs.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "core/unit/tn_helpers.h"
#include "core/unit/tree_node.h"
#include "core/unit/tree_types.h"

int32_t Guard_Label_Count = 0;

namespace {

// Call registers, looked up once per run by Init_Call_Reg_Names.
struct CALL_REGS {
    bool ready;
    const char *rtoc, *r3, *r4, *r5, *r11;
};
CALL_REGS Call_Regs = {};

enum MACRO_KIND { MK_INT_LOAD, MK_FLOAT_LOAD, MK_STORE, MK_IMM32 };

struct ADDR_MACRO {
    int16_t opcode;
    const char *name;
    MACRO_KIND kind;
};

const ADDR_MACRO Addr_Macros[] = {
    {MOP_l, "LD_WORD", MK_INT_LOAD},      {MOP_lbz, "LD_BYTE", MK_INT_LOAD},
    {MOP_lhz, "LD_HWORD", MK_INT_LOAD},   {MOP_lfd, "LD_DOUBLE", MK_FLOAT_LOAD},
    {MOP_lfs, "LD_SINGLE", MK_FLOAT_LOAD}, {MOP_oril, "LD_IMM32", MK_IMM32},
    {MOP_st, "ST_WORD", MK_STORE},        {MOP_stb, "ST_BYTE", MK_STORE},
    {MOP_sth, "ST_HWORD", MK_STORE},      {MOP_stfd, "ST_DOUBLE", MK_STORE},
    {MOP_stfs, "ST_SINGLE", MK_STORE},
};

const ADDR_MACRO *addr_macro(int32_t opcode) {
    for (const ADDR_MACRO &m : Addr_Macros)
        if (m.opcode == opcode) return &m;
    return nullptr;
}

const TN *operand(const CGINS *cg, int32_t k) {
    const INS *ins = cg->CGINS_ins;
    return k < ins->INS_nopnds ? ins->INS_opnd[k] : nullptr;
}

bool numeric(const TN *t) { return t && TN_Is_Literal(t) && (t->TN_flags & TN_HAS_VALUE); }
bool symbolic(const TN *t) { return t && TN_Is_Literal(t) && !(t->TN_flags & TN_HAS_VALUE) && t->TN_litstring; }

bool variant_750gx() { return Control_Has_Value("750gx_dd11_8", CTRL_targ) != 0; }

FILE *out() { return Asm_Out_File ? Asm_Out_File : stdout; }

const char *reg(int32_t row) { return Asm_Reg_Name(row); }

int32_t r0_row() { return R0_Row ? R0_Row : find_reg_named("r0"); }

// The symbol a TO_CALL tree calls by name, or null.
const ST *called_symbol(const ND *tree) {
    if (!tree || tree->ND_op != TO_CALL || ND_Kid_Count(tree) == 0) return nullptr;
    const ND *callee = ND_Kid(tree, 0);
    return callee->ND_op == TK_ID ? static_cast<const ST *>(callee->ND_val) : nullptr;
}

const char *const CR6_Set_750gx =
    "\tstw\t8,-4(1)\n\tstw\t9,-8(1)\n\tmfcr\t8\n\teqv\t9,8,8\n\trlwimi\t8,9,0,6,6\n\tmtcr\t8\n\tlwz\t8,-4(1)\n"
    "\tlwz\t9,-8(1)\n";
const char *const CR6_Clear_750gx =
    "\tstw\t8,-4(1)\n\tstw\t9,-8(1)\n\tmfcr\t8\n\txor\t9,8,8\n\trlwimi\t8,9,0,6,6\n\tmtcr\t8\n\tlwz\t8,-4(1)\n"
    "\tlwz\t9,-8(1)\n";

int32_t mod(int32_t a, int32_t m) { return ((a % m) + m) % m; }

int32_t literal_value(const CGINS *cg, int32_t k, const char *who) {
    const TN *t = operand(cg, k);
    if (!numeric(t)) VX_INTERNAL_ERROR("%s: operand %d of %s is not a number", who, int(k),
                                        Op_Name(cg->CGINS_ins->INS_opcode));
    return t->TN_litvalue;
}

// The instruction's mnemonic as configuration left it.
const char *mnemonic(int32_t opcode) {
    const OPDT *row = Opdt_Row(opcode);
    if (row && row->OPDT_mnemonic) return row->OPDT_mnemonic;
    return row && row->OPDT_name ? row->OPDT_name : Op_Name(opcode);
}

// Loads the address of a read-only copy of text (with its terminating zero) into the register:
// ha/lo halves in the default and xml dialects, the TOC entry of its base and the offset in
// the others.
void load_string_address(const char *reg_name, const char *text) {
    FILE *f = out();
    ST *s = Get_String_Literal_Sym(reinterpret_cast<const uint8_t *>(text), int32_t(strlen(text)) + 1, 0);
    // A literal is named by its bytes; only its place (base and offset) can be written.
    if (!s->ST_base) VX_INTERNAL_ERROR("Emit_Check_Call_Args: string constant without a place");
    ST *base = s->ST_base;
    int32_t offset = s->ST_ofst;
    if (Object_Format == OFORM_QXV || Object_Format == OFORM_XML) {
        const char *sym = sPrint_Sym_Ofst(offset, Make_Id_Node(base));
        fprintf(f, "\t%s\t%s,0,ha(%s)\n", mnemonic(MOP_addis), reg_name, sym);
        fprintf(f, "\t%s\t%s,%s,lo(%s)\n", mnemonic(MOP_ai), reg_name, reg_name, sym);
    } else {
        // The table of contents has an entry for the section, not for the literal's own label.
        if (Is_Own_Data_Label(base)) {
            offset += base->ST_ofst;
            base = base->ST_base;
        }
        const char *sym = sPrint_Sym_Ofst(0, Make_Id_Node(base));
        fprintf(f, "\t%s\t%s,T.%s(%s)\n", mnemonic(MOP_l), reg_name, sym, Call_Regs.rtoc);
        fprintf(f, "\t%s\t%s,%s,%d\n", mnemonic(MOP_ai), reg_name, reg_name, int(offset));
    }
    Count_Emitted_Insts(2);
}

void load_line(const char *reg_name, int32_t line) {
    if (line >= -32768 && line <= 32767) {
        fprintf(out(), "\t%s\t%s,0,%d\n", mnemonic(MOP_addi), reg_name, int(line));
        Count_Emitted_Insts(1);
    } else {
        Emit_Load_Const32(line, reg_name);
    }
}

}  // namespace

int32_t Fold_Addr_Macro(CGINS *cg) {
    CGINS *next = cg ? cg->CGINS_next : nullptr;
    if (!next || cg->CGINS_ins->INS_opcode != MOP_addis || cg->CGINS_ins->INS_nopnds < 2) return 0;
    if (cg->CGINS_opnd_reg[0] != r0_row()) return 0;
    const ADDR_MACRO *m = addr_macro(next->CGINS_ins->INS_opcode);
    if (!m) return 0;
    int32_t base = cg->CGINS_res_reg;
    const TN *high = operand(cg, 1);
    const TN *low = operand(next, m->kind == MK_STORE ? 2 : 1);
    switch (m->kind) {
    case MK_INT_LOAD:
    case MK_IMM32:
        if (next->CGINS_opnd_reg[0] != base || next->CGINS_res_reg != base) return 0;
        break;
    case MK_FLOAT_LOAD:
        if (next->CGINS_opnd_reg[0] != base) return 0;
        break;
    case MK_STORE:
        if (next->CGINS_opnd_reg[1] != base) return 0;
        break;
    }
    FILE *f = out();
    if (m->kind == MK_IMM32) {
        if (!numeric(high) || !numeric(low)) return 0;
        if ((cg->CGINS_flags & CGF_High(1)) || (next->CGINS_flags & CGF_Low(1))) return 0;
        uint32_t value = (uint32_t(high->TN_litvalue) << 16) | (uint32_t(low->TN_litvalue) & 0xFFFFu);
        fprintf(f, "\t%s\t%s,0x%x\n", m->name, reg(next->CGINS_res_reg), unsigned(value));
        return 1;
    }
    int32_t k = m->kind == MK_STORE ? 2 : 1;
    if (!symbolic(high) || !symbolic(low) || strcmp(high->TN_litstring, low->TN_litstring) != 0) return 0;
    if (!(cg->CGINS_flags & CGF_High(1)) || !(next->CGINS_flags & CGF_Low(k))) return 0;
    const char *sym = high->TN_litstring;
    if (m->kind == MK_INT_LOAD)
        fprintf(f, "\t%s\t%s,%s\n", m->name, reg(next->CGINS_res_reg), sym);
    else if (m->kind == MK_FLOAT_LOAD)
        fprintf(f, "\t%s\t%s,%s,%s\n", m->name, reg(next->CGINS_res_reg), reg(base), sym);
    else
        fprintf(f, "\t%s\t%s,%s,%s\n", m->name, reg(next->CGINS_opnd_reg[0]), reg(base), sym);
    return 1;
}

int32_t Call_Has_No_Float_Args(const ND *call_tree) {
    if (!call_tree) return 1;
    for (int32_t i = 1; i < ND_Kid_Count(call_tree); i++)
        if (Is_Float_Tree(ND_Kid(call_tree, i))) return 0;
    return 1;
}

int32_t Emit_CR6_Bit_Op(const CGINS *call, int32_t size_only) {
    if (!Hard_Float) return 0;
    const ND *tree = call ? call->CGINS_ins->INS_AST : nullptr;
    bool set = true;
    if (tree && tree->ND_op == TO_CALL) {
        const ST *s = called_symbol(tree);
        if (s && (s->ST_moreflags & 0xFu) == uint32_t(CLASS_FUNC) && (s->ST_moreflags & (1u << 13))) return 0;
        set = !Call_Has_No_Float_Args(tree);
    }
    bool gx = variant_750gx();
    if (!size_only) {
        if (gx)
            fputs(set ? CR6_Set_750gx : CR6_Clear_750gx, out());
        else
            fputs(set ? "\tcreqv\t6,6,6\n" : "\tcrxor\t6,6,6\n", out());
    }
    return gx ? 32 : 4;
}

void Emit_CR_Field_Move(CGINS *cg) {
    FILE *f = out();
    int32_t op = cg->CGINS_ins->INS_opcode;
    if (op == MOP_mcrf) {
        int32_t d = literal_value(cg, 1, "Emit_CR_Field_Move"), s = literal_value(cg, 2, "Emit_CR_Field_Move");
        fprintf(f, "\tstw\t8,-4(1)\n\tmfcr\t8\n\trlwimi\t8,8,%i,%i,%i\n\tmtcr\t8\n\tlwz\t8,-4(1)\n",
                int(mod(s - d, 8) * 4), int(4 * d), int(4 * d + 3));
        Count_Emitted_Insts(5);
        return;
    }
    if (op != MOP_cror_e_ge && op != MOP_cror_e_le)
        VX_INTERNAL_ERROR("Emit_CR_Field_Move: %s is no condition-field move", Op_Name(op));
    int32_t d = literal_value(cg, 1, "Emit_CR_Field_Move"), a = literal_value(cg, 2, "Emit_CR_Field_Move"),
            b = literal_value(cg, 3, "Emit_CR_Field_Move");
    fprintf(f,
            "\tstw\t8,-4(1)\n\tstw\t9,-8(1)\n\tstw\t10,-12(1)\n\tmfcr\t8\n\trlwinm\t9,8,%i,%i,%i\n"
            "\trlwinm\t10,8,%i,%i,%i\n\tor\t9,9,10\n\trlwimi\t8,9,0,%i,%i\n\tmtcr\t8\n\tlwz\t8,-4(1)\n"
            "\tlwz\t9,-8(1)\n\tlwz\t10,-12(1)\n",
            int(mod(a - d, 32)), int(d), int(d), int(mod(b - d, 32)), int(d), int(d), int(d), int(d));
    Count_Emitted_Insts(12);
}

void Init_Call_Reg_Names() {
    if (Call_Regs.ready) return;
    Call_Regs.rtoc = reg(find_reg_named("rtoc"));
    Call_Regs.r3 = reg(find_reg_named("r3"));
    Call_Regs.r4 = reg(find_reg_named("r4"));
    Call_Regs.r11 = reg(R11_Row ? R11_Row : find_reg_named("r11"));
    Call_Regs.r5 = Kkold_Flag ? nullptr : reg(find_reg_named("r5"));
    Call_Regs.ready = true;
}

void Emit_Load_Const32(int32_t value, const char *reg_name) {
    int32_t row = 0;
    for (int32_t r = 1; r < CRDT_ROW_COUNT && !row; r++)
        if (strcmp(Asm_Reg_Name(r), reg_name) == 0) row = r;
    if (!row) VX_INTERNAL_ERROR("Emit_Load_Const32: no register named \"%s\"", reg_name);
    TN *r0 = R0_TN ? R0_TN : Gen_TN(4, 0);
    uint32_t u = uint32_t(value);
    CGINS *high = Gen_CGINS(MOP_addis, nullptr, r0, 4, 0, 2, r0, Gen_Literal_TN(int32_t(u >> 16), 4, 0));
    high->CGINS_res_reg = int16_t(row);
    high->CGINS_opnd_reg[0] = int16_t(r0_row());
    fprintf(out(), "\t%s\n", sPrint_CGINS(high, CGT_OUTPUT));
    if (!(u & 0xFFFFu)) return;
    CGINS *low = Gen_CGINS(MOP_oril, nullptr, r0, 4, 0, 2, r0, Gen_Literal_TN(int32_t(u & 0xFFFFu), 4, 0));
    low->CGINS_res_reg = int16_t(row);
    low->CGINS_opnd_reg[0] = int16_t(row);
    fprintf(out(), "\t%s\n", sPrint_CGINS(low, CGT_OUTPUT));
}

void Emit_Check_Call_Args(TN *tn) {
    Init_Call_Reg_Names();
    // The IR line travels as the literal operand of the check or guarded instruction.
    int32_t ir_line = tn && TN_Is_Literal(tn) && (tn->TN_flags & TN_HAS_VALUE) ? tn->TN_litvalue : 0;
    LINE_POS pos = Map_Line(ir_line);
    const char *file = pos.file ? pos.file : "";
    const ST *routine = Primary_Entry_Sym;
    const char *name = routine && routine->ST_name ? routine->ST_name : "";
    if (Kkold_Flag) {
        load_string_address(Call_Regs.r3, file);
        load_line(Call_Regs.r4, pos.line);
        return;
    }
    load_string_address(Call_Regs.r3, name);
    load_string_address(Call_Regs.r4, file);
    load_line(Call_Regs.r5, pos.line);
}

namespace {

// The hook that a guarded division calls on a zero divisor is a routine of the program's own,
// called in the middle of the division's code: the registers that hold the division's operands
// and every value the allocator keeps across the division must be as they were when it returns.
// So the call sits in a frame of its own that keeps every register the calling convention lets
// a routine change (r0, r3-r12, the condition register, ctr, xer, the link register that the
// call itself sets, and with floating registers f0-f13); the hook finds the link-register word
// of its caller's frame at 4 and the back chain at 0, as in any frame.
constexpr int32_t GUARD_GPR_AT = 28;  // r3-r12; r0, lr, cr, ctr, xer at 8..24
constexpr int32_t GUARD_FPR_AT = 72;  // f0-f13

int32_t guard_frame_size() { return Hard_Float ? 192 : 80; }

struct GUARD_SPECIAL {
    int32_t from, to;  // the moves out of and into the register
    const char *from_text, *to_text;
    int32_t offset;
};
const GUARD_SPECIAL Guard_Specials[] = {
    {MOP_mflr, MOP_mtlr, nullptr, nullptr, 12},
    {MOP_mfcr, MOP_mtcrf, nullptr, nullptr, 16},
    {MOP_mfctr, MOP_mtctr, nullptr, nullptr, 20},
    {0, 0, "mfxer", "mtxer", 24},
};

// Writes (F not null) and counts the instructions that save (SAVE) or restore what the hook may
// change.
int32_t guard_frame(FILE *f, bool save) {
    const char *sp = reg(find_reg_named("sp")), *r0 = reg(r0_row());
    int32_t size = guard_frame_size(), n = 0;
    char name[8];
    auto gprs = [&]() {
        for (int32_t r = 3; r <= 12; r++) {
            snprintf(name, sizeof name, "r%d", int(r));
            if (f)
                fprintf(f, "\t%s\t%s,%d(%s)\n", mnemonic(save ? MOP_st : MOP_l), reg(find_reg_named(name)),
                        int(GUARD_GPR_AT + 4 * (r - 3)), sp);
            n++;
        }
        if (!Hard_Float) return;
        for (int32_t r = 0; r <= 13; r++) {
            snprintf(name, sizeof name, "f%d", int(r));
            if (f)
                fprintf(f, "\t%s\t%s,%d(%s)\n", mnemonic(save ? MOP_stfd : MOP_lfd), reg(find_reg_named(name)),
                        int(GUARD_FPR_AT + 8 * r), sp);
            n++;
        }
    };
    if (save) {
        if (f) fprintf(f, "\t%s\t%s,-%d(%s)\n", mnemonic(MOP_stu), sp, int(size), sp);
        if (f) fprintf(f, "\t%s\t%s,8(%s)\n", mnemonic(MOP_st), r0, sp);
        n += 2;
        for (const GUARD_SPECIAL &g : Guard_Specials) {
            if (f) fprintf(f, "\t%s\t%s\n", g.from ? mnemonic(g.from) : g.from_text, r0);
            if (f) fprintf(f, "\t%s\t%s,%d(%s)\n", mnemonic(MOP_st), r0, int(g.offset), sp);
            n += 2;
        }
        gprs();
        return n;
    }
    gprs();
    for (const GUARD_SPECIAL &g : Guard_Specials) {
        if (f) fprintf(f, "\t%s\t%s,%d(%s)\n", mnemonic(MOP_l), r0, int(g.offset), sp);
        if (f && g.to == MOP_mtcrf) fprintf(f, "\t%s\t0xff,%s\n", mnemonic(MOP_mtcrf), r0);
        else if (f) fprintf(f, "\t%s\t%s\n", g.to ? mnemonic(g.to) : g.to_text, r0);
        n += 2;
    }
    if (f) fprintf(f, "\t%s\t%s,8(%s)\n", mnemonic(MOP_l), r0, sp);
    if (f) fprintf(f, "\t%s\t%s,%s,%d\n", mnemonic(MOP_addi), sp, sp, int(size));
    return n + 2;
}

}  // namespace

int32_t Guarded_Div_Bytes(const CGINS *cg) {
    int32_t op = cg->CGINS_ins->INS_opcode;
    int32_t n = op != MOP_gdiv_trap_call ? 2 : 0;  // the zero test and its branch
    n += guard_frame(nullptr, true) + guard_frame(nullptr, false) + 4;
    // The source position for the hook: at most two instructions for each of three registers.
    if (Ctrl_Int(CTRL_hooksrc) > 0) n += 6;
    return 4 * n;
}

void Emit_Guarded_Div(CGINS *cg) {
    Init_Call_Reg_Names();
    FILE *f = out();
    const char *hook = Object_Format == OFORM_QXV ? "__qxv_user_divcheck_hook" : ".__qxv_user_divcheck_hook";
    FUNC_DESC *desc = Note_Func_Desc(hook, 1, 0);
    if (!Divcheck_Desc) Divcheck_Desc = desc;
    int32_t op = cg->CGINS_ins->INS_opcode;
    bool guard = op != MOP_gdiv_trap_call;
    int32_t label = 0;
    if (guard) {
        if (op == MOP_fdivd_guarded || op == MOP_fdivs_guarded)
            fprintf(f, "\t%s\t0,%s,%s\n", mnemonic(MOP_fcmpu), reg(cg->CGINS_opnd_reg[1]), reg(cg->CGINS_opnd_reg[2]));
        else
            fprintf(f, "\t%s\t0,0x0,%s,0x0\n", mnemonic(MOP_cmpi), reg(cg->CGINS_opnd_reg[1]));
        label = ++Guard_Label_Count;
        fprintf(f, "\t%s\t0x5,0x2,L.G.%d\n", mnemonic(MOP_bc), int(label));
        Count_Emitted_Insts(2);
    }
    Count_Emitted_Insts(guard_frame(f, true));
    const INS *ins = cg->CGINS_ins;
    TN *last = ins->INS_nopnds > 0 ? ins->INS_opnd[ins->INS_nopnds - 1] : nullptr;
    bool hooksrc = Ctrl_Int(CTRL_hooksrc) > 0;
    if (Object_Format == OFORM_QXV || Object_Format == OFORM_XML) {
        fprintf(f, "\t%s\t%s,0,ha(%s)\n", mnemonic(MOP_addis), Call_Regs.r3, hook);
        fprintf(f, "\t%s\t%s,lo(%s)(%s)\n", mnemonic(MOP_l), Call_Regs.r3, hook, Call_Regs.r3);
        fprintf(f, "\t%s\t%s\n", mnemonic(MOP_mtctr), Call_Regs.r3);
        Count_Emitted_Insts(3);
        if (hooksrc) Emit_Check_Call_Args(last);
        fprintf(f, "\t%s\t0x14,0x1e\n", mnemonic(MOP_bcctrl));
        Count_Emitted_Insts(1);
    } else {
        fprintf(f, "\t%s\t%s,T%s(%s)\n", mnemonic(MOP_l), Call_Regs.r11, hook, Call_Regs.rtoc);
        fprintf(f, "\t%s\t%s,0x0(%s)\n", mnemonic(MOP_l), Call_Regs.r11, Call_Regs.r11);
        Count_Emitted_Insts(2);
        if (hooksrc) Emit_Check_Call_Args(last);
        fprintf(f, "\t%s\t._ptrgl\n", mnemonic(MOP_bl));
        fprintf(f, "\tcror\t15,15,15\n");
        Count_Emitted_Insts(2);
    }
    Count_Emitted_Insts(guard_frame(f, false));
    if (guard) fprintf(f, "L.G.%d:\n", int(label));
}

void Emit_Inline_Reset() {
    Guard_Label_Count = 0;
    Call_Regs = CALL_REGS{};
}

// Operations that have no PowerPC sequence here and become calls of run-time routines: 64-bit
// division, modulo and variable shifts, conversions between floating point and 8-byte integers,
// floating remainder and, with software floating point, every floating operation. Before
// register allocation each such instruction (and each floating LOGIF ending under software
// floating point) is rewritten into the IR of an ordinary call: OP_INITCALL, one OP_PUSHARG per
// argument into the parameter registers of the routine's convention, OP_CALL and a copy of the
// value into the old result. The call expansion then treats it like any call of the program.
#include "codegen/expand/helper_calls.h"

#include <cstdio>
#include <cstring>

#include "codegen/expand/ppc_expand.h"
#include "codegen/expand/ppc_expand_check.h"
#include "codegen/expand/ppc_expand_float.h"
#include "codegen/expand/ppc_pre_alloc.h"
#include "codegen/expand/rt_helper_table.h"
#include "codegen/expand/spe_inline.h"
#include "codegen/output/xml_elements.h"
#include "codegen/output/xml_hooks.h"
#include "core/unit/bb.h"
#include "core/md/branch_cond.h"
#include "core/run/configure.h"
#include "core/run/controls.h"
#include "core/diag/diag.h"
#include "core/unit/expr_tree.h"
#include "core/run/flags.h"
#include "core/unit/ins.h"
#include "core/md/md_unit_setup.h"
#include "core/md/opcodes.h"
#include "core/run/outputs.h"
#include "core/md/parm_regs.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "core/ir/type_codes.h"
#include "core/run/unit_loop.h"
#include "regalloc/shared/cgins_search.h"
#include "regalloc/shared/gra.h"

namespace {

// Set once the unit's instructions were rewritten.
int32_t Rewrite_Done = 0;
// The extension shared by the unit's routine calls, or null until the first call needs it.
XTN *Call_XTN = nullptr;

bool float_long_conversion(int32_t op) {
    switch (op) {
    case OP_TRUNCDD: case OP_TRUNCUDD: case OP_FLOATDD: case OP_FLOATDUD:
    case OP_TRUNCDS: case OP_TRUNCUDS: case OP_FLOATSD: case OP_FLOATSUD:
        return true;
    default:
        return false;
    }
}

// A LOGIF on a floating condition ("ss==" .. "dd<=") compares through a routine under soft float.
bool soft_float_condition(const BB *bb) {
    if (Hard_Float || bb->BB_ending_type != BB_LOGIF) return false;
    intptr_t c = BB_condition(const_cast<BB *>(bb));
    return c >= 11 && c <= 34;
}

}  // namespace

int32_t Needs_Helper_Call(int32_t op, const INS *ins) {
    const TN *result = ins ? ins->INS_TN : nullptr;
    if (result && (result->TN_flags & TN_DUMMY)) return 0;
    if (op == OP_FREMSSS || op == OP_FREMDDD) return 1;
    // Processor family 1 is the POWER instruction set (control targ "rs6000").
    if ((op == OP_TRUNCSD || op == OP_TRUNCUSD) && Processor_Family == 1) return 1;
    if (!Hard_Float && op >= OP_FLTSS && op <= OP_FMOVQQ_NE0) return op != OP_FABSSS && op != OP_FABSDD;
    if (float_long_conversion(op)) return 1;
    if (!result || (result->TN_flags & TN_FLOAT) || result->TN_size != 8) return 0;
    switch (op) {
    case OP_IDIV: case OP_UDIV: case OP_IMOD: case OP_UMOD:
        return 1;
    case OP_LSHL: case OP_ASHL: case OP_LSHR: case OP_ASHR: {
        // A shift by a literal 0..63 is expanded inline.
        const TN *amount = ins->INS_nopnds > 1 ? ins->INS_opnd[1] : nullptr;
        bool inline_shift = amount && TN_Is_Literal(amount) && (amount->TN_flags & TN_HAS_VALUE) &&
                            amount->TN_litvalue >= 0 && amount->TN_litvalue <= 63;
        return !inline_shift;
    }
    default:
        return 0;
    }
}

namespace {

// ST_flags bit of a routine symbol that the rewrite made for a run-time routine.
constexpr uint32_t ST_HELPER_ROUTINE = 1u << 11;
// BB_flag bit of a block that calls.
constexpr uint32_t BBF_CALLS = 1u << 5;

// The IR of one call as it is built, in order, before it goes into place.
struct CALL_IR {
    INS *ins[16];
    int32_t count;
};

void add(CALL_IR *ir, INS *ins) {
    if (ir->count >= int32_t(sizeof ir->ins / sizeof ir->ins[0]))
        VX_INTERNAL_ERROR("Setup_Helper_Calls: too many instructions in one routine call");
    ir->ins[ir->count++] = ins;
}

TN *dummy_tn() {
    TN *t = Gen_TN(4, 0);
    t->TN_flags |= TN_DUMMY;
    return t;
}

// The TN carries the call mark and the unit's shared extension, made here on first use.
TN *call_xtn_tn(TN *t) {
    t->TN_flags |= TN_CALL;
    if (!Call_XTN) {
        Call_XTN = Gen_XTN(t, nullptr);
        Call_XTN->XTN_flags |= RT_CALL_XTN_FLAG;
    }
    t->TN_xtn = Call_XTN;
    t->TN_flags |= TN_HAS_XTN;
    return t;
}

TN *lit(int32_t v) { return Gen_Literal_TN(v, 4, 0); }

bool is_float_type(int32_t betype) { return betype == BETYPE_R4 || betype == BETYPE_R8; }

int32_t betype_size(int32_t betype) {
    return betype == BETYPE_I8 || betype == BETYPE_U8 || betype == BETYPE_R8 ? 8 : 4;
}

// Whether the emitter will write a call of the routine as SPE instructions in place of a call,
// so that it needs no ".extern": the inliner's own lists decide, and in far-call mode, where
// calls go through the count register, nothing is inlined.
bool spe_writes_inline(int32_t row) {
    return !Hard_Float && Float_Runtime_Index(RT_Helper_Table[row].name) != 0;
}

// The SPE twin replaces the name for the rest of the run once the level asks for it.
void choose_spe_name(int32_t row) {
    const RT_Helper_Row &r = RT_Helper_Table[row];
    if (Kspe_Flag == 0 || !r.spe_name || strstr(r.name, "_spe")) return;
    if (!((r.spe_flags & RT_SPE_SINGLE) || (Kspe_Flag > 1 && (r.spe_flags & RT_SPE_DOUBLE)))) return;
    r.name = r.spe_name;
    // A new name needs its own ".extern" line.
    r.declared = 0;
}

// The ".extern" line of the routine, once per name and run: two rows share "__llsl".
void declare(int32_t row) {
    const RT_Helper_Row &r = RT_Helper_Table[row];
    if (Object_Format == OFORM_XML) {
        if (Asm_Out_File && r.sym_tree) Xml_Extern_Hook(Asm_Out_File, static_cast<ST *>(r.sym_tree->ND_val));
    } else if (Asm_Out_File) {
        fprintf(Asm_Out_File, "\t%s\t%s\n", ".extern", r.name);
    }
    for (int32_t i = 0; RT_Helper_Table[i].name; i++)
        if (strcmp(RT_Helper_Table[i].name, r.name) == 0) RT_Helper_Table[i].declared = 1;
}

// The routine's symbol and the TN of its address; in far-call mode the address is computed into
// a register by instructions added to ir. Returns the routine's tree for the call, and whether
// the symbol was made now.
ND *routine_address(int32_t row, CALL_IR *ir, bool *made) {
    const RT_Helper_Row &r = RT_Helper_Table[row];
    *made = false;
    if (!r.sym_tree || Far_Call_Mode) {
        r.sym_tree = Make_Func_Sym_Node(r.name);
        ST *s = static_cast<ST *>(r.sym_tree->ND_val);
        s->ST_type = Be_Type_Tbl[r.result_type];
        s->ST_flags |= ST_HELPER_ROUTINE;
        *made = true;
        TN *name = Gen_String_Literal_TN(r.name, 0);
        if (!Far_Call_Mode) {
            r.addr_tn = name;
        } else {
            TN *high = Gen_TN(4, 0);
            add(ir, high->TN_def = Make_INS(Any_Int_Tree, OP_LOADHI, high, 4, 1, 0, 1, name));
            TN *sum = Gen_TN(4, 0);
            add(ir, sum->TN_def = Make_INS(Any_Int_Tree, OP_UADD, sum, 4, 1, 0, 2, high, name));
            if (Ctrl_Int(CTRL_picreg) && PIC_Base_Text_TN) {
                TN *pic = Gen_TN(4, 0);
                add(ir, pic->TN_def = Make_INS(Any_Int_Tree, OP_UADD, pic, 4, 1, 0, 2, sum, PIC_Base_Text_TN));
                sum = pic;
            }
            r.addr_tn = sum;
        }
    }
    return Far_Call_Mode ? Make_Node1(TO_ADDR, r.sym_tree) : r.sym_tree;
}

// The call tree: one TO_VAL per kid of the instruction's tree when their number (three counting
// as two) is the routine's argument count, none otherwise.
ND *call_tree(ND *routine, const ND *tree, int32_t nargs) {
    int32_t kids = tree ? ND_Kid_Count(tree) : 0;
    if (kids == 3) kids = 2;
    if (!tree || kids != nargs) return Make_Node1(TO_CALL, routine);
    if (nargs == 1) return Make_Node2(TO_CALL, routine, Make_Node1(TO_VAL, ND_Kid(tree, 0)));
    return Make_Node3(TO_CALL, routine, Make_Node1(TO_VAL, ND_Kid(tree, 0)), Make_Node1(TO_VAL, ND_Kid(tree, 1)));
}

// An argument pushed into a register pair must be 8 bytes: a 4-byte count of an 8-byte shift is
// sign-extended first (a literal is simply taken at 8 bytes).
TN *widen_for_pair(TN *x, CALL_IR *ir) {
    if (x->TN_size != 4) return x;
    if (TN_Is_Literal(x) && (x->TN_flags & TN_HAS_VALUE)) return Gen_Literal_TN(x->TN_litvalue, 8, 0);
    TN *wide = Gen_TN(8, 0);
    add(ir, wide->TN_def = Make_INS(Any_Int_Tree, OP_SEXT48, wide, 8, 1, 0, 1, x));
    return wide;
}

// The call of a row's routine on the operands, its value copied into result. Fills ir in order.
void build_call(int32_t row, TN *const opnds[3], const ND *tree, TN *result, ND *result_tree, CALL_IR *ir,
                int32_t bb_num, int32_t op_or_cond, bool is_cond) {
    const RT_Helper_Row &r = RT_Helper_Table[row];
    choose_spe_name(row);
    bool made = false;
    ND *routine = routine_address(row, ir, &made);
    ND *call = call_tree(routine, tree, r.arg_count);

    TN *first = Parm_Reg_TN2(r.arg_kind, 0);
    if (!first)
        VX_INTERNAL_ERROR("Setup_Helper_Calls: no parameter registers of kind %d for %s", int(r.arg_kind), r.name);
    int32_t n = first->TN_number;
    bool pair = r.arg_kind == 2 || r.arg_kind == 4;
    // The arguments are complete before the call sequence opens.
    TN *args[2] = {};
    for (int32_t i = 0; i < r.arg_count && i < 2; i++) {
        args[i] = opnds[i];
        if (!args[i])
            VX_INTERNAL_ERROR("Setup_Helper_Calls: %s in BB:%d has no operand %d for %s",
                              is_cond ? Branch_Cond_Name(op_or_cond) : Op_Name(op_or_cond), int(bb_num), int(i + 1),
                              r.name);
        if (pair) args[i] = widen_for_pair(args[i], ir);
    }
    add(ir, Make_INS(call, OP_INITCALL, call_xtn_tn(dummy_tn()), 4, 1, 0, 0));
    for (int32_t i = 0; i < r.arg_count && i < 2; i++)
        add(ir, Make_INS(call, OP_PUSHARG, dummy_tn(), pair ? 8 : 4, 1, 0, 3, args[i], lit(n + i), lit(-(n + i))));
    // A third operand of a two-argument routine (the divide-check value) rides along for the
    // zero-divisor guard of the call expansion.
    if (r.arg_count == 2 && opnds[2])
        add(ir, Make_INS(call, OP_PUSHARG, dummy_tn(), 4, 1, 0, 3, opnds[2], lit(1), lit(-1)));
    int32_t size = betype_size(r.result_type);
    TN *value = call_xtn_tn(Gen_TN(size, is_float_type(r.result_type)));
    INS *callins = Make_INS(call, OP_CALL, value, size, 1, 0, 1, r.addr_tn);
    value->TN_def = callins;
    add(ir, callins);
    add(ir, Make_INS(result_tree, OP_COPY, result, result->TN_size, 1, 0, 1, value));

    if (made && !r.declared && !spe_writes_inline(row)) declare(row);
}

// The argument kinds of the rows whose routines take a double or float by the unit's floating
// point: floating registers with hardware floating point, general registers without.
void set_argument_kinds() {
    static const int8_t Double_Rows[] = {4, 5, 8, 9, 19};
    static const int8_t Float_Rows[] = {18, 50, 51};
    for (int8_t row : Double_Rows) RT_Helper_Table[row].arg_kind = Hard_Float ? 4 : 2;
    for (int8_t row : Float_Rows) RT_Helper_Table[row].arg_kind = Hard_Float ? 3 : 1;
}

// With control KQ at 1 doubles are single precision (4 bytes): a double routine would read a
// register pair where a single value stands, so its single-precision counterpart is called.
int32_t precision_row(int32_t row) {
    struct TWIN {
        int8_t dbl, single;
    };
    static const TWIN Twins[] = {
        {4, 34},  {5, 37},  {8, 50},  {9, 51},  {10, 12}, {11, 13}, {19, 18}, {25, 20}, {26, 21}, {27, 22},
        {28, 23}, {29, 24}, {33, 32}, {36, 35}, {44, 38}, {45, 39}, {46, 40}, {47, 41}, {48, 42}, {49, 43},
    };
    if (Ctrl_Int(CTRL_KQ) != 1) return row;
    // With floating-point hardware the single truncations are no routines: the double ones
    // (a POWER target) keep their floating-register argument.
    if (Hard_Float && (row == 4 || row == 5)) return row;
    for (const TWIN &t : Twins)
        if (t.dbl == row) return t.single;
    return row;
}

void mark_calls(BB *bb) {
    Unit_Is_Leaf = 0;
    GRA_Leaf_Flag = 0;
    bb->BB_flag |= BBF_CALLS;
}

// Rewrites the instruction at cell; returns the last cell of what replaced it.
INSCH *rewrite_instruction(BB *bb, INSCH *cell) {
    INS *ins = cell->INSCH_ins;
    int32_t row = precision_row(RT_Helper_Row_For_Op(ins->INS_opcode));
    // Left as it is, an operation the target cannot do would become instructions it lacks (a
    // floating compare on registers that hold nothing under software floating point).
    if (row < 0 && ins->INS_TN)
        VX_INTERNAL_ERROR("Setup_Helper_Calls: %s in BB:%d needs a run-time routine and has none",
                          Op_Name(ins->INS_opcode), int(bb->BB_num));
    if (row < 0 || !ins->INS_TN) return cell;
    TN *opnds[3] = {};
    for (int32_t i = 0; i < 3 && i < ins->INS_nopnds; i++) opnds[i] = ins->INS_opnd[i];
    CALL_IR ir{};
    build_call(row, opnds, ins->INS_AST, ins->INS_TN, ins->INS_AST, &ir, bb->BB_num, ins->INS_opcode, false);
    INSCH *last = cell;
    for (int32_t i = 0; i < ir.count; i++) {
        last = Insert_INS(bb, ir.ins[i], cell, 1);
        last->INSCH_line = cell->INSCH_line;
    }
    // The copy now defines the result.
    if (ins->INS_TN->TN_def == ins) ins->INS_TN->TN_def = ir.ins[ir.count - 1];
    Delete_INSCH(bb, cell);
    mark_calls(bb);
    return last;
}

// A floating LOGIF under software floating point: the routine's answer is tested against zero.
void rewrite_ending(BB *bb) {
    int32_t cond = int32_t(BB_condition(bb));
    int32_t row = precision_row(RT_Helper_Row_For_Condition(cond));
    if (row < 0) return;
    int32_t new_cond = cond >= 11 ? 2 : cond >= 7 ? cond - 4 : cond;
    if (!Any_Int_Tree) Make_Any_Int_Sym();
    TN *result = Gen_TN(Sp_TN ? Sp_TN->TN_size : 4, 0);
    result->TN_def = Make_INS(Any_Int_Tree, OP_PLACEHOLDER, result, result->TN_size, 1, 0, 0);
    TN *opnds[3] = {BB_condval1(bb), BB_condval2(bb), nullptr};
    CALL_IR ir{};
    build_call(row, opnds, nullptr, result, Any_Int_Tree, &ir, bb->BB_num, cond, true);
    for (int32_t i = 0; i < ir.count; i++) {
        INSCH *c = Insert_INS(bb, ir.ins[i], nullptr, 0);
        c->INSCH_line = bb->BB_branch_line;
    }
    BB_condval1(bb) = result;
    BB_condval2(bb) = Zero_Literal_TN ? Zero_Literal_TN : lit(0);
    BB_condition(bb) = new_cond;
    mark_calls(bb);
}

}  // namespace

XTN *Runtime_Call_XTN() { return Call_XTN; }

void Setup_Helper_Calls() {
    if (Rewrite_Done) return;
    Rewrite_Done = 1;
    for (int32_t i = 0; RT_Helper_Table[i].name; i++) {
        RT_Helper_Table[i].sym_tree = nullptr;
        RT_Helper_Table[i].addr_tn = nullptr;
    }
    set_argument_kinds();
    if (!Any_Int_Tree) Make_Any_Int_Sym();
    for (BB *bb = First_BB; bb; bb = bb->BB_next) {
        if ((bb->BB_flag & BBF_ENTRY) && Use_Simple_GRA && !Hard_Float && BB_Has_Call(bb)) Protect_Dedicated_Regs(bb);
        for (INSCH *c = bb->BB_firstINSCH; c; c = c->INSCH_next) {
            INS *ins = c->INSCH_ins;
            if (ins && Needs_Helper_Call(ins->INS_opcode, ins)) c = rewrite_instruction(bb, c);
        }
        if (soft_float_condition(bb)) rewrite_ending(bb);
    }
}

void Reset_Runtime_Call_State() {
    Reset_Trap_Name_Literals();
    Reset_Conversion_Temp();
    Rewrite_Done = 0;
    // The extension lives in the unit's memory; a new unit must not reach the old one.
    Call_XTN = nullptr;
    Far_Call_Mode = Ctrl_Int(CTRL_farcall) != 0;
    // Far calls under PIC add the text base to each routine's address; the rewrite goes first so
    // that the PIC set-up which follows sees those calls.
    if (Far_Call_Mode && Ctrl_Int(CTRL_picreg)) Setup_Helper_Calls();
}

void Forget_Runtime_Call_XTN() { Call_XTN = nullptr; }

void Helper_Calls_Reset() {
    RT_Helper_Table_Reset();
    Rewrite_Done = 0;
    Call_XTN = nullptr;
}

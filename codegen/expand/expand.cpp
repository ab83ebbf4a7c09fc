// Expansion of IR into machine instructions: the per-unit and per-block set-up, the walk over a
// block's chain, and expansion of one record by the kind of its opcode's row (special, machine,
// macro, generic). Every record is first turned into a machine instruction of its own, so that
// the class checks can replace it and made instructions and chain cells share one path.
#include "codegen/expand/expand.h"

#include <cinttypes>
#include <cstring>

#include "codegen/cgins.h"
#include "codegen/cgins_text.h"
#include "codegen/expand/expand_ending.h"
#include "codegen/expand/expand_map.h"
#include "codegen/expand/ppc_expand.h"
#include "codegen/expand/ppc_expand_call.h"
#include "core/unit/bb.h"
#include "core/run/configure.h"
#include "core/run/controls.h"
#include "core/diag/diag.h"
#include "core/support/memory.h"
#include "core/md/opcodes.h"
#include "core/md/registers.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"
#include "core/unit/tree_node.h"
#include "regalloc/shared/rclass.h"

CGINS *Expand_Head = nullptr;
CGINS *Expand_Tail = nullptr;
TN **BB_Label_TNs = nullptr;
int32_t BB_Label_TN_Count = 0;
int32_t Label_Base = 0;
int32_t Large_Offsets_Pending = 0;
int32_t BB_Large_Offsets = 0;

namespace {

[[noreturn]] void too_big() { VX_FATAL_ERROR("Program too big: ran out of temporary names"); }

int32_t bb_id() { return Expand_BB ? Expand_BB->BB_id : 0; }

bool is_dummy(const TN *tn) { return !tn || (tn->TN_flags & TN_DUMMY); }

bool numeric_literal(const TN *tn) { return tn && TN_Is_Literal(tn) && (tn->TN_flags & TN_HAS_VALUE); }

void trace_record(const char *text, CGINS *cg) {
    if (!Expand_Trace) return;
    fputs(text, Trace_File);
    Print_CGINS(cg, CGT_TRACE, 0);
}

// The class a result gets from a row's result descriptor: a composite register class is made
// concrete through the rclass cache.
void record_result_class(TN *res, uint32_t desc) {
    if (is_dummy(res) || TN_Is_Literal(res) || Desc_Kind(desc) == 0) return;
    if (Desc_Kind(desc) == DESC_REG && Desc_Value(desc) < RCLASS_COUNT &&
        (RClass_Rows[Desc_Value(desc)].RC_flags & RCF_COMPOSITE))
        desc = D_REG(uint32_t(TN_Rclass_Cached(res)));
    set_tn_class(res, desc);
}

// A record of its own, unlinked, with the same instruction, origin and half marks.
CGINS *fresh_copy(const CGINS *cg) {
    CGINS *copy = Dup_CGINS(cg);
    copy->CGINS_next = copy->CGINS_prev = nullptr;
    return copy;
}

int32_t displacement_operand(int32_t opcode);

// A load or store whose address is the one register that holds it (the IR builder's form for
// a pointer's target) as the machine forms want it: that register with the displacement 0.
// Null when the record has its displacement or is no memory access.
CGINS *with_zero_displacement(const CGINS *rec) {
    const INS *ins = rec->CGINS_ins;
    int32_t d = displacement_operand(ins->INS_opcode);
    if (d <= 0 || ins->INS_nopnds != d) return nullptr;
    CGINS *copy = CGINS_Alloc(d + 1);
    memcpy(copy, rec, CGINS_Bytes(d));
    copy->CGINS_next = copy->CGINS_prev = nullptr;
    INS *made = Gen_INS(d + 1);
    made->INS_opcode = ins->INS_opcode;
    made->INS_AST = ins->INS_AST;
    made->INS_TN = ins->INS_TN;
    made->INS_st = ins->INS_st;
    made->INS_mark = ins->INS_mark;
    for (int32_t i = 0; i < d; i++) made->INS_opnd[i] = ins->INS_opnd[i];
    made->INS_opnd[d] = Gen_Literal_TN(0, 4, 0);
    copy->CGINS_ins = made;
    return copy;
}

// The IR builder forms an address as the low half of its text added to the high half (OP_LOADHI
// of the same text): one addi with lo(text). The map rows take numeric immediates only, and
// loading the text whole would count the high half twice.
bool expand_low_half_add(CGINS *rec) {
    const INS *ins = rec->CGINS_ins;
    if ((ins->INS_opcode != OP_UADD && ins->INS_opcode != OP_IADD) || ins->INS_nopnds != 2) return false;
    const TN *high = ins->INS_opnd[0], *low = ins->INS_opnd[1];
    if (!high || !low || TN_Is_Literal(high) || !TN_Is_Literal(low) || (low->TN_flags & TN_HAS_VALUE)) return false;
    const INS *def = high->TN_def;
    if (!def || def->INS_opcode != OP_LOADHI || def->INS_nopnds < 1 || def->INS_opnd[0] != low) return false;
    CGINS *cg = fresh_copy(rec);
    cg->CGINS_ins->INS_opcode = MOP_ai;
    cg->CGINS_flags |= CGF_Low(1);
    if (const OPDT *row = Opdt_Row(MOP_ai)) record_result_class(cg->CGINS_ins->INS_TN, OPDT_Res(row));
    trace_record("<cgex> Low half of an address text added:\n", cg);
    Add_To_CGINS_List(cg);
    return true;
}

// A literal the tables cannot place is loaded into a register and the record expanded once
// more (the copy holds no literal, so a second failure ends here); without a literal the
// instruction has no machine form. The register is a pair when the result or the literal itself
// is 8 bytes, and for a compare whose other operand is a pair: a long long compared with a
// literal out of the immediate's range has a word-sized result but wants both operands in pairs
// (a word literal is widened by its sign, as the immediate forms read it).
void expand_without_mapping(CGINS *rec) {
    INS *ins = rec->CGINS_ins;
    if (CGINS *widened = with_zero_displacement(rec)) {
        Expand_CGINS(widened);
        return;
    }
    if (expand_low_half_add(rec)) return;
    CGINS *retry = nullptr;
    bool wide = ins->INS_TN && ins->INS_TN->TN_size == 8;
    if (ins->INS_opcode == OP_ICMP || ins->INS_opcode == GEN_UCMP) {
        for (int32_t i = 0; i < ins->INS_nopnds; i++) {
            const TN *t = ins->INS_opnd[i];
            if (t && !TN_Is_Literal(t) && t->TN_size == 8) wide = true;
        }
    }
    for (int32_t i = 0; i < ins->INS_nopnds; i++) {
        TN *lit = (retry ? retry : rec)->CGINS_ins->INS_opnd[i];
        if (!lit || !TN_Is_Literal(lit)) continue;
        if (!retry) retry = fresh_copy(rec);
        int32_t size = wide || lit->TN_size == 8 ? 8 : 4;
        TN *reg = Expand_Load_Immediate(lit, Gen_TN(size, 0), size, rec);
        Replace_Opnd_TN(retry, lit, reg);
    }
    if (retry) {
        Expand_CGINS(retry);
        return;
    }
    VX_INTERNAL_ERROR("No valid mapping for %s in BB:%d", Op_Name(ins->INS_opcode), int(bb_id()));
}

void mark_called_symbol(const INS *ins) {
    const ND *tree = ins->INS_AST;
    if (!tree) return;
    if (tree->ND_op != TK_ID && ND_Kid_Count(tree) > 0) tree = ND_Kid(tree, 0);
    if (tree->ND_op != TK_ID || !tree->ND_val) return;
    static_cast<ST *>(tree->ND_val)->ST_flags |= 1u << 16;
}

void expand_special(CGINS *rec, const OPDT *row) {
    INS *ins = rec->CGINS_ins;
    if (Expand_Trace)
        fprintf(Trace_File, "Operator %s in BB:%d requires special expansion\n", Op_Name(ins->INS_opcode),
                int(bb_id()));
    if (ins->INS_opcode == OP_CALL || ins->INS_opcode == OP_VCALL) mark_called_symbol(ins);
    (void)row;
    Special_Expand(rec);
}

void expand_machine(CGINS *rec, const OPDT *row) {
    record_result_class(rec->CGINS_ins->INS_TN, OPDT_Res(row));
    Add_To_CGINS_List(rec);
}

void expand_convert(CGINS *rec, const OPDT *row) {
    CGINS *cg = fresh_copy(rec);
    cg->CGINS_ins->INS_opcode = int16_t(Op_Map_Entry(int32_t(OPDT_Expansion(row) >> 16))->opcode);
    trace_record("<cgex> Converting macro operator:\n", cg);
    Add_To_CGINS_List(cg);
    const OPDT *made = Opdt_Row(cg->CGINS_ins->INS_opcode);
    if (made) record_result_class(cg->CGINS_ins->INS_TN, OPDT_Res(made));
}

void expand_macro(CGINS *rec, const OPDT *row) {
    INS *ins = rec->CGINS_ins;
    trace_record("<cgex> Expanding macro operator:\n", rec);
    uint32_t expansion = OPDT_Expansion(row);
    int32_t first = int32_t(expansion >> 16), count = int32_t(expansion & 0xFFFF);
    // A unit that keeps the ordered floating relations exact makes their own components.
    const EXACT_ORDER_ROW *exact = Cond_Float_Order_Exact ? Exact_Order_Row(ins->INS_opcode) : nullptr;
    if (exact) count = exact->count;
    map_operands(ins, row);
    CGINS *head = nullptr, *tail = nullptr;
    for (int32_t k = 0; k < count; k++) {
        const OP_MAP_ENTRY *e = exact ? &exact->parts[k] : Op_Map_Entry(first + k);
        if (!valid_entry(e, exact ? k : first + k)) {
            expand_without_mapping(rec);
            return;
        }
        CGINS *part = map_entry(e, ins, rec->CGINS_insch);
        trace_record("<cgex> Mapped operator (macro component):\n", part);
        if (tail)
            tail->CGINS_next = part;
        else
            head = part;
        tail = part;
    }
    record_result_class(ins->INS_TN, OPDT_Res(row));
    for (CGINS *part = head; part;) {
        CGINS *next = part->CGINS_next;
        part->CGINS_next = nullptr;
        Reexpand_Own_CGINS(part);
        part = next;
    }
}

void expand_generic(CGINS *rec, const OPDT *row) {
    INS *ins = rec->CGINS_ins;
    trace_record("<cgex> Expanding generic operator:\n", rec);
    map_operands(ins, row);
    int32_t first = int32_t(OPDT_Alt_First(row)), count = int32_t(OPDT_Alt_Count(row));
    for (int32_t k = 0; k < count; k++) {
        if (!Opdt_Valid_Row(Op_Map_Entry(first + k)->opcode) || !valid_mapping(first + k)) continue;
        if (Expand_Trace) fprintf(Trace_File, "<cgex> Using generic alternative %d\n", int(k));
        CGINS *made = map_instruction(first + k, ins, rec->CGINS_insch);
        trace_record("<cgex> Selected generic operator:\n", made);
        const OPDT *chosen = Opdt_Row(made->CGINS_ins->INS_opcode);
        if (chosen) record_result_class(made->CGINS_ins->INS_TN, OPDT_Res(chosen));
        Reexpand_CGINS(made);
        return;
    }
    expand_without_mapping(rec);
}

void expand_record(CGINS *rec) {
    INS *ins = rec->CGINS_ins;
    const OPDT *row = Opdt_Valid_Row(ins->INS_opcode);
    if (!row)
        VX_INTERNAL_ERROR("no TQIR-M implementation for op %s (%d), BB:%d", Op_Name(ins->INS_opcode),
                          int(ins->INS_opcode), int(bb_id()));
    if (Expand_Trace) {
        fprintf(Trace_File, "<cgex> Expanding operator %s: kind 0x%x\n", Op_Name(ins->INS_opcode),
                unsigned(row->OPDT_props));
        Print_CGINS(rec, CGT_TRACE, 0);
    }
    // A cror that a macro makes names only the field it reads: the special expansion fills in
    // its bit numbers.
    bool cror_bits = (ins->INS_opcode == MOP_cror_e_ge || ins->INS_opcode == MOP_cror_e_le) && ins->INS_nopnds < 4;
    if ((row->OPDT_props & OPP_SPECIAL) || cror_bits) {
        expand_special(rec, row);
        return;
    }
    if (!Expand_Late) rec = Check_CGINS_Operands(rec, row);
    switch (OPDT_Kind(row)) {
    case OPP_MACHINE: expand_machine(rec, row); break;
    case OPP_MACRO:
        if (row->OPDT_props & OPP_CONVERT)
            expand_convert(rec, row);
        else
            expand_macro(rec, row);
        break;
    case OPP_GENERIC: expand_generic(rec, row); break;
    default:
        VX_INTERNAL_ERROR("no TQIR-M implementation for op %s (%d), BB:%d", Op_Name(ins->INS_opcode),
                          int(ins->INS_opcode), int(bb_id()));
    }
}

// A TQIR instruction of the block that defines a value, or that accesses memory, names the TN
// it defines or accesses: the memory queries, the allocators and emission take that TN as given.
// A unit that leaves it out stops here rather than in a later pass. (Machine rows written into
// the file are taken as they are.)
void expand_block_ins(INSCH *cell) {
    const INS *ins = cell->INSCH_ins;
    const OPDT *row = ins->INS_opcode < MD_FIRST_OPCODE ? Opdt_Valid_Row(ins->INS_opcode) : nullptr;
    if (!ins->INS_TN && row && !(row->OPDT_unknown & OPDT_UNKNOWN_DESC) &&
        (OPDT_Res_Count(row) > 0 || (row->OPDT_props & (OPP_LOAD | OPP_STORE))))
        VX_INTERNAL_ERROR("BB:%d: %s names no result TN", int(bb_id()), Op_Name(ins->INS_opcode));
    bool replaced = Expansion_Replaces(ins);
    CGINS *rec = Gen_CGINS_From_Insch(cell);
    expand_record(rec);
    if (replaced) Recycle_CGINS(rec);
}

// The displacement operand of a load (second) or store (third), or -1 for other rows.
int32_t displacement_operand(int32_t opcode) {
    const OPDT *row = Opdt_Row(opcode);
    if (!row) return -1;
    if (row->OPDT_props & OPP_LOAD) return 1;
    if (row->OPDT_props & OPP_STORE) return 2;
    return -1;
}

}  // namespace

void CG_Expand_PU_Setup() {
    BB_Label_TN_Count = BB_Count + 1;
    size_t bytes = sizeof(TN *) * size_t(BB_Label_TN_Count);
    BB_Label_TNs = static_cast<TN **>(pu_alloc(bytes));
    memset(BB_Label_TNs, 0, bytes);
    Cond_Table_Unit_Setup(Cond_Float_Inverses_Cleared());
}

void CG_Expand_Setup(BB *bb, int32_t late) {
    Expand_Trace = Trace_On(15, 1, bb);
    Expand_Map_Trace = Trace_On(15, 2, bb);
    Expand_BB = bb;
    Expand_Head = Expand_Tail = nullptr;
    Expand_Late = late;

    int64_t cur = Current_TN, capacity, threshold;
    bool present = TN_Class_Map.values != nullptr;
    if (!late) {
        capacity = cur + (cur / 2 > 100 ? cur / 2 : 100);
        threshold = (cur + capacity) / 2;
    } else if (present) {
        capacity = cur + 20;
        threshold = cur + 10;
    } else {
        capacity = cur + (cur / 20 > 50 ? cur / 20 : 50);
        threshold = (cur + capacity) / 2;
    }
    // Counted in 32 bits the sums wrap below Current_TN.
    if (capacity > INT32_MAX || threshold > INT32_MAX || capacity < cur || threshold < cur) too_big();
    if (late && present) {
        // A late expansion (a copy made while a block is being bound) must keep the classes the
        // block's own expansion recorded: the binder still reads them for the rest of the block.
        if (TN_Class_Capacity < threshold) {
            SA32_Grow(&TN_Class_Map, uint32_t(capacity));
            TN_Class_Capacity = int32_t(capacity);
        }
    } else if (!present || TN_Class_Capacity < threshold) {
        TN_Class_Free();
        SA32_Init(&TN_Class_Map, uint32_t(capacity), 0);
        TN_Class_Capacity = int32_t(capacity);
    } else {
        SA32_Reset(&TN_Class_Map);
    }
    Zero_Literal_TN = Gen_Literal_TN(0, 4, 0);
    set_tn_class(Zero_Literal_TN, D_IMM(0));
}

void CG_expand(BB *bb) {
    CGP_BB_Setup(bb, 1);
    CG_Expand_Setup(bb, 0);
    for (INSCH *cell = bb->BB_firstINSCH; cell; cell = cell->INSCH_next)
        if (cell->INSCH_ins) expand_block_ins(cell);
    Expand_BB_Ending();
    bb->BB_firstCG = Expand_Head;
    bb->BB_lastCG = Expand_Tail;
    pass_release();
    temp_release();
    Insert_Boundary_Markers(bb, nullptr, nullptr);
    Pin_Cror_Fields(bb);
}

void Insert_Boundary_Markers(BB *bb, CGINS **start, CGINS **stop) {
    CGINS *a = Gen_CGINS(OP_NOOP_START, nullptr, nullptr, 0, 1, 0);
    CGINS *z = Gen_CGINS(OP_NOOP_STOP, nullptr, nullptr, 0, 1, 0);
    a->CGINS_flags |= CGF_BOUNDARY;
    z->CGINS_flags |= CGF_BOUNDARY;
    Insert_CGINS(bb, a, nullptr, 1);
    Insert_CGINS(bb, z, nullptr, 0);
    if (start) *start = a;
    if (stop) *stop = z;
}

void CG_Expand_Insts(BB *bb) {
    Expand_BB = bb;
    Expand_Head = Expand_Tail = nullptr;
    Expand_Late = 1;
    Expand_Trace = Expand_Map_Trace = 0;
    for (INSCH *cell = bb->BB_firstINSCH; cell; cell = cell->INSCH_next)
        if (cell->INSCH_ins) expand_block_ins(cell);
    bb->BB_firstCG = Expand_Head;
    bb->BB_lastCG = Expand_Tail;
}

void Expand_CGINS(INSCH *cell) { expand_record(Gen_CGINS_From_Insch(cell)); }

void Expand_CGINS(CGINS *cg) { expand_record(cg); }

// Most instructions are macros or generic operators, loads or stores: the components or the
// alternative that expansion makes take the place of the record, which nothing refers to
// afterwards (the operand checks and the fallbacks for a row without a mapping work on copies),
// so a record that its maker alone knows gives its room to the next records of the unit.
bool Expansion_Replaces(const INS *ins) {
    const OPDT *own = Opdt_Valid_Row(ins->INS_opcode);
    bool cror_bits = (ins->INS_opcode == MOP_cror_e_ge || ins->INS_opcode == MOP_cror_e_le) && ins->INS_nopnds < 4;
    if (!own || cror_bits) return false;
    if (own->OPDT_props & OPP_SPECIAL) return Special_Expand_Replaces(ins->INS_opcode);
    return (OPDT_Kind(own) == OPP_MACRO && !(own->OPDT_props & OPP_CONVERT)) || OPDT_Kind(own) == OPP_GENERIC;
}

void Reexpand_Own_CGINS(CGINS *source) {
    bool replaced = Expansion_Replaces(source->CGINS_ins);
    Reexpand_CGINS(source);
    if (replaced) Recycle_CGINS(source);
}

CGINS *Reexpand_CGINS(CGINS *source) {
    CGINS *before = Expand_Tail;
    INSCH *cell = source->CGINS_insch;
    Expand_CGINS(source);
    CGINS *first = before ? before->CGINS_next : Expand_Head;
    for (CGINS *c = first; c; c = c->CGINS_next) {
        INSCH *had = c->CGINS_insch;
        if (had && !INSCH_Has_Zone(had) && INSCH_Has_Zone(cell)) {
            // Instructions inserted later stay out of every zone even when they take the
            // source's cell.
            INSCH *copy = static_cast<INSCH *>(pu_alloc(sizeof(INSCH)));
            *copy = *cell;
            copy->INSCH_zone = 1;
            c->CGINS_insch = copy;
        } else {
            c->CGINS_insch = cell;
        }
    }
    return first;
}

void Add_To_CGINS_List(CGINS *cg) {
    CGINS *prev = Expand_Tail;
    cg->CGINS_prev = prev;
    cg->CGINS_next = nullptr;
    if (prev)
        prev->CGINS_next = cg;
    else
        Expand_Head = cg;
    Expand_Tail = cg;

    const uint32_t paired = CGF_PAIR_FIRST | CGF_PAIR_SECOND;
    if (prev && prev->CGINS_ins->INS_TN && prev->CGINS_ins->INS_TN == cg->CGINS_ins->INS_TN &&
        !(prev->CGINS_flags & paired) && !(cg->CGINS_flags & paired)) {
        uint32_t a = prev->CGINS_flags, b = cg->CGINS_flags;
        if (((a & CGF_RES_HIGH) && (b & CGF_RES_LOW)) || ((a & CGF_RES_LOW) && (b & CGF_RES_HIGH))) {
            prev->CGINS_flags |= CGF_PAIR_FIRST;
            cg->CGINS_flags |= CGF_PAIR_SECOND;
        }
    }

    int32_t d = displacement_operand(cg->CGINS_ins->INS_opcode);
    if (d >= 0 && d < cg->CGINS_ins->INS_nopnds) {
        const TN *disp = cg->CGINS_ins->INS_opnd[d];
        if (numeric_literal(disp) && (disp->TN_litvalue < -32768 || disp->TN_litvalue > 32767)) {
            Large_Offsets_Pending = 1;
            BB_Large_Offsets = 1;
        }
    }
    // A trap call or a guarded division's check reaches its routine through the link register:
    // the unit is no leaf, so that its own return address is saved.
    int32_t op = cg->CGINS_ins->INS_opcode;
    const OPDT *row = Opdt_Row(op);
    if (op == MOP_trap_call || op == MOP_gdiv_trap_call || (row && (row->OPDT_flags & OPF_GUARDED_DIV)))
        Unit_Makes_Calls = 1;
    trace_record("<cgex> Adding operator to CGINS list:\n", cg);
}

void CG_Expand_PU_Finish() {
    TN_Class_Free();
    Label_Base += BB_Count - 1;
}

void Expand_Reset() {
    Expand_Head = Expand_Tail = nullptr;
    BB_Label_TNs = nullptr;
    BB_Label_TN_Count = 0;
    Label_Base = 0;
    Large_Offsets_Pending = 0;
    BB_Large_Offsets = 0;
    TN_Class_Free();
    Expand_BB = nullptr;
    Expand_Late = 0;
    Expand_Trace = Expand_Map_Trace = 0;
    Cond_Float_Order_Exact = 0;
}

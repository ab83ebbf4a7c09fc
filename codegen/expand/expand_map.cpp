// Operator mapping: the TN-class table, the mapped slots, and map_operands, valid_mapping and
// map_instruction over the entries of the machine description's mapping table. An entry's
// specs bring the IR operands and result into the machine row's operand order; the required
// kinds decide whether the instruction's operand shapes fit the entry.
#include "codegen/expand/expand_map.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "codegen/cgins.h"
#include "codegen/emit/emit_unit_setup.h"
#include "core/unit/bb.h"
#include "core/diag/diag.h"
#include "core/support/memory.h"
#include "core/md/registers.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"
#include "regalloc/shared/grb.h"
#include "regalloc/shared/reg_tn.h"

// Rewrites one IR instruction as a record of another opcode, following an entry of the mapping
// table. map_operands fills Mapped_Opnds, four operands and the result in slot 4; valid_entry then
// tests those slots against an entry, and map_entry builds the record from them. The slots are
// shared state and must be loaded for the instruction before either is called. Testing may fill in
// a slot's class, and building may put a new result TN into a slot for a later entry to read.
// Register classes are kept apart from the TNs, in a table indexed by TN number that grows on
// writes only.
MAPPED_SLOT Mapped_Opnds[5];
// Descriptors by TN number, kind and value packed in one word. Kind 0 means that the class is not
// known yet.
SA32 TN_Class_Map;
int32_t TN_Class_Capacity = 0;
BB *Expand_BB = nullptr;
// When nonzero, a register requirement accepts a TN for which no register on block entry is found;
// otherwise such a TN makes the entry fail.
int32_t Expand_Late = 0;
int32_t Expand_Trace = 0;
int32_t Expand_Map_Trace = 0;

namespace {

void too_big() { VX_FATAL_ERROR("Program too big: ran out of temporary names"); }

bool numeric_literal(const TN *tn) { return tn && TN_Is_Literal(tn) && (tn->TN_flags & TN_HAS_VALUE); }

// Two different classes fit as soon as they share one register; neither has to contain the other.
bool classes_fit(uint32_t have, uint32_t want) {
    if (have == want) return true;
    if (have >= RCLASS_COUNT || want >= RCLASS_COUNT) return false;
    return BV_Intersects(RClass_Rows[have].RC_set, RClass_Rows[want].RC_set) != 0;
}

// The slot's TN as the traces show it.
void trace_slot_tn(FILE *f, const MAPPED_SLOT &s) {
    if (!s.tn)
        fputs("NULL TN", f);
    else if (numeric_literal(s.tn))
        fprintf(f, "lit: %d", int(s.tn->TN_litvalue));
    else if (TN_Is_Literal(s.tn))
        fprintf(f, "deferred lit: %s", s.tn->TN_litstring ? s.tn->TN_litstring : "");
    else
        fprintf(f, "TN%d", int(s.tn->TN_number));
}

// Tests one slot against one requirement. The slot comes by reference because the register case
// may fill in its class, and that stays in place for entries tried later even if this one is
// rejected.
bool passes(MAPPED_SLOT &s, uint16_t kind, uint16_t value) {
    switch (kind) {
    case MAP_REQ_IMM:
        return Desc_Kind(s.desc) == DESC_IMM;
    case MAP_REQ_REG: {
        // With no class known, the register that holds the TN on entry to the block decides it. A
        // literal sits in no register, so it is refused before the lookup.
        if (Desc_Kind(s.desc) == 0 && s.tn) {
            if (TN_Is_Literal(s.tn)) return false;
            int32_t reg = Expand_BB ? GRB_Reg_On_Entry(s.tn, Expand_BB) : 0;
            if (reg <= 0) return Expand_Late != 0;
            uint32_t desc = D_REG(uint32_t(Reg_Class(reg)));
            // Written to both the table and the slot: the slot is a copy, so updating one would
            // leave the other still unknown.
            set_tn_class(s.tn, desc);
            s.desc = desc;
        }
        return Desc_Kind(s.desc) == DESC_REG && classes_fit(Desc_Value(s.desc), value);
    }
    case MAP_REQ_SAME:
        // Compares TN pointers, not values. A value of 4 names the result slot, so an entry can
        // demand that an operand be the result TN itself.
        return value < 5 && s.tn == Mapped_Opnds[value].tn;
    case MAP_REQ_ANY:
        return true;
    case MAP_REQ_EMPTY:
        return s.tn == nullptr;
    case MAP_REQ_LIT_IN:
    case MAP_REQ_LIT_HIGH: {
        // Here the value is an index into Imm_Kinds. A deferred literal has no number to compare
        // yet, so it fails both literal tests.
        if (!numeric_literal(s.tn) || value >= IMM_KIND_COUNT) return false;
        const IMM_KIND &k = Imm_Kinds[value];
        int64_t v = s.tn->TN_litvalue;
        if (kind == MAP_REQ_LIT_HIGH) {
            // The low 16 bits must be clear, as only the upper half is range-checked. 0x00120000
            // is tested as 18; 0xFFFF0000 is tested as -1 for a signed kind and as 65535 for an
            // unsigned one.
            if (uint32_t(v) & 0xFFFFu) return false;
            v = k.is_signed ? int64_t(int32_t(v) >> 16) : int64_t(uint32_t(v) >> 16);
        }
        return v >= k.smallest && v <= k.largest;
    }
    default:
        Report_Msg(7002, int(kind), "valid_mapping");
        return false;
    }
}

// Remembers which TN was put into which register row, so that the release step can undo exactly
// that binding.
struct UNIT_BINDING {
    int32_t row;
    TN *tn;
};

// Clears the row only while it still names this TN; a binding made by someone else in the meantime
// is left alone.
void unbind_row(void *block) {
    UNIT_BINDING *b = static_cast<UNIT_BINDING *>(block);
    if (CRDT_Rows[b->row].CRDT_tn == b->tn) CRDT_Rows[b->row].CRDT_tn = nullptr;
}

// No front end writes a temporary for the condition register that a branch through the count
// or link register names, so the unit gets one bound to the row until its memory is released.
TN *bind_unit_reg_tn(int32_t row) {
    // CR0_TN is reused when it already stands for this register, which avoids a second TN for the
    // same one.
    TN *tn = CR0_TN && CR0_TN->TN_reg == row ? CR0_TN : New_Reg_TN(row);
    UNIT_BINDING *b = static_cast<UNIT_BINDING *>(malloc(sizeof(UNIT_BINDING)));
    if (!b) VX_FATAL_ERROR("Out of memory in map_instruction");
    b->row = row;
    b->tn = tn;
    CRDT_Rows[row].CRDT_tn = tn;
    pu_mark(b, unbind_row);
    return tn;
}

// The TN of the dedicated register of a class, or null after message 1017 when the class has
// no such register.
TN *dedicated_tn(uint16_t rclass, const char *what) {
    // Register 0 counts as none, so a class out of range and a class without a dedicated register
    // end in the same message.
    int32_t reg = rclass < RCLASS_COUNT ? RClass_Rows[rclass].RC_scratch : 0;
    if (reg <= 0 || reg >= CRDT_ROW_COUNT) {
        Report_Msg(MSG_UNIMPLEMENTED, what);
        return nullptr;
    }
    TN *tn = CRDT_Rows[reg].CRDT_tn;
    return tn ? tn : bind_unit_reg_tn(reg);
}

// Makes the literal for an operand that the entry itself fixes. The kind should admit a single
// value, smallest equal to largest; a wider kind is reported but still yields its smallest value.
TN *unit_literal(uint16_t kind) {
    if (kind >= IMM_KIND_COUNT) {
        Report_Msg(7003, int(kind), 0, 0);
        return nullptr;
    }
    const IMM_KIND &k = Imm_Kinds[kind];
    if (k.smallest != k.largest) Report_Msg(7003, int(kind), int(k.smallest), int(k.largest));
    return Gen_Literal_TN(k.smallest, 4, 0);
}

}  // namespace

// Records a TN's class, growing the table when the number lies outside it. The TN can be const
// because nothing is stored in it.
void set_tn_class(const TN *tn, uint32_t desc) {
    int32_t n = tn->TN_number;
    if (n >= TN_Class_Capacity || !TN_Class_Map.values) {
        // Grows by half or to 100 past the number, whichever is larger: an empty table and TN 40
        // give 140 entries, 1000 entries and TN 1000 give 1500. The sums are 64-bit so that the
        // limit check below sees an oversized result instead of a wrapped one.
        int64_t grown = int64_t(TN_Class_Capacity) * 3 / 2;
        int64_t wanted = int64_t(n) + 100;
        int64_t cap = grown > wanted ? grown : wanted;
        if (cap > INT32_MAX || cap < TN_Class_Capacity || cap <= n) too_big();
        if (!TN_Class_Map.values)
            SA32_Init(&TN_Class_Map, uint32_t(cap), 0);
        else
            SA32_Grow(&TN_Class_Map, uint32_t(cap));
        TN_Class_Capacity = int32_t(cap);
    }
    TN_Class_Map.values[n] = desc;
    BV_Set_Bit(&TN_Class_Map.touched, n);
}

// A number beyond the table is an internal error, not an unknown class, so the table must already
// have grown past this TN.
uint32_t get_tn_class(const TN *tn) {
    int32_t n = tn->TN_number;
    if (n >= TN_Class_Capacity || !TN_Class_Map.values)
        VX_INTERNAL_ERROR("TNnum %d too big in get_tn_class (>=%d)\n", int(n), int(TN_Class_Capacity));
    return TN_Class_Map.values[n];
}

// Resets the map and capacity together, so the next set_tn_class starts with a fresh allocation
// instead of growing freed storage.
void TN_Class_Free() {
    if (TN_Class_Map.values) SA32_Free(&TN_Class_Map);
    TN_Class_Map = SA32{};
    TN_Class_Capacity = 0;
}

const OP_MAP_ENTRY *Op_Map_Entry(int32_t index) {
    if (!MD_Root.op_map || index < 0 || index >= MD_Root.op_map_count)
        VX_INTERNAL_ERROR("operator map entry %d outside the table (%d entries)", int(index),
                          int(MD_Root.op_map_count));
    return &MD_Root.op_map[index];
}

void map_operands(const INS *ins, const OPDT *row) {
    // Slots past the last operand must hold a null TN, since MAP_REQ_EMPTY tests for that and
    // leftovers of the previous instruction would fail it.
    memset(Mapped_Opnds, 0, sizeof Mapped_Opnds);
    int32_t row_n = int32_t(OPDT_Opnd_Count(row));
    for (int32_t i = 0; i < ins->INS_nopnds && i < 4; i++) {
        TN *tn = ins->INS_opnd[i];
        // An operand beyond the row's count gets descriptor 0, which makes a register requirement
        // look its class up later.
        uint32_t desc = i < row_n ? OPDT_Opnd(row, i) : 0;
        bool composite = Desc_Kind(desc) == DESC_REG && Desc_Value(desc) < RCLASS_COUNT &&
                         (RClass_Rows[Desc_Value(desc)].RC_flags & RCF_COMPOSITE);
        // ANY and composite classes do not name one concrete class, so the TN's own recorded class
        // replaces the row's descriptor.
        if (tn && (Desc_Kind(desc) == DESC_ANY || composite)) desc = get_tn_class(tn);
        Mapped_Opnds[i] = MAPPED_SLOT{tn, desc};
    }
    // The result takes the row's descriptor as it stands; no class is looked up for it.
    Mapped_Opnds[4] = MAPPED_SLOT{ins->INS_TN, OPDT_Res(row)};
    if (!Expand_Map_Trace) return;
    FILE *f = Trace_File;
    fprintf(f, "<cgex> map_operands: operator %s (%d):\n", Op_Name(ins->INS_opcode), int(ins->INS_opcode));
    for (int32_t i = 0; i < 5; i++) {
        const MAPPED_SLOT &s = Mapped_Opnds[i];
        if (!s.tn) continue;
        int k = int(Desc_Kind(s.desc)), v = int(Desc_Value(s.desc));
        if (numeric_literal(s.tn))
            fprintf(f, "<cgex>\t%d:\tlit: %d -- {%d,%d}\n", int(i), int(s.tn->TN_litvalue), k, v);
        else if (TN_Is_Literal(s.tn))
            fprintf(f, "<cgex>\t%d:\tdeferred lit: %s -- {%d,%d}\n", int(i),
                    s.tn->TN_litstring ? s.tn->TN_litstring : "", k, v);
        else
            fprintf(f, "<cgex>\t%d:\tTN%d -- {%d,%d}%s\n", int(i), int(s.tn->TN_number), k, v,
                    i == 4 ? " (result)" : "");
    }
}

int32_t valid_mapping(int32_t index) { return valid_entry(Op_Map_Entry(index), index); }

// Returns 1 when every tested operand meets its requirement and stops at the first that does not.
// The result spec is not tested, and the index serves the trace only.
int32_t valid_entry(const OP_MAP_ENTRY *e, int32_t index) {
    if (!Opdt_Valid_Row(e->opcode)) return 0;
    FILE *f = Trace_File;
    const char *name = Op_Name(e->opcode);
    if (Expand_Map_Trace) fprintf(f, "<cgex> valid_mapping checking %d (%s):\n", int(index), name);
    int32_t ok = 1;
    for (int32_t i = 0; i < e->nopnds && i < 4; i++) {
        const MAP_SPEC &sp = e->opnd[i];
        if (Expand_Map_Trace)
            fprintf(f, "<cgex> -- For perfect match %s, Opnd # %d should be %d,%d: ", name, int(i), int(sp.req_kind),
                    int(sp.req_value));
        // Constants and dedicated registers come from the entry itself, so there is no IR operand
        // that could fail to fit.
        bool tested = sp.src_kind == MAP_SRC_SLOT || sp.src_kind == MAP_SRC_SLOT_NEW ||
                      sp.src_kind == MAP_SRC_LOW || sp.src_kind == MAP_SRC_HIGH;
        if (!tested) {
            if (Expand_Map_Trace) fputs("Not a formal\n", f);
            continue;
        }
        // A bad index borrows slot 4 only so that the trace has something to print; the next line
        // rejects the entry without testing that slot.
        MAPPED_SLOT &s = Mapped_Opnds[sp.src_index < 5 ? sp.src_index : 4];
        if (sp.src_index >= 5 || !passes(s, sp.req_kind, sp.req_value)) ok = 0;
        if (Expand_Map_Trace) {
            fprintf(f, "{is %d,%d (", int(Desc_Kind(s.desc)), int(Desc_Value(s.desc)));
            trace_slot_tn(f, s);
            fputs(")}\n", f);
        }
        if (!ok) break;
    }
    return ok;
}

CGINS *map_instruction(int32_t index, const INS *ins, INSCH *origin) {
    return map_entry(Op_Map_Entry(index), ins, origin);
}

// Builds the record from the current slots without checking the requirements again. Specs set the
// order: operand 0 with source 1 and operand 1 with source 0 exchange the two IR operands. The
// record is returned unlinked.
CGINS *map_entry(const OP_MAP_ENTRY *e, const INS *ins, INSCH *origin) {
    int32_t n = e->nopnds;
    CGINS *cg = CGINS_Alloc(n);
    INS *made = Gen_INS(n);
    made->INS_opcode = int16_t(e->opcode);
    made->INS_AST = ins->INS_AST;
    cg->CGINS_ins = made;
    cg->CGINS_insch = origin;
    cg->CGINS_nres = e->nres;
    for (int32_t i = 0; i < n && i < 4; i++) {
        const MAP_SPEC &sp = e->opnd[i];
        const MAPPED_SLOT *s = sp.src_index < 5 ? &Mapped_Opnds[sp.src_index] : nullptr;
        switch (sp.src_kind) {
        case MAP_SRC_CONST: made->INS_opnd[i] = unit_literal(sp.src_index); break;
        case MAP_SRC_DEDREG: made->INS_opnd[i] = dedicated_tn(sp.src_index, "map_instruction (opnd REG)"); break;
        case MAP_SRC_SLOT:
        case MAP_SRC_SLOT_NEW: made->INS_opnd[i] = s ? s->tn : nullptr; break;
        case MAP_SRC_LOW:
            made->INS_opnd[i] = s ? s->tn : nullptr;
            // The whole TN is stored and only the flag tells which half is meant, so one TN can
            // serve a low and a high operand.
            cg->CGINS_flags |= CGF_Low(i);
            break;
        case MAP_SRC_HIGH:
            made->INS_opnd[i] = s ? s->tn : nullptr;
            cg->CGINS_flags |= CGF_High(i);
            break;
        default: Report_Msg(7001, int(sp.src_kind), "map_instruction: operand"); break;
        }
    }
    const MAP_SPEC &rs = e->res;
    MAPPED_SLOT *s = rs.src_index < 5 ? &Mapped_Opnds[rs.src_index] : nullptr;
    switch (rs.src_kind) {
    case MAP_SRC_CONST: made->INS_TN = unit_literal(rs.src_index); break;
    case MAP_SRC_DEDREG: made->INS_TN = dedicated_tn(rs.src_index, "map_instruction (result REG)"); break;
    case MAP_SRC_SLOT: made->INS_TN = s ? s->tn : nullptr; break;
    case MAP_SRC_DUMMY:
        made->INS_TN = Gen_TN(0, 0);
        made->INS_TN->TN_flags |= TN_DUMMY;
        break;
    case MAP_SRC_SLOT_NEW:
        // A DUMMY TN in the slot stands for no result (a branch macro's component, such as the
        // GEN_BR*0 of a two-target branch), so a value made here needs a TN of its own: a
        // compare would otherwise set a condition field that is never bound.
        if (s && (!s->tn || (s->tn->TN_flags & TN_DUMMY))) {
            // A result that later components of a macro read: made once, kept in the slot.
            const OPDT *row = Opdt_Row(e->opcode);
            // The upper 16 bits of the form hold the result width in bits: 64 gives an 8-byte TN,
            // and a missing row falls back to 32 bits, or 4 bytes.
            int32_t width = row ? int32_t(row->OPDT_form >> 16) : 32;
            TN *tn = Gen_TN(width / 8, row && (row->OPDT_flags & OPF_FLOAT_RESULT) ? 1 : 0);
            s->tn = tn;
            // Only the slot learns the descriptor here; the class table is not written for the new
            // TN.
            s->desc = row ? row->OPDT_res : 0;
        }
        made->INS_TN = s ? s->tn : nullptr;
        break;
    case MAP_SRC_LOW:
        made->INS_TN = s ? s->tn : nullptr;
        cg->CGINS_flags |= CGF_RES_LOW;
        break;
    case MAP_SRC_HIGH:
        made->INS_TN = s ? s->tn : nullptr;
        cg->CGINS_flags |= CGF_RES_HIGH;
        break;
    default: Report_Msg(7001, int(rs.src_kind), "map_instruction: result"); break;
    }
    // Takes the result from the instruction, not from slot 4, which may by now hold a TN made
    // above.
    Keep_Store_Memory_TN(cg, ins->INS_TN);
    return cg;
}

// Attaches the stored-to location to a store record. The first one attached stays, so a repeated
// call changes nothing, and null arguments are ignored.
void Keep_Store_Memory_TN(CGINS *made, TN *memory) {
    if (!made || !memory || made->CGINS_mem_tn) return;
    const OPDT *row = Opdt_Row(made->CGINS_ins->INS_opcode);
    if (!row || !(row->OPDT_props & OPP_STORE)) return;
    // The map gives a store a DUMMY result of its own, which names no location and carries no
    // alias data: without the original TN every such store would seem to touch every place.
    if (memory == made->CGINS_ins->INS_TN || TN_Is_Literal(memory)) return;
    // A volatile location is not attached, so such a store goes on counting as one that may touch
    // any place.
    if (!(memory->TN_flags & TN_STORE) || (memory->TN_flags & TN_VOLATILE)) return;
    made->CGINS_mem_tn = memory;
}

// The opcode index over codes 0-1152, row lookup with the processor-model test, Op_Name, and
// the checked readers that stop on what a placeholder row does not know yet.
#include "core/md/opcodes.h"

#include <cstdio>

#include "codegen/expand/expand_ending.h"
#include "core/diag/diag.h"
#include "core/md/md_sched.h"
#include "core/md/op_map.h"
#include "core/md/registers.h"

uint32_t Cur_Model_Mask = 0;

namespace {

const OPDT *Opcode_Index[OPCODE_INDEX_SIZE];
bool Index_Built = false;

void build_index() {
    for (OPDT &r : Machine_Rows) Opcode_Index[OPDT_Opcode(&r)] = &r;
    for (OPDT &r : Macro_Rows) Opcode_Index[OPDT_Opcode(&r)] = &r;
    for (OPDT &r : Generic_Rows) Opcode_Index[OPDT_Opcode(&r)] = &r;
    Index_Built = true;
}

const OPDT *const *index_table() {
    if (!Index_Built) build_index();
    return Opcode_Index;
}

char Op_Name_Ring[10][20];
int32_t Op_Name_Next = 0;

[[noreturn]] void unknown_stop(const OPDT *row, const char *what) {
    // The position line of an internal error does not carry the text, so name the row first.
    char text[160];
    snprintf(text, sizeof text, "opcode row %s (%d): %s is not built yet", row->OPDT_name,
             OPDT_Opcode(row), what);
    Report_Msg(MSG_TEXT, text);
    VX_INTERNAL_ERROR("%s", text);
}

}  // namespace

// The root points at the index from the start; the index is filled before main and, should a
// static initialiser of another file ask first, on that first lookup.
MD_ROOT MD_Root = {Op_Map, OP_MAP_COUNT, Md_Resv_Stages, Opcode_Index, RClass_Copy, Branch_Op_Table, BRANCH_OP_CONDS};
static const bool Opcode_Index_Ready = (index_table(), true);

const OPDT *Opdt_Row(int32_t opcode) {
    if (opcode < 0 || opcode >= OPCODE_INDEX_SIZE) return nullptr;
    return index_table()[opcode];
}

const OPDT *Opdt_Valid_Row(int32_t opcode) {
    const OPDT *row = Opdt_Row(opcode);
    return row && Opdt_Valid_For_Model(row) ? row : nullptr;
}

const char *Op_Name(int32_t opcode) {
    if (opcode >= 1 && opcode <= 779 && Op_Name_Table[opcode]) return Op_Name_Table[opcode];
    if (const OPDT *row = Opdt_Valid_Row(opcode)) return row->OPDT_name;
    char *buf = Op_Name_Ring[Op_Name_Next];
    Op_Name_Next = (Op_Name_Next + 1) % 10;
    snprintf(buf, sizeof Op_Name_Ring[0], "OP_<%1d>", opcode);
    return buf;
}

const OPDT *Opdt_Known(const OPDT *row, const char *what) {
    if (row->OPDT_unknown & OPDT_UNKNOWN_DESC) unknown_stop(row, what);
    return row;
}

uint32_t OPDT_Opnd_Count(const OPDT *row) {
    return (Opdt_Known(row, "operand count")->OPDT_code >> 16) & 0xFF;
}

uint32_t OPDT_Res_Count(const OPDT *row) {
    return Opdt_Known(row, "result count")->OPDT_code >> 24;
}

uint32_t OPDT_Opnd(const OPDT *row, int32_t i) {
    Opdt_Known(row, "operand descriptor");
    return i >= 0 && i < 4 ? row->OPDT_opnd[i] : 0;
}

uint32_t OPDT_Res(const OPDT *row) { return Opdt_Known(row, "result descriptor")->OPDT_res; }

uint32_t OPDT_Width(const OPDT *row) { return Opdt_Known(row, "width")->OPDT_form >> 16; }

uint32_t OPDT_Format(const OPDT *row) {
    return Opdt_Known(row, "assembly format")->OPDT_form & 0xFFFF;
}

uint32_t OPDT_Prop(const OPDT *row, uint32_t bits) {
    if ((row->OPDT_unknown & OPDT_UNKNOWN_DESC) && (bits & ~OPP_KNOWN_IN_PLACEHOLDER))
        unknown_stop(row, "property bit");
    return row->OPDT_props & bits;
}

uint32_t OPDT_Flag(const OPDT *row, uint32_t bits) {
    if ((row->OPDT_unknown & OPDT_UNKNOWN_DESC) && (bits & ~OPF_KNOWN_IN_PLACEHOLDER))
        unknown_stop(row, "flag bit");
    return row->OPDT_flags & bits;
}

uint32_t OPDT_Expansion(const OPDT *row) {
    if (row->OPDT_unknown & OPDT_UNKNOWN_MAP) unknown_stop(row, "expansion word");
    return row->OPDT_expansion;
}

uint32_t OPDT_Alt_Count(const OPDT *row) {
    if (row->OPDT_unknown & OPDT_UNKNOWN_MAP) unknown_stop(row, "alternative count");
    return row->OPDT_alt_count;
}

uint32_t OPDT_Alt_First(const OPDT *row) {
    if (row->OPDT_unknown & OPDT_UNKNOWN_MAP) unknown_stop(row, "first alternative");
    return row->OPDT_alt_first;
}

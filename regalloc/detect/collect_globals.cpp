// Collection of the global TNs: a TN is global when some block uses it before defining it there.
// The map is rebuilt from scratch at every collection, since the rewrites between collections
// change the instructions; globals are numbered in TN order so that every dump and table lists
// them the same way after a renumbering.
#include <cstdio>

#include "core/diag/diag.h"
#include "core/diag/trace.h"
#include "core/ir/symtab.h"
#include "core/md/md_unit_setup.h"
#include "core/md/opcode_codes.h"
#include "core/unit/bb.h"
#include "core/unit/expr_tree.h"
#include "core/unit/tn.h"
#include "core/unit/tn_helpers.h"
#include "core/ir/ir_unit.h"
#include "regalloc/detect/find_globals.h"
#include "regalloc/detect/glb_rewrites.h"
#include "regalloc/detect/glb_state.h"
#include "regalloc/detect/gra_malloc.h"
#include "regalloc/shared/counting_call.h"
#include "regalloc/shared/gra.h"
#include "regalloc/shared/rclass.h"
#include "regalloc/shared/tn_query.h"

namespace {

// The register class of the floating-point registers f0 to f31.
constexpr int32_t FLOAT_REG_CLASS = 3;

// A number past the set's end counts as absent, so a TN made after the set was sized can still be
// asked about.
bool in_bits(const BV *set, int32_t n) { return set->words && n < set->nbits && BV_Bit(set, n); }

void add_bit(BV *set, int32_t n) {
    if (!set->words) return;
    // Growth goes to at least Current_TN, so one resize covers the TNs numbered so far: with 100
    // bits, Current_TN 120 and n 105, the set grows to 120.
    if (n >= set->nbits) BV_Resize(set, n + 1 > Current_TN ? n + 1 : Current_TN, 0);
    BV_Set_Bit(set, n);
}

// A use: a candidate unless defined earlier in the block.
void use(TN *tn) {
    if (!tn || TN_Is_Literal(tn)) return;
    if (GRA_Debug_Mode) add_bit(&Glb.referenced, tn->TN_number);
    if (!in_bits(&Glb.defined_here, tn->TN_number)) Set_TN_Gtn(tn->TN_number, 0);
}

bool user_variable(const TN *tn) { return tn && (tn->TN_flags & TN_RADICAL) && TN_User_Symbol(tn); }

}  // namespace

// Walks the block forward and gives map entry 0 to each TN read before the block defines it. An
// instruction's operands are handled before its result, so TN7 = TN7 + 1 at the block's start
// marks TN7, while a TN defined first and read later in the same block stays unmarked.
void Collect_BB_Globals(BB *bb) {
    if (Glb.defined_here.words) BV_Clear_All(&Glb.defined_here);
    bb->BB_flag &= ~BBF_HAS_CALL;
    if (bb->BB_ending_type == BB_RETURN) bb->BB_flag |= BBF_RETURNS;
    // A new stamp makes the walk_defs entries of earlier blocks recognisably old without clearing
    // the table.
    Glb.walk_stamp++;
    for (INSCH *cell = bb->BB_firstINSCH, *next; cell; cell = next) {
        next = cell->INSCH_next;
        if (cell->INSCH_ins && Is_Counting_Call(cell->INSCH_ins)) {
            bb->BB_flag |= BBF_HAS_CALL;
            GRA_Leaf_Flag = 0;
        }
        if (Glb.first_collection) {
            // A rewrite may delete the instruction, or move a later one right after it.
            Glb.walk_cell = cell;
            cell = First_Collection_Rewrites(bb, cell);
            Glb.walk_cell = nullptr;
            // No cell back means the instruction is gone; the walk goes on with the successor
            // saved before the rewrite.
            if (!cell) continue;
            next = cell->INSCH_next;
        }
        const INS *ins = cell->INSCH_ins;
        if (!ins) continue;
        for (int32_t k = 0; k < ins->INS_nopnds; k++) {
            TN *tn = ins->INS_opnd[k];
            if (tn && !(tn->TN_flags & TN_DUMMY)) use(tn);
        }
        if (TN *res = ins->INS_TN; res && !TN_Is_Literal(res)) {
            auto &defs = Glb.walk_defs;
            // Growing by half the old size on top of what is needed keeps resizes rare: size 100
            // and number 120 give 171.
            if (size_t(res->TN_number) >= defs.size()) defs.resize(size_t(res->TN_number) + 1 + defs.size() / 2);
            defs[size_t(res->TN_number)] = {Glb.walk_stamp, cell};
            add_bit(&Glb.defined_here, res->TN_number);
            if (GRA_Debug_Mode) add_bit(&Glb.referenced, res->TN_number);
        }
    }
    // The ending is rewritten before its TNs are read below, so the uses counted are those of the
    // rewritten ending.
    if (Glb.first_collection) First_Collection_Ending(bb);
    switch (bb->BB_ending_type) {
    case BB_LOGIF:
        use(BB_condval1(bb));
        use(BB_condval2(bb));
        break;
    case BB_VARGOTO:
        use(BB_vargoto(bb));
        break;
    case BB_RETURN:
        use(BB_return_tn(bb));
        use(BB_return_tn2(bb));
        use(BB_return_addr(bb));
        break;
    default:
        break;
    }
}

// Rebuilds the map in which -1 means not global and 0 means global but not yet numbered.
// Renumber_Globals must run afterwards to replace the zeros with distinct numbers.
void Init_Global_TN_Map() {
    GRA_Free(Glb.tn_gtn);
    // A fifth is left as headroom for TNs made later: 1000 TNs give 1200 entries. The product is
    // taken in 64 bits so that the limit test sees the true value.
    int64_t capacity = int64_t(Current_TN) * 6 / 5;
    if (capacity > INT32_MAX) VX_FATAL_ERROR("Program too big: ran out of temporary names");
    Glb.tn_gtn = static_cast<int32_t *>(GRA_Malloc(sizeof(int32_t) * size_t(capacity > 0 ? capacity : 1)));
    Glb.tn_gtn_capacity = int32_t(capacity);
    for (int64_t i = 0; i < capacity; i++) Glb.tn_gtn[i] = -1;
    // Special dedicated TNs, and the PIC base below, are global whether or not a block reads them
    // first.
    for (int32_t n = 1; n < First_Regular_TN && n < Glb.tn_gtn_capacity && n <= TN_Table_Capacity; n++)
        if (Is_Special_Dedicated_TN(TN_Table[n])) Glb.tn_gtn[n] = 0;
    if (PIC_Base_TN) Set_TN_Gtn(PIC_Base_TN->TN_number, 0);
    Glb.count = 0;
    if (Glb.defined_here.words) BV_Resize(&Glb.defined_here, Current_TN, 0);
    if (GRA_Debug_Mode && Glb.referenced.words) {
        BV_Resize(&Glb.referenced, Current_TN, 0);
        BV_Clear_All(&Glb.referenced);
    }
    for (BB *bb = First_BB; bb; bb = bb->BB_next) Collect_BB_Globals(bb);
    // Counting waits until all blocks are collected, because several blocks can mark the same TN
    // and it must count once.
    for (int32_t n = 1; n < Current_TN; n++) {
        int32_t entry = TN_Number_Gtn(n);
        if (entry == 0) {
            Glb.count++;
        } else if (GRA_Debug_Mode && entry == -1 && in_bits(&Glb.referenced, n) && n <= TN_Table_Capacity &&
                   user_variable(TN_Table[n])) {
            // In debug mode a user variable that is referenced but stays local to its blocks is
            // made global as well.
            Set_TN_Gtn(n, 0);
            Glb.count++;
        }
    }
}

// Gives the marked TNs dense numbers from 0 in TN order and builds the reverse table. If TN3, TN9
// and TN12 are marked, they become globals 0, 1 and 2, and gtn_tn holds 3, 9, 12.
void Renumber_Globals() {
    int32_t next = 0;
    for (int32_t n = 1; n < Current_TN; n++)
        if (TN_Number_Gtn(n) != -1) Set_TN_Gtn(n, next++);
    Glb.count = next;
    GRA_Free(Glb.gtn_tn);
    Glb.gtn_tn = static_cast<int32_t *>(GRA_Malloc(sizeof(int32_t) * size_t(next > 0 ? next : 1)));
    Glb.gtn_tn_len = next;
    for (int32_t n = 1; n < Current_TN; n++) {
        int32_t g = TN_Number_Gtn(n);
        if (g >= 0) Glb.gtn_tn[g] = n;
    }
    for (int32_t g = 0; g < next; g++) {
        const TN *tn = Gtn_TN(g);
        if (!tn) continue;
        // This comes before the dump test so that the flag is set with dumps off too.
        if (TN_Rclass(tn) == FLOAT_REG_CLASS) GRA_Float_Candidate = 1;
        if (!Glb.sw.dumps) continue;
        fprintf(Trace_File, "  global %3d:  TN%-4d  %2d bytes  ", int(g), int(tn->TN_number), int(tn->TN_size));
        if (const char *name = TN_Var_Name(tn))
            fprintf(Trace_File, "(symbol \"%s\")\n", name);
        else
            fputs("(expression)\n", Trace_File);
    }
}

// MDT setup and restore. A unit may narrow the allocatable register sets and change the
// frame-pointer row; the first unit's copies of those are put back after every unit. Frame
// segments that a frame pointer can address have an alternate row, swapped in for a unit whose
// debug mode keeps a frame pointer (0x10) and swapped back by the restore.
#include "core/md/md_unit_setup.h"

#include <cstring>

#include "core/run/controls.h"
#include "core/md/dedicated_regs.h"
#include "core/diag/diag.h"
#include "core/ir/frame_segments.h"
#include "core/md/registers.h"
#include "core/ir/symtab.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"

// Binds a unit's dedicated TNs to their register rows, points the frame segments at symbols, base
// TNs and offset variables, and undoes a unit's changes afterwards. MDT_Setup takes the TN globals
// below, which must be set beforehand, and binds them before the segment rows copy them. Its first
// run ends by copying the register sets and frame-pointer rows into Saved, and MDT_Restore writes
// that copy back after a unit. MDT_State_Saved tells both whether the copy exists, and MDT_Reset
// drops it so that the next setup takes a new one.
TN *Sp_TN, *FP_tn, *Ep_TN, *Rp_TN, *Rp_Actual_TN, *Zero_TN, *Zero_I8_TN, *Zero_R4_TN, *Zero_R8_TN, *Data_TN,
    *Near_Data_TN, *Near_Data2_TN, *Rdata_TN, *Ctr_TN, *Arg_TN, *PIC_Base_TN, *PIC_Base_Text_TN;
int32_t MDT_State_Saved = 0;

namespace {

// 90 bits need three 32-bit words, so each copy moves 12 bytes and every BV passed to save_set or
// load_set must hold at least that many.
constexpr int32_t SET_WORDS = 3;  // words of a 90-bit register set

// The baseline taken at the end of the first MDT_Setup. The sets are copied by content, so a
// restore writes into the existing BVs and leaves the pointers to them alone.
struct SAVED_STATE {
    uint32_t run[2][SET_WORDS];
    uint32_t kind[REG_KIND_COUNT][3][SET_WORDS];
    int32_t kind_counts[REG_KIND_COUNT][3];
    uint32_t classes[RCLASS_COUNT][SET_WORDS];
    // A value outside 1..CRDT_ROW_COUNT-1 means that no frame-pointer row was saved, and the
    // restore then skips fp and the relatives.
    int32_t fp_row;
    CRDT fp;
    int32_t relatives;         // overlapping rows saved, at most 2
    int32_t relative_row[2];
    CRDT relative[2];
};
SAVED_STATE Saved;

void save_set(uint32_t *to, const BV *set) { memcpy(to, set->words, sizeof(uint32_t) * SET_WORDS); }
void load_set(BV *set, const uint32_t *from) { memcpy(set->words, from, sizeof(uint32_t) * SET_WORDS); }

// A null TN or a row outside 1..CRDT_ROW_COUNT-1 is ignored, so row 0 serves as "no such
// register". With take_row false the TN still gets its register, but the row goes on naming the TN
// bound to it before.
void bind(TN *tn, int32_t row, bool take_row) {
    if (!tn || row <= 0 || row >= CRDT_ROW_COUNT) return;
    if (take_row) CRDT_Rows[row].CRDT_tn = tn;
    tn->TN_reg = int16_t(row);
    tn->TN_flags |= TN_PARM;
}

ST *sym_of(SEG_SYM_VAR v) {
    switch (v) {
    case SSV_STACK: return Stack_Sym;
    case SSV_FRAME: return Frame_Sym;
    case SSV_DATA: return Data_Sym;
    case SSV_RDATA: return Rdata_Sym;
    case SSV_NEAR_DATA: return Near_Data_Sym;
    case SSV_NEAR_DATA2: return Near_Data2_Sym;
    case SSV_BSS: return Bss_Sym;
    case SSV_STRING: return String_Sym;
    case SSV_CONST: return Const_Sym;
    case SSV_LITERAL: return Literal_Sym;
    case SSV_FRAME_LEN: return Frame_Len_Sym;
    default: return nullptr;
    }
}

// The name of the global that holds the symbol; deferred symbols may also be Frame_Len_Sym.
const char *global_name_of(const ST *s, bool with_frame_len) {
    if (!s) return "(null)";
    const SEG_SYM_VAR order[] = {SSV_STACK, SSV_FRAME, SSV_DATA, SSV_RDATA, SSV_NEAR_DATA, SSV_NEAR_DATA2,
                                 SSV_BSS, SSV_STRING, SSV_CONST, SSV_LITERAL};
    for (SEG_SYM_VAR v : order)
        if (sym_of(v) == s) return Seg_Sym_Var_Name(v);
    if (with_frame_len && Frame_Len_Sym == s) return Seg_Sym_Var_Name(SSV_FRAME_LEN);
    return "(unknown)";
}

void fill_symbols(FRAME_SEG *row) {
    // A row that names no variable keeps the symbol it has; one that names a variable takes its
    // current value, which may be null.
    if (row->base_var != SSV_NONE) row->base_sym = sym_of(row->base_var);
    if (row->deferred_var != SSV_NONE) row->deferred_sym = sym_of(row->deferred_var);
}

void setup_row(FRAME_SEG *row) {
    fill_symbols(row);
    const ST *s = row->base_sym;
    // Null must be tested first: a null symbol would otherwise match the first symbol global that
    // is itself null.
    if (!s) {
        row->base_tn = nullptr;
        row->offset_var = SZV_NONE;
    } else if (s == Stack_Sym) {
        row->base_tn = Sp_TN;
        row->offset_var = SZV_STACK;
    } else if (s == Frame_Sym) {
        row->base_tn = FP_tn;
        row->offset_var = SZV_FRAME;
    } else if (s == Data_Sym) {
        row->base_tn = Data_TN;
        row->offset_var = SZV_DATA;
    } else if (s == Rdata_Sym) {
        row->base_tn = Rdata_TN;
        row->offset_var = SZV_RDATA;
    } else if (s == Near_Data_Sym || s == Near_Data2_Sym) {
        // Without the unit's TN the row keeps what it had.
        TN *tn = s == Near_Data_Sym ? Near_Data_TN : Near_Data2_TN;
        if (tn) {
            row->base_tn = tn;
            row->offset_var = s == Near_Data_Sym ? SZV_NEAR_DATA : SZV_NEAR_DATA2;
        }
    } else if (s == Bss_Sym) {
        row->base_tn = nullptr;
        row->offset_var = SZV_BSS;
    } else if (s == String_Sym) {
        row->base_tn = nullptr;
        row->offset_var = SZV_STRING;
    } else if (s == Const_Sym) {
        row->base_tn = nullptr;
        row->offset_var = SZV_CONST;
    } else {
        // Literal_Sym ends here, and so does any symbol that none of the tests above matched.
        row->base_tn = nullptr;
        row->offset_var = SZV_LITERAL;
    }
}

void print_row(const char *title, int32_t n, const FRAME_SEG *row) {
    FILE *f = Trace_File;
    fprintf(f, "%s (segment %d):\n", title, int(n));
    fprintf(f, "\tbase is %s\n", global_name_of(row->base_sym, false));
    if (row->base_tn) {
        char text[32];
        snprintf(text, sizeof text, "TN%d", int(row->base_tn->TN_number));
        fprintf(f, "\ttn is %s\n", text);
        if (row->base_tn->TN_flags & TN_PARM) {
            fprintf(f, "\t\tTN is always bound to reg %d => ", int(row->base_tn->TN_reg));
            fPrint_Reg(f, row->base_tn->TN_reg);
            fputc('\n', f);
        }
    } else {
        fprintf(f, "\ttn is %s\n", "(TN is NULL)");
    }
    fprintf(f, "\tfirst offset is %d\n", int(row->first_offset));
    fprintf(f, "\tcurrent offset is %s\n", Seg_Size_Var_Name(row->offset_var));
    fprintf(f, "\tdeferred offset is %s\n", global_name_of(row->deferred_sym, true));
    if (row->flags & SEGF_INCR) fputs("\t\tAlloc via INCR\n", f);
    else if (row->flags & SEGF_DECR) fputs("\t\tAlloc via DECR\n", f);
    else fputs("\t\tunique item (no allocation)\n", f);
    fputc('\n', f);
}

// Must run before the unit narrows any set, since whatever the tables hold now becomes the
// baseline for all later units.
void save_state() {
    for (int32_t i = 0; i < 2; i++) save_set(Saved.run[i], &MD_Run_Sets[i]);
    for (int32_t k = 0; k < REG_KIND_COUNT; k++)
        for (int32_t j = 0; j < 3; j++) {
            save_set(Saved.kind[k][j], &MD_Kind_Sets[k][j]);
            Saved.kind_counts[k][j] = MD_Kind_Counts[k][j];
        }
    for (int32_t c = 0; c < RCLASS_COUNT; c++) save_set(Saved.classes[c], RClass_Rows[c].RC_set);
    int32_t fp = MD_Dedicated.fp;
    Saved.fp_row = fp;
    Saved.relatives = 0;
    if (fp > 0 && fp < CRDT_ROW_COUNT) {
        Saved.fp = CRDT_Rows[fp];
        const BV *no = CRDT_Rows[fp].CRDT_non_overlap;
        for (int32_t r = 1; r < CRDT_ROW_COUNT; r++) {
            // A clear bit in the non-overlap set marks a row that overlaps fp. Such rows are saved
            // too, because a change to the frame-pointer register can reach them; fp itself is
            // left out, as it was saved above.
            if (r == fp || BV_Bit(no, r)) continue;
            // The arrays hold two entries, so a third overlapping row is reported before it would
            // be stored at index 2.
            if (Saved.relatives == 2) VX_INTERNAL_ERROR("More than 2 relatives of FP -- must upgrade");
            Saved.relative_row[Saved.relatives] = r;
            Saved.relative[Saved.relatives] = CRDT_Rows[r];
            Saved.relatives++;
        }
    }
    MDT_State_Saved = 1;
}

// The dedicated TNs bound to the rows live in the unit's memory, which is gone once a run has
// ended; a new run starts with no row bound.
void forget_bound_tns() {
    for (int32_t r = 0; r < CRDT_ROW_COUNT; r++) CRDT_Rows[r].CRDT_tn = nullptr;
}

// The bound-TN word stays: the saved one belongs to the first unit, whose TNs are gone.
void restore_row(int32_t row, const CRDT &saved) {
    // The binding is taken out before the whole row is overwritten and put back after it.
    TN *bound = CRDT_Rows[row].CRDT_tn;
    CRDT_Rows[row] = saved;
    CRDT_Rows[row].CRDT_tn = bound;
}

}  // namespace

// Segments are numbered from 1, so the tables need FRAME_SEG_COUNT + 1 entries. An alternate is
// filled only where the main row has SEGF_ALT.
void Init_Frame_Segments() {
    for (int32_t n = 1; n <= FRAME_SEG_COUNT; n++) {
        fill_symbols(&Frame_Segs[n]);
        if (Frame_Segs[n].flags & SEGF_ALT) fill_symbols(&Frame_Seg_Alts[n]);
    }
}

// Reads the symbols again and then picks base TN and offset variable from them. Alternates are
// prepared along with the main rows, so a later swap needs no second setup.
void Setup_Frame_Segments() {
    for (int32_t n = 1; n <= FRAME_SEG_COUNT; n++) {
        setup_row(&Frame_Segs[n]);
        if (Frame_Segs[n].flags & SEGF_ALT) setup_row(&Frame_Seg_Alts[n]);
    }
    if (Trace_On(TK_DUMP_BBS, 24)) {
        for (int32_t n = 1; n <= FRAME_SEG_COUNT; n++) {
            Print_Frame_Segment(n);
            if (Frame_Segs[n].flags & SEGF_ALT) {
                fputs("Alternate:\n", Trace_File);
                print_row(Frame_Seg_Titles[n], n, &Frame_Seg_Alts[n]);
            }
        }
    }
}

void Print_Frame_Segment(int32_t n) {
    if (n < 1 || n > FRAME_SEG_COUNT) return;
    print_row(Frame_Seg_Titles[n], n, &Frame_Segs[n]);
}

// Calling this twice gives back the first arrangement. The flags move with the row, so an
// alternate must carry SEGF_ALT as well, or the second call would pass over that segment.
void Swap_Frame_Segments() {
    for (int32_t n = 1; n <= FRAME_SEG_COUNT; n++) {
        if (!(Frame_Segs[n].flags & SEGF_ALT)) continue;
        FRAME_SEG t = Frame_Segs[n];
        Frame_Segs[n] = Frame_Seg_Alts[n];
        Frame_Seg_Alts[n] = t;
    }
}

// Runs once per unit, after the unit's TNs are set. It does not swap the alternates itself: a
// caller whose unit has debug bit 0x10 set must do so, because MDT_Restore goes by that bit alone
// when it swaps back.
void MDT_Setup() {
    const MD_DEDICATED &d = MD_Dedicated;
    bind(Sp_TN, d.sp, true);
    bind(FP_tn, d.fp, true);
    bind(Ep_TN, d.ep, true);
    bind(Rp_TN, d.rp, true);
    // When both names share a register, for example row 5 for each, Rp_TN keeps the row and
    // Rp_Actual_TN only receives register number 5.
    bind(Rp_Actual_TN, d.rp_actual, d.rp_actual != d.rp);
    bind(Zero_TN, d.zero, true);
    bind(Zero_I8_TN, d.zero_i8, true);
    bind(Zero_R4_TN, d.zero_r4, true);
    bind(Zero_R8_TN, d.zero_r8, true);
    bind(Data_TN, d.data, true);
    bind(Near_Data_TN, d.near_data, true);
    bind(Near_Data2_TN, d.near_data2, true);
    bind(Rdata_TN, d.rdata, true);
    bind(Ctr_TN, d.ctr, true);
    bind(Arg_TN, d.arg, true);
    bind(PIC_Base_TN, d.pic_base, true);
    if (PIC_Base_Text_TN && d.pic_base_text) bind(PIC_Base_Text_TN, d.pic_base_text, true);
    // Has to follow the binds, because the trace output prints the register of each bound base TN.
    Setup_Frame_Segments();
    if (!MDT_State_Saved) save_state();
}

void MDT_Restore() {
    // Read before Derive_Debug_Level is called, so the swap further down follows the mode as it
    // stood on entry.
    bool swapped = (Symbolic_Debug_Mode & 0x10) != 0;
    Derive_Debug_Level();
    // Without a saved baseline the register tables stay as they are, but the segment swap and the
    // clearing of base TNs below still take place.
    if (MDT_State_Saved) {
        for (int32_t i = 0; i < 2; i++) load_set(&MD_Run_Sets[i], Saved.run[i]);
        int32_t fp = Saved.fp_row;
        if (fp > 0 && fp < CRDT_ROW_COUNT) {
            restore_row(fp, Saved.fp);
            for (int32_t i = 0; i < Saved.relatives; i++) restore_row(Saved.relative_row[i], Saved.relative[i]);
        }
        for (int32_t c = 0; c < RCLASS_COUNT; c++) load_set(RClass_Rows[c].RC_set, Saved.classes[c]);
        for (int32_t k = 0; k < REG_KIND_COUNT; k++)
            for (int32_t j = 0; j < 3; j++) {
                load_set(&MD_Kind_Sets[k][j], Saved.kind[k][j]);
                // The counts go back together with their sets; restoring only one of the two would
                // leave them describing different registers.
                MD_Kind_Counts[k][j] = Saved.kind_counts[k][j];
            }
    }
    if (swapped) Swap_Frame_Segments();
    // The base TNs belong to the unit that ends here; a row that the next unit does not fill
    // must not keep one.
    for (int32_t n = 1; n <= FRAME_SEG_COUNT; n++) {
        Frame_Segs[n].base_tn = nullptr;
        Frame_Seg_Alts[n].base_tn = nullptr;
    }
}

// Only forgets; it does not put the register sets back. The next MDT_Setup saves the tables as it
// finds them, so any narrowing still in force would become the new baseline unless MDT_Restore ran
// first.
void MDT_Reset() {
    forget_bound_tns();
    MDT_State_Saved = 0;
    Saved = SAVED_STATE{};
    Sp_TN = FP_tn = Ep_TN = Rp_TN = Rp_Actual_TN = Zero_TN = Zero_I8_TN = Zero_R4_TN = Zero_R8_TN = nullptr;
    Data_TN = Near_Data_TN = Near_Data2_TN = Rdata_TN = Ctr_TN = Arg_TN = PIC_Base_TN = PIC_Base_Text_TN = nullptr;
}

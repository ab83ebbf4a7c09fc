// Register queries and the building of the register sets from the register table: overlap
// and base-component sets per row, class sets from the class bits, the run-wide and per-kind
// sets, and the register lists of the parameter convention, read from the flag words.
#include "core/md/registers.h"

#include <cstring>

#include "core/md/opcodes.h"
#include "core/diag/trace.h"
#include "core/ir/type_codes.h"

namespace {

// Turns the register table's rows into ready-made bit sets and lists, and answers queries on them.
// MD_Init_Register_Sets clears each set before adding bits, so it can run again after the rows
// change. Parm_Reg_Lists instead fills its lists on the first call and keeps them until
// Parm_Reg_Lists_Reset. The query and print functions read the rows directly and check the row or
// class number before indexing with it.
void clear_set(BV *s) { memset(s->words, 0, sizeof(uint32_t) * size_t(BV_Nwords(s))); }

// Classes whose members each kind's third set starts with.
constexpr uint32_t Kind_Classes[REG_KIND_COUNT] = {1u << 0, 1u << 2, (1u << 7) | (1u << 9), 1u << 6};

PARM_REG_LIST Parm_Lists[5];
bool Parm_Lists_Built = false;

// Walks the rows upwards, so list order is table order. Row 0 is skipped because 0 stands for no
// register. Each column stops at 13, the size of its array, and the first row flagged as a result
// wins.
void fill_list(PARM_REG_LIST *l, bool (*holds)(const CRDT *)) {
    *l = PARM_REG_LIST{};
    for (int32_t r = 1; r < CRDT_ROW_COUNT; r++) {
        const CRDT *c = &CRDT_Rows[r];
        if (!holds(c)) continue;
        if ((c->CRDT_flags & CRF_PARM1) && l->count1 < 13) l->first[l->count1++] = int16_t(r);
        if ((c->CRDT_flags & CRF_PARM2) && l->count2 < 13) l->second[l->count2++] = int16_t(r);
        if ((c->CRDT_flags & CRF_RESULT1) && !l->result1) l->result1 = int16_t(r);
        if ((c->CRDT_flags & CRF_RESULT2) && !l->result2) l->result2 = int16_t(r);
    }
}

bool holds_type(const CRDT *c, int32_t t) { return (c->CRDT_types >> t) & 1; }
// Kept outside Parm_Reg_Lists because its tests are passed as plain function pointers, and a
// lambda that captured the argument could not be converted to one.
int32_t Double_Single = 0;

}  // namespace

void MD_Init_Register_Sets() {
    // The base sets must be complete for all rows before the next loop, which finds overlaps by
    // intersecting them.
    for (int32_t r = 0; r < CRDT_ROW_COUNT; r++) {
        BV *base = CRDT_Rows[r].CRDT_base;
        clear_set(base);
        for (int32_t k = 0; k < CRDT_Rows[r].CRDT_ncomp && k < 4; k++)
            if (CRDT_Rows[r].CRDT_comp[k] >= 0) BV_Set_Bit(base, CRDT_Rows[r].CRDT_comp[k]);
    }
    for (int32_t r = 0; r < CRDT_ROW_COUNT; r++) {
        BV *no = CRDT_Rows[r].CRDT_non_overlap;
        clear_set(no);
        for (int32_t s = 0; s < CRDT_ROW_COUNT; s++) {
            // Two rows overlap when they share a base component: a pair overlaps both its halves
            // and any other pair that uses one of them. A row overlaps itself, except row 0, which
            // stays in its own non-overlap set.
            bool overlap = s == r ? r != 0 : BV_Intersects(CRDT_Rows[r].CRDT_base, CRDT_Rows[s].CRDT_base);
            if (!overlap) BV_Set_Bit(no, s);
        }
    }
    for (int32_t k = 0; k < RCLASS_COUNT; k++) {
        BV *set = RClass_Rows[k].RC_set;
        clear_set(set);
        // Class k is bit k - 1 of the class word, so class 1 is bit 0. Class 0 has no bit and its
        // set stays empty; testing k first also avoids a negative shift.
        for (int32_t r = 1; r < CRDT_ROW_COUNT; r++)
            if (k > 0 && (CRDT_Rows[r].CRDT_classes >> (k - 1)) & 1) BV_Set_Bit(set, r);
    }
    for (BV &s : MD_Run_Sets) {
        clear_set(&s);
        for (int32_t r = 1; r <= 83; r++) BV_Set_Bit(&s, r);
    }
    for (int32_t kind = 0; kind < REG_KIND_COUNT; kind++) {
        for (int32_t j = 0; j < 3; j++) {
            clear_set(&MD_Kind_Sets[kind][j]);
            MD_Kind_Counts[kind][j] = 0;
        }
        for (int32_t r = 1; r < CRDT_ROW_COUNT; r++) {
            const CRDT *c = &CRDT_Rows[r];
            // CRF_ALLOC covers two bits and either one is enough. The kind masks use the same k -
            // 1 numbering, so kind 2, with bits 7 and 9, collects classes 8 and 10.
            if ((c->CRDT_classes & Kind_Classes[kind]) && (c->CRDT_flags & CRF_ALLOC)) {
                BV_Set_Bit(&MD_Kind_Sets[kind][2], r);
                MD_Kind_Counts[kind][2]++;
            }
        }
    }
}

const int8_t MD_Class_Groups[RCLASS_COUNT][REG_KIND_COUNT] = {
    {-1, -1, -1, -1}, {0, -1, -1, -1}, {0, -1, -1, -1}, {1, -1, -1, -1}, {0, -1, -1, -1}, {0, 1, -1, -1},
    {0, -1, -1, -1},  {3, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}, {2, -1, -1, -1},
};
// Columns here are group numbers, not positions in the preference list: class 7 lists group 3
// first, and its count of 1 stands in column 3. Class 5 may take two registers of group 0 or one
// of group 1.
const int8_t MD_Class_Group_Regs[RCLASS_COUNT][REG_KIND_COUNT] = {
    {0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {0, 1, 0, 0}, {2, 0, 0, 0}, {2, 1, 0, 0},
    {1, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 1, 0},
};

void fPrint_Reg(FILE *f, int32_t row) {
    if (row < 0 || row >= CRDT_ROW_COUNT) {
        fprintf(f, "\"undefined register (# %d)\"", row);
        return;
    }
    if (row == 0) {
        fputs("\"As-Yet-Unspecified-Register-Convention\"", f);
        return;
    }
    const CRDT *c = &CRDT_Rows[row];
    fprintf(f, "\"%s\"", c->CRDT_name);
    // Components are listed only for registers made of two or more, since a single register would
    // just repeat its own name.
    if (c->CRDT_ncomp >= 2) {
        fputs(" (", f);
        for (int32_t k = 0; k < c->CRDT_ncomp && k < 4; k++) {
            int32_t comp = c->CRDT_comp[k];
            fprintf(f, "%s%s", k ? "," : "",
                    comp >= 0 && comp < CRDT_ROW_COUNT ? CRDT_Rows[comp].CRDT_name : "?");
        }
        fputs(")", f);
    }
}

void Print_Reg(int32_t row) { fPrint_Reg(Trace_File ? Trace_File : stdout, row); }

// Returns the lowest-numbered allocatable class of the row; only if there is none does the second
// pass accept any class. 0 means a bad row or a row in no class.
int32_t Reg_Class(int32_t row) {
    if (row < 0 || row >= CRDT_ROW_COUNT) return 0;
    uint32_t bits = CRDT_Rows[row].CRDT_classes;
    for (int32_t k = 1; k < RCLASS_COUNT; k++)
        if (((bits >> (k - 1)) & 1) && (RClass_Rows[k].RC_flags & RCF_ALLOCATABLE)) return k;
    for (int32_t k = 1; k < RCLASS_COUNT; k++)
        if ((bits >> (k - 1)) & 1) return k;
    return 0;
}

// Narrows a composite class to its first allocatable member that can hold the type, or 0 if none
// can. Classes that are not composite, and numbers out of range, come back unchanged.
int32_t Class_For_Type(int32_t rclass, int32_t betype) {
    if (rclass <= 0 || rclass >= RCLASS_COUNT) return rclass;
    const RCLASS *c = &RClass_Rows[rclass];
    if (!(c->RC_flags & RCF_COMPOSITE)) return rclass;
    for (int32_t k = 1; k < RCLASS_COUNT; k++) {
        if (!((c->RC_flags >> (k - 1)) & 1)) continue;
        const RCLASS *m = &RClass_Rows[k];
        // The range test on betype comes before the shift, which would be undefined for a negative
        // count or one of 32 and more.
        if ((m->RC_flags & RCF_ALLOCATABLE) && betype >= 0 && betype < 32 &&
            ((m->RC_types >> betype) & 1))
            return k;
    }
    return 0;
}

int32_t Reg_Widest_BEType(int32_t row) {
    if (row < 0 || row >= CRDT_ROW_COUNT) return BETYPE_BAD;
    int32_t best = BETYPE_BAD;
    // The comparison is strict, so among types of equal size the lowest code is kept.
    for (int32_t t = 1; t < BETYPE_ROW_COUNT; t++)
        if (((CRDT_Rows[row].CRDT_types >> t) & 1) && BEType_Rows[t].size > BEType_Rows[best].size)
            best = t;
    return best;
}

const PARM_REG_LIST *Parm_Reg_Lists(int32_t hard_float, int32_t double_is_single) {
    // Once the lists are built, both arguments are ignored; a change of either setting takes
    // effect only after Parm_Reg_Lists_Reset.
    if (Parm_Lists_Built) return Parm_Lists;
    Double_Single = double_is_single;
    fill_list(&Parm_Lists[1], [](const CRDT *c) {
        return (c->CRDT_flags & CRF_SINGLE) && holds_type(c, BETYPE_I4);
    });
    fill_list(&Parm_Lists[2], [](const CRDT *c) {
        return c->CRDT_ncomp == 2 && holds_type(c, BETYPE_I8);
    });
    if (hard_float) {
        fill_list(&Parm_Lists[3], [](const CRDT *c) {
            return (c->CRDT_flags & CRF_SINGLE) && holds_type(c, BETYPE_R4);
        });
        fill_list(&Parm_Lists[4], [](const CRDT *c) {
            return (c->CRDT_flags & CRF_SINGLE) &&
                   (holds_type(c, BETYPE_R8) || (Double_Single && holds_type(c, BETYPE_R4)));
        });
    } else {
        // Emptied explicitly, because after a reset these lists may still hold registers from an
        // earlier build with hardware floating point.
        Parm_Lists[3] = PARM_REG_LIST{};
        Parm_Lists[4] = PARM_REG_LIST{};
    }
    Parm_Lists_Built = true;
    return Parm_Lists;
}

// Drops only the flag. Pointers handed out earlier still point to the same array, whose contents
// change at the next build.
void Parm_Reg_Lists_Reset() { Parm_Lists_Built = false; }

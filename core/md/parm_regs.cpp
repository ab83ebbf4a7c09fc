// The parameter-register convention over the register lists that the register table gives:
// the rows are refilled for every unit from its parameter TNs, first columns, then second
// columns, then results, kind by kind.
#include "core/md/parm_regs.h"

#include "core/run/configure.h"
#include "core/run/controls.h"
#include "core/ir/ir_fields.h"
#include "core/md/md_unit_setup.h"
#include "core/md/registers.h"
#include "core/unit/tn.h"
#include "core/diag/trace.h"

// Binds a unit's run of parameter TNs to registers and answers queries about the result.
// Parm_Reg_Table checks the run and then calls Fill_Parm_Reg_Row kind by kind, passing the running
// TN position along; the register rows come from the lists of Parm_Reg_Lists. The lookups read the
// shared Parm_Reg_Rows, so they describe the unit whose table was filled last and find nothing
// while the rows are empty.
PARM_ROW Parm_Reg_Rows[PARM_KIND_COUNT + 1];

namespace {

const char *const Row_Titles[PARM_KIND_COUNT + 1] = {
    "", "Single register parameters", "Register pair parameters", "Float register parameters",
    "Double register parameters",
};

// Row 0 means that no register is given, yet the TN still gets TN_PARM, so the flag alone does not
// prove that a register is bound.
void Assign_Parm_Reg(TN *tn, int32_t row) {
    if (!tn) return;
    tn->TN_reg = int16_t(row);
    tn->TN_flags |= TN_PARM;
}

// Does no bounds check of its own: Parm_Reg_Table has checked the whole run before the first TN is
// taken.
TN *take(int32_t *position) { return TN_Table[(*position)++]; }

void print_pair(FILE *f, int32_t offset, const TN *a, const TN *b) {
    fprintf(f, "\t%2d: TN%-2d, ", int(offset), a ? int(a->TN_number) : 0);
    fPrint_Reg(f, a ? a->TN_reg : 0);
    fprintf(f, ", TN%-2d, ", b ? int(b->TN_number) : 0);
    fPrint_Reg(f, b ? b->TN_reg : 0);
    fputc('\n', f);
}

// Picks the row by size, 4 bytes or less being small; a null like counts as large. A floating
// value uses row 3 or 4 only if that row has results, otherwise it falls back to the general rows
// 1 and 2.
const PARM_ROW *row_of_result(const TN *like, int32_t floating) {
    bool small = like && like->TN_size <= 4;
    if (floating && Hard_Float) {
        const PARM_ROW *r = &Parm_Reg_Rows[small ? 3 : 4];
        if (r->nresults > 0) return r;
    }
    return &Parm_Reg_Rows[small ? 1 : 2];
}

// The entry of a parameter kind's row for an offset in the parameter area, or none.
const PARM_ENTRY *parm_entry(int32_t kind, int32_t offset) {
    // The offset must match an entry exactly: in row 2, whose step is 8, offset 8 finds the second
    // entry and offset 4 finds none.
    if (kind < 1 || kind > PARM_KIND_COUNT) return nullptr;
    const PARM_ROW &r = Parm_Reg_Rows[kind];
    for (int32_t i = 0; i < r.count; i++)
        if (r.entries[i].offset == offset) return &r.entries[i];
    return nullptr;
}

}  // namespace

// Must equal what the Fill_Parm_Reg_Row calls consume, two columns plus two results per kind: (16
// + 2) + (8 + 2) = 28, and with hardware floating point 2 * (26 + 2) = 56 more.
int32_t Parm_TN_Run_Length() { return Hard_Float ? 84 : 28; }

int32_t Fill_Parm_Reg_Row(int32_t kind, int32_t count, int32_t step, int32_t nresults, int32_t position) {
    const PARM_REG_LIST *lists = Parm_Reg_Lists(Hard_Float, Ctrl_Int(CTRL_KQ) != 0);
    const PARM_REG_LIST &l = lists[kind];
    PARM_ROW &row = Parm_Reg_Rows[kind];
    row = PARM_ROW{};
    row.count = count;
    row.nresults = nresults;
    for (int32_t i = 0; i < count; i++) {
        row.entries[i].offset = i * step;
        row.entries[i].tn1 = take(&position);
        // A kind may have more entries than its list has registers; the surplus TNs are bound to
        // row 0.
        Assign_Parm_Reg(row.entries[i].tn1, i < l.count1 ? l.first[i] : 0);
    }
    for (int32_t i = 0; i < count; i++) {
        row.entries[i].tn2 = take(&position);
        Assign_Parm_Reg(row.entries[i].tn2, i < l.count2 ? l.second[i] : 0);
    }
    // Both result TNs are taken whenever nresults is at least 1, even if the second result
    // register is 0, which keeps the numbering of the following kinds fixed.
    if (nresults >= 1) {
        row.results[0] = take(&position);
        Assign_Parm_Reg(row.results[0], l.result1);
        row.results[1] = take(&position);
        Assign_Parm_Reg(row.results[1], l.result2);
    }
    return position;
}

void Parm_Reg_Table(int32_t first_tn) {
    // Computed in 64 bits so that a huge first_tn from the input cannot overflow and pass the
    // range test.
    int64_t last = int64_t(first_tn) + Parm_TN_Run_Length() - 1;
    if (first_tn < 2 || last > int64_t(Current_TN) - 1 || !TN_Table || last > TN_Table_Capacity)
        IR_FAIL("Parm_TNs %d out of range", int(first_tn));
    int32_t pos = first_tn;
    // The order of kinds fixes which TN means what. With first_tn 100, kind 1 takes 100-107,
    // 108-115 and results 116-117, kind 2 takes 118-127, kind 3 128-155 and kind 4 156-183.
    pos = Fill_Parm_Reg_Row(1, 8, 4, 1, pos);
    pos = Fill_Parm_Reg_Row(2, 4, 8, 1, pos);
    if (Hard_Float) {
        pos = Fill_Parm_Reg_Row(3, 13, 4, 1, pos);
        pos = Fill_Parm_Reg_Row(4, 13, 8, 1, pos);
    } else {
        // Count 0 takes no TN; the calls only clear what an earlier fill left in rows 3 and 4.
        Fill_Parm_Reg_Row(3, 0, 4, 0, pos);
        Fill_Parm_Reg_Row(4, 0, 8, 0, pos);
    }
    if (Trace_On(TK_DUMP_BBS, 24)) Print_Parm_Reg_Tables();
}

TN *Parm_Reg_TN(int32_t kind, int32_t offset) {
    const PARM_ENTRY *e = parm_entry(kind, offset);
    return e ? e->tn1 : nullptr;
}

TN *Parm_Reg_TN2(int32_t kind, int32_t offset) {
    const PARM_ENTRY *e = parm_entry(kind, offset);
    return e ? e->tn2 : nullptr;
}

TN *Result_Reg_TN(const TN *like, int32_t floating, int32_t index) {
    const PARM_ROW *r = row_of_result(like, floating);
    return index >= 0 && index < 2 && r->nresults > 0 ? r->results[index] : nullptr;
}

// Index 0 gives the second result; index 1 becomes 2 and gives null.
TN *Result_Reg_TN2(const TN *like, int32_t floating, int32_t index) { return Result_Reg_TN(like, floating, index + 1); }

// The value must not be null. The slot doubles as the result index, so 0 reads the first result TN
// and 1 the second.
TN *Return_Value_Reg_TN(const TN *value, int32_t slot) {
    int32_t floating = (value->TN_flags & TN_FLOAT) != 0;
    return Result_Reg_TN(value, slot ? floating : floating && Hard_Float, slot);
}

// Falls back from the first single register to the first float register, then to the results of
// row 1 and row 3; null if the rows are empty.
TN *First_Parm_Reg_TN() {
    const PARM_ROW &k1 = Parm_Reg_Rows[1], &k3 = Parm_Reg_Rows[3];
    if (k1.count > 0 && k1.entries[0].tn1) return k1.entries[0].tn1;
    if (k3.count > 0 && k3.entries[0].tn1) return k3.entries[0].tn1;
    if (k1.results[0]) return k1.results[0];
    return k3.results[0];
}

// Tests the first column only. Result TNs carry TN_PARM too but are in neither column, so they
// give 0.
int32_t Is_Parm_Reg_TN(const TN *tn) {
    if (!tn || !(tn->TN_flags & TN_PARM)) return 0;
    for (int32_t k = 1; k <= PARM_KIND_COUNT; k++)
        for (int32_t i = 0; i < Parm_Reg_Rows[k].count; i++)
            if (Parm_Reg_Rows[k].entries[i].tn1 == tn) return 1;
    return 0;
}

int32_t Is_Parm_Reg_TN2(const TN *tn) {
    if (!tn || !(tn->TN_flags & TN_PARM)) return 0;
    // Ep_TN counts as a second-column TN without being looked up in the rows, but only once it
    // carries TN_PARM.
    if (tn == Ep_TN) return 1;
    for (int32_t k = 1; k <= PARM_KIND_COUNT; k++)
        for (int32_t i = 0; i < Parm_Reg_Rows[k].count; i++)
            if (Parm_Reg_Rows[k].entries[i].tn2 == tn) return 1;
    return 0;
}

// Intersects the non-overlap sets of the bound registers and then inverts the outcome, which
// leaves each row that overlaps at least one of them. A pair is therefore included when just one
// of its halves is a parameter or result register.
void Parm_Regs_Set(REGSET *set) {
    BV_Set_All(set);
    auto narrow = [set](const TN *tn) {
        if (tn && tn->TN_reg > 0 && tn->TN_reg < CRDT_ROW_COUNT) BV_And_With(set, CRDT_Rows[tn->TN_reg].CRDT_non_overlap);
    };
    for (int32_t k = 1; k <= PARM_KIND_COUNT; k++) {
        const PARM_ROW &r = Parm_Reg_Rows[k];
        for (int32_t i = 0; i < r.count; i++) {
            narrow(r.entries[i].tn1);
            narrow(r.entries[i].tn2);
        }
        narrow(r.results[0]);
        narrow(r.results[1]);
    }
    BV_Not(set, set);
}

void Print_Parm_Reg_Tables() {
    FILE *f = Trace_File;
    for (int32_t k = 1; k <= PARM_KIND_COUNT; k++) {
        const PARM_ROW &r = Parm_Reg_Rows[k];
        fprintf(f, "%-24s:\n", Row_Titles[k]);
        for (int32_t i = 0; i < r.count; i++) print_pair(f, r.entries[i].offset, r.entries[i].tn1, r.entries[i].tn2);
        if (r.nresults > 0) {
            fprintf(f, "  results: %s\n", Row_Titles[k]);
            print_pair(f, 0, r.results[0], r.results[1]);
        }
    }
}

void Parm_Reg_Rows_Reset() {
    for (PARM_ROW &r : Parm_Reg_Rows) r = PARM_ROW{};
}

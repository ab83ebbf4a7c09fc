// The run-time routine table: one row per routine, its row index fixed, with the IR operator or
// LOGIF condition that selects it. The SPE twins are taken in place of the plain names when the
// SPE level asks for them (see helper_calls.cpp); once taken, a twin stays for the run.
#include "codegen/expand/rt_helper_table.h"

#include "core/md/opcodes.h"
#include "core/ir/type_codes.h"

namespace {

// Keeps two copies of the routine data: a start-of-run copy private to this file, and a public
// table whose mutable fields change while units are compiled. A caller turns an IR operator or a
// LOGIF condition into a row index through one of the two lookups, then reads that row of the
// public table. The operator list runs parallel to the rows, with 0 where a condition does the
// selecting, so rows, operators and the condition arithmetic must keep the same order. The reset
// copies the changeable fields back from the private copy.
constexpr int32_t S = RT_SPE_SINGLE;
// The flag follows the SPE level a twin needs, not the result type: row 31, "_d_dtof", returns R4
// and still carries D because its operand is a double.
constexpr int32_t D = RT_SPE_DOUBLE;
// Only 4-byte results keep their signedness in the result column. Row 5 returns U4, while the
// unsigned 64-bit routines, such as row 1, are listed as I8.
constexpr int32_t I4 = BETYPE_I4, I8 = BETYPE_I8, U4 = BETYPE_U4, R4 = BETYPE_R4, R8 = BETYPE_R8;

// The table as it stands at the start of a run (names and starred kinds before any unit).
constexpr RT_Helper_Row Initial_Rows[RT_HELPER_ROWS + 1] = {
    // name            sym      addr     result kind args decl spe  SPE name
    /*  0 */ {"_lldiv", nullptr, nullptr, I8, 2, 2, 0, 0, nullptr},
    /*  1 */ {"_ulldiv", nullptr, nullptr, I8, 2, 2, 0, 0, nullptr},
    /*  2 */ {"_llmod", nullptr, nullptr, I8, 2, 2, 0, 0, nullptr},
    /*  3 */ {"_ullmod", nullptr, nullptr, I8, 2, 2, 0, 0, nullptr},
    /*  4 */ {"_d_dtoi", nullptr, nullptr, I4, 4, 1, 0, D, "_d_dtoi_spe"},
    /*  5 */ {"_d_dtou", nullptr, nullptr, U4, 4, 1, 0, D, "_d_dtou_spe"},
    /*  6 */ {"__isignumd", nullptr, nullptr, I4, 2, 2, 0, 0, nullptr},
    /*  7 */ {"__usignumd", nullptr, nullptr, I4, 2, 2, 0, 0, nullptr},
    /*  8 */ {"_d_dtoll", nullptr, nullptr, I8, 4, 1, 0, 0, nullptr},
    /*  9 */ {"_d_dtoull", nullptr, nullptr, I8, 4, 1, 0, 0, nullptr},
    /* 10 */ {"_d_lltod", nullptr, nullptr, R8, 2, 1, 0, 0, nullptr},
    /* 11 */ {"_d_ulltod", nullptr, nullptr, R8, 2, 1, 0, 0, nullptr},
    /* 12 */ {"_f_lltof", nullptr, nullptr, R4, 2, 1, 0, 0, nullptr},
    /* 13 */ {"_f_ulltof", nullptr, nullptr, R4, 2, 1, 0, 0, nullptr},
    /* 14 */ {"__llsl", nullptr, nullptr, I8, 2, 2, 0, 0, nullptr},
    /* 15 */ {"__llsl", nullptr, nullptr, I8, 2, 2, 0, 0, nullptr},
    /* 16 */ {"__llsr", nullptr, nullptr, I8, 2, 2, 0, 0, nullptr},
    /* 17 */ {"__lasr", nullptr, nullptr, I8, 2, 2, 0, 0, nullptr},
    /* 18 */ {"__fremf", nullptr, nullptr, R4, 3, 2, 0, 0, nullptr},
    /* 19 */ {"__fremd", nullptr, nullptr, R8, 4, 2, 0, 0, nullptr},
    /* 20 */ {"_f_add", nullptr, nullptr, R4, 1, 2, 0, S, "_f_add_spe"},
    /* 21 */ {"_f_sub", nullptr, nullptr, R4, 1, 2, 0, S, "_f_sub_spe"},
    /* 22 */ {"_f_mul", nullptr, nullptr, R4, 1, 2, 0, S, "_f_mul_spe"},
    /* 23 */ {"_f_div", nullptr, nullptr, R4, 1, 2, 0, S, "_f_div_spe"},
    /* 24 */ {"_f_neg", nullptr, nullptr, R4, 1, 1, 0, S, "_f_neg_spe"},
    /* 25 */ {"_d_add", nullptr, nullptr, R8, 2, 2, 0, D, "_d_add_spe"},
    /* 26 */ {"_d_sub", nullptr, nullptr, R8, 2, 2, 0, D, "_d_sub_spe"},
    /* 27 */ {"_d_mul", nullptr, nullptr, R8, 2, 2, 0, D, "_d_mul_spe"},
    /* 28 */ {"_d_div", nullptr, nullptr, R8, 2, 2, 0, D, "_d_div_spe"},
    /* 29 */ {"_d_neg", nullptr, nullptr, R8, 2, 1, 0, D, "_d_neg_spe"},
    /* 30 */ {"_f_ftod", nullptr, nullptr, R8, 1, 1, 0, D, "_f_ftod_spe"},
    /* 31 */ {"_d_dtof", nullptr, nullptr, R4, 2, 1, 0, D, "_d_dtof_spe"},
    /* 32 */ {"_f_itof", nullptr, nullptr, R4, 1, 1, 0, S, "_f_itof_spe"},
    /* 33 */ {"_d_itod", nullptr, nullptr, R8, 1, 1, 0, D, "_d_itod_spe"},
    /* 34 */ {"_f_ftoi", nullptr, nullptr, I4, 1, 1, 0, S, "_f_ftoi_spe"},
    /* 35 */ {"_f_utof", nullptr, nullptr, R4, 1, 1, 0, S, "_f_utof_spe"},
    /* 36 */ {"_d_utod", nullptr, nullptr, R8, 1, 1, 0, D, "_d_utod_spe"},
    /* 37 */ {"_f_ftou", nullptr, nullptr, U4, 1, 1, 0, S, "_f_ftou_spe"},
    /* 38 */ {"_f_feq", nullptr, nullptr, I4, 1, 2, 0, S, "_f_feq_spe"},
    /* 39 */ {"_f_fne", nullptr, nullptr, I4, 1, 2, 0, S, "_f_fne_spe"},
    /* 40 */ {"_f_fgt", nullptr, nullptr, I4, 1, 2, 0, S, "_f_fgt_spe"},
    /* 41 */ {"_f_flt", nullptr, nullptr, I4, 1, 2, 0, S, "_f_flt_spe"},
    /* 42 */ {"_f_fge", nullptr, nullptr, I4, 1, 2, 0, S, "_f_fge_spe"},
    /* 43 */ {"_f_fle", nullptr, nullptr, I4, 1, 2, 0, S, "_f_fle_spe"},
    /* 44 */ {"_d_feq", nullptr, nullptr, I4, 2, 2, 0, D, "_d_feq_spe"},
    /* 45 */ {"_d_fne", nullptr, nullptr, I4, 2, 2, 0, D, "_d_fne_spe"},
    /* 46 */ {"_d_fgt", nullptr, nullptr, I4, 2, 2, 0, D, "_d_fgt_spe"},
    /* 47 */ {"_d_flt", nullptr, nullptr, I4, 2, 2, 0, D, "_d_flt_spe"},
    /* 48 */ {"_d_fge", nullptr, nullptr, I4, 2, 2, 0, D, "_d_fge_spe"},
    /* 49 */ {"_d_fle", nullptr, nullptr, I4, 2, 2, 0, D, "_d_fle_spe"},
    /* 50 */ {"_f_ftoll", nullptr, nullptr, I8, 3, 1, 0, 0, nullptr},
    /* 51 */ {"_f_ftoull", nullptr, nullptr, I8, 3, 1, 0, 0, nullptr},
    /* end */ {nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, nullptr},
};

// The operator that selects each row, in row order.
constexpr int16_t Row_Ops[RT_HELPER_ROWS] = {
    /*  0 */ OP_IDIV, OP_UDIV, OP_IMOD, OP_UMOD, OP_TRUNCSD, OP_TRUNCUSD,
    /*  6 */ 0, 0,  // selected by conditions 1-6 and 7-10
    /*  8 */ OP_TRUNCDD, OP_TRUNCUDD, OP_FLOATDD, OP_FLOATDUD, OP_FLOATSD, OP_FLOATSUD,
    /* 14 */ OP_LSHL, OP_ASHL, OP_LSHR, OP_ASHR, OP_FREMSSS, OP_FREMDDD,
    /* 20 */ OP_FADDSSS, OP_FSUBSSS, OP_FMPYSSS, OP_FDIVSSS, OP_FNEGATESS,
    /* 25 */ OP_FADDDDD, OP_FSUBDDD, OP_FMPYDDD, OP_FDIVDDD, OP_FNEGATEDD,
    /* 30 */ OP_FSTOD, OP_FDTOS, OP_FLOATSS, OP_FLOATDS, OP_TRUNCSS, OP_FLOATSUS, OP_FLOATDUS, OP_TRUNCUSS,
    /* 38 */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // selected by conditions 11-16 and 29-34
    /* 50 */ OP_TRUNCDS, OP_TRUNCUDS,
};

}  // namespace

// Copied row by row, since an array cannot be initialised from another array. A new row needs an
// entry in Initial_Rows, in Row_Ops and here, plus a larger RT_HELPER_ROWS. A ROW left out here
// still compiles and leaves a zeroed last element. ROW(52) is the end row.
const RT_Helper_Row RT_Helper_Table[RT_HELPER_ROWS + 1] = {
#define ROW(i) Initial_Rows[i]
    ROW(0),  ROW(1),  ROW(2),  ROW(3),  ROW(4),  ROW(5),  ROW(6),  ROW(7),  ROW(8),  ROW(9),  ROW(10),
    ROW(11), ROW(12), ROW(13), ROW(14), ROW(15), ROW(16), ROW(17), ROW(18), ROW(19), ROW(20), ROW(21),
    ROW(22), ROW(23), ROW(24), ROW(25), ROW(26), ROW(27), ROW(28), ROW(29), ROW(30), ROW(31), ROW(32),
    ROW(33), ROW(34), ROW(35), ROW(36), ROW(37), ROW(38), ROW(39), ROW(40), ROW(41), ROW(42), ROW(43),
    ROW(44), ROW(45), ROW(46), ROW(47), ROW(48), ROW(49), ROW(50), ROW(51), ROW(52),
#undef ROW
};

// A const at namespace scope is local to its file by default; the extern declaration in the header
// gives this name, and the table above, external linkage.
const char *const RT_GC_Make_Gray_Name = "__gc_make_gray";

int32_t RT_Helper_Row_For_Op(int32_t op) {
    // Zero marks the condition-selected rows in Row_Ops, so without this test operator 0 would
    // wrongly return row 6.
    if (op <= 0) return -1;
    // The bound leaves out the end row, for which Row_Ops has no element.
    for (int32_t i = 0; i < RT_HELPER_ROWS; i++)
        if (Row_Ops[i] == op) return i;
    return -1;
}

int32_t RT_Helper_Row_For_Condition(int32_t cond) {
    // Several conditions share one row here, so the index alone does not tell which comparison was
    // asked for; the caller still needs the condition.
    if (cond >= 1 && cond <= 6) return 6;
    if (cond >= 7 && cond <= 10) return 7;
    // From here each condition has its own row, in the order eq, ne, gt, lt, ge, le. Condition 13
    // gives 38 + 2 = 40, "_f_fgt".
    if (cond >= 11 && cond <= 16) return 38 + (cond - 11);
    // The double compares keep the same order: condition 34 gives 44 + 5 = 49, "_d_fle".
    if (cond >= 29 && cond <= 34) return 44 + (cond - 29);
    // Conditions 17 to 28 fall in the gap and end here, as do 0, negative values and anything
    // above 34.
    return -1;
}

void RT_Helper_Table_Reset() {
    // Unlike the operator lookup, this loop includes the end row, which gets its null name back
    // and so still ends the table.
    for (int32_t i = 0; i <= RT_HELPER_ROWS; i++) {
        // The row is const, but the five fields assigned below are mutable. The others cannot
        // change after start-up and need no restoring.
        const RT_Helper_Row &r = RT_Helper_Table[i];
        // Undoes the choice of an SPE twin: row 20 goes from "_f_add_spe" back to "_f_add".
        r.name = Initial_Rows[i].name;
        // The symbol tree and the address TN are only forgotten, not freed.
        r.sym_tree = nullptr;
        r.addr_tn = nullptr;
        r.arg_kind = Initial_Rows[i].arg_kind;
        r.declared = 0;
    }
}

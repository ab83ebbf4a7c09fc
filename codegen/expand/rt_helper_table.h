// The run-time routines that generated code calls for what PowerPC does not do in a few
// instructions here: 64-bit division, modulo and variable shifts, conversions between floating
// point and 8-byte integers, floating remainder and, under software floating point, every
// floating operation and comparison. One row per routine, in a fixed order; the row index is the
// routine's number (rows 14 and 15 share a name: logical and arithmetic left shifts are one).
// The table is fixed; the fields marked per unit or per run change as units are compiled, which
// is why they are mutable.
#pragma once
#include <cstdint>

struct ND;
struct TN;

// SPE twin flags of a row.
constexpr int32_t RT_SPE_SINGLE = 0x1;   // single-precision twin, used at SPE level 1 or 2
constexpr int32_t RT_SPE_DOUBLE = 0x100; // double-precision twin, used at SPE level 2

struct RT_Helper_Row {
    mutable const char *name;  // the routine's name; the SPE name once chosen (for the run)
    mutable ND *sym_tree;      // per unit: TK_ID tree of the routine's function symbol, or null
    mutable TN *addr_tn;       // per unit: the TN holding the routine's address for the call
    int32_t result_type;       // BETYPE code of the value returned (I4, I8, U4, R4, R8)
    mutable int32_t arg_kind;  // parameter-register convention: 1 single, 2 pair, 3 float, 4 double
    int32_t arg_count;         // 1 or 2
    mutable int32_t declared;  // 1 once its ".extern" line was written (for the run)
    int32_t spe_flags;         // RT_SPE_SINGLE, RT_SPE_DOUBLE
    const char *spe_name;      // SPE twin's name, or null
};

// 52 rows, then the end row with a null name.
constexpr int32_t RT_HELPER_ROWS = 52;
extern const RT_Helper_Row RT_Helper_Table[];

// Called by the garbage collector's write barrier; not a row of the table.
extern const char *const RT_GC_Make_Gray_Name;

// The row an IR operator selects, or -1.
int32_t RT_Helper_Row_For_Op(int32_t op);
// The row a LOGIF condition (1..16, 29..34) selects, or -1.
int32_t RT_Helper_Row_For_Condition(int32_t cond);
// Every row back to its start of run: table names, no symbol, not declared (tests, new run).
void RT_Helper_Table_Reset();

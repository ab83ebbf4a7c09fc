// The records and unit state of alias analysis: the settings it runs under, the XAR and access
// records (the AR is in alias_queries.h, since the queries read it), the unit's lists, counters
// and twelve vectors, and the steps the driver calls. Everything here belongs to the unit being
// analysed; Alias_Analysis starts it afresh for each unit.
#pragma once
#include <cstdint>
#include <cstdio>

#include "optimizer/alias/alias_queries.h"

struct BV;
struct ST;
struct TY;
struct TN;
struct XTN;
struct ND;

// Settings, derived from the controls at every call and kept for the dump.
extern int32_t control_alias;           // 0..4; "high" above 1
extern int32_t control_callmod;         // 0..2
extern int32_t control_defvol;          // nothing sets it: always 0
extern int32_t alias_processing_order;  // the mode, 0..3
// A volatile type was read or a check control asks for checks.
int32_t Volatile_Seen();
// Reads the controls into the settings above and gives the mode.
int32_t Alias_Set_Mode();
// The unit size above which the quick path runs whatever the mode.
constexpr int32_t ALIAS_QUICK_TN_LIMIT = 150000;

// XAR_flags bits.
enum : uint8_t {
    XAR_NONCNTIG = 0x01, XAR_HAS_CNST = 0x02, XAR_ADR_TKN = 0x04, XAR_XTRN = 0x08,
    XAR_VOLTL = 0x10, XAR_ARGTMP = 0x20, XAR_REF_FML = 0x40, XAR_HIDN_FML = 0x80,
};

// One base symbol and access shape; (XAR_st, XAR_sig) is its key.
struct XAR {
    uint8_t XAR_flags;
    uint8_t XAR_ndims;     // subscripts on the path, saturating at 255
    int32_t XAR_num;
    BV *XAR_vector;        // overlapping XARs by number, or null
    ST *XAR_st;
    TY *XAR_type;          // the type the path reaches
    uint32_t XAR_sig;
    XAR *XAR_next;         // the XAR made before it
    AR *XAR_ar;            // first AR of its thread
    int32_t XAR_map_start;
    int32_t XAR_map_len;
};

// A cell of an AR's access list or of the pointer-reference list (temporary arena).
struct AR_ACCESS {
    XTN *acc_xtn;
    AR_ACCESS *acc_next;
};

// The hash tables of lookup_XAR.
constexpr int32_t XAR_TABLES = 50;
constexpr int32_t XAR_TABLE_SLOTS = 2377;
constexpr int32_t XAR_TABLE_FULL = 1783;
constexpr int32_t XAR_TABLE_PROBES = 1188;
// The slot of the key, or the empty slot where it would go (counted as used when insert is set);
// the shared empty slot when no table exists and insert is clear.
XAR **lookup_XAR(ST *symbol, uint32_t sig, int32_t insert);
// Forgets every table (a new unit).
void Reset_XAR_Tables();
// Test seam: the entry counts of the tables as if they were full up to table n (all 50 gives
// the overflow on the next insert).
void Fill_XAR_Tables_For_Test(int32_t n);
int32_t XAR_Tables_In_Use();

// The unit's records and vectors.
struct ALIAS_UNIT {
    const char *pu_name;
    int32_t ar_count;       // the next AR number
    int32_t xar_count;      // the next XAR number
    XAR *xar_list;          // newest first
    AR_ACCESS *ptr_refs;    // accesses through pointers
    int32_t hidden_formal;
    AR **ar_table;          // by number, filled at phase 2
    XAR **xar_table;
    BV *all_any_loads_vec, *all_adr_loads_vec, *all_ptr_loads_vec, *all_ext_loads_vec,
        *all_fml_loads_vec, *all_vol_loads_vec, *all_rad_args_vec, *all_arg_temps_vec, *complete_vec,
        *base_call_vec, *base_ptr_vec, *base_adr_vec;
    int32_t any_loads_count, complete_count, base_ptr_count;
    uint32_t trace;         // the group-8 trace bits, read once per call
    int32_t nbits;          // the TN count the vectors were sized by
};
extern ALIAS_UNIT Alias_Unit;

inline bool Alias_Level_High() { return control_alias > 1; }
inline bool Alias_Tracing(uint32_t bits) { return (Alias_Unit.trace & bits) != 0; }

// A unit vector over TN numbers: from the per-unit arena (arena 1) or the heap.
BV *Alias_New_TN_Vec(int32_t arena);
// Sets a load in a vector: its own number and its match TN's.
void Alias_Set_Load(BV *v, const TN *tn);

// Steps of the driver.
void Alias_Give_XTNs();
void Alias_Normalize_Deref();
int32_t Alias_Types_Compatible(TY *a, TY *b, int32_t flags);
void Alias_Build_ARs();
void Alias_Mark_Addr_Var(TN *tn);
void Alias_Build_XAR_Vecs();
void Alias_Frame_Overlap();
void Alias_Build_AR_Vecs();
void Alias_Build_Alias_Vecs();
void Alias_Build_Call_Vecs();
void Alias_Form_Counts();
void quick_gather_full_vecs();
void quick_set_full_alias_vecs();
void quick_set_full_call_vecs();
void Set_XTN_Alias_Vec(XTN *x, BV *v, int32_t count);
void Link_XAR_Pair(XAR *a, XAR *b);
void Link_AR_Pair(AR *a, AR *b);
void Alias_Heading(const char *what);
void Alias_Dump();

// Trace texts shared by the dump and the phase traces.
void Alias_Print_TN(FILE *f, const char *pre, const TN *tn, const char *post);
void Print_XTN(FILE *f, const char *pre, const XTN *x, const char *post);
void Print_AR(FILE *f, const char *pre, const AR *ar, const char *post);
void Print_XAR(FILE *f, const char *pre, const XAR *xar, const char *post);
void Alias_Print_Members(FILE *f, const BV *v, const char *word);
// Forgets the per-unit hex ids of the dump.
void Alias_Dump_Reset_Ids();

// An XTN that phase 1 found standing for two places; forgetting the findings.
int32_t Alias_XTN_Is_Mixed(const XTN *x);
void Alias_Forget_Uses();
// Whether a TN's defining instruction is a memory load or a store.
bool Alias_Is_Load_Ins(const TN *tn);

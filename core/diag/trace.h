// Developer switches of vxcgen: trace kinds with bit sets, numbered switches, dumps after
// numbered phases, block and unit filters, the TM_TABLE tuning parameters and source-range
// selections. Parse_Trace_Flag fills them from "-t" options; every stage asks Trace_On.
#pragma once
#include <cstdint>
#include <cstdio>

struct BB;

constexpr int32_t TRACE_KIND_COUNT = 31;    // kinds 0..30
constexpr int32_t TRACE_PHASE_COUNT = 31;   // phase numbers 0..30 of -tr / -ts
constexpr int32_t TRACE_SWITCH_COUNT = 200; // numbered switches 0..199 (kind -6)
constexpr int32_t TRACE_FILTER_MAX = 150;   // block and unit filter entries
constexpr int32_t TM_COUNT = 64;

// Trace kinds below 0.
enum : int32_t {
    TK_DUMP_BBS = -1,   // -tr marks
    TK_DUMP_SYMS = -2,  // -ts marks
    TK_WORD3 = -3,      // -td
    TK_WORD4 = -4,      // -ti
    TK_BLOCKS = -5,     // -tb block filter
    TK_SWITCH = -6,     // numbered switches
    TK_UNITS = -7,      // -tf unit filter
};

struct TRACE_STATE {
    uint32_t kind[TRACE_KIND_COUNT];
    uint8_t dump_bbs[TRACE_PHASE_COUNT];
    uint8_t dump_syms[TRACE_PHASE_COUNT];
    uint32_t word3;
    uint32_t word4;
    int32_t blocks[TRACE_FILTER_MAX];
    int32_t block_count;
    uint8_t switches[TRACE_SWITCH_COUNT];
    const char *units[TRACE_FILTER_MAX];  // copies in the permanent arena
    int32_t unit_count;
};

struct TM_ENTRY {
    int32_t value;
    int32_t set;  // the value counts only when set
};

// One "-tp" selection; the list runs newest first.
struct SRC_RANGE {
    const char *prefix;
    int16_t prefix_len;
    int16_t level;
    int16_t first_line;
    int16_t last_line;
    SRC_RANGE *next;
};

extern TRACE_STATE Trace_State;
extern TM_ENTRY TM_TABLE[TM_COUNT];
extern SRC_RANGE *Src_Ranges;
extern int32_t Src_Range_Selected;  // at least one -tp selection exists
extern FILE *Trace_File;

// Number of a block for the block filter; filled by the block module (none: no block filter).
extern int32_t (*Trace_BB_Number)(const BB *bb);

void Parse_Trace_Flag(const char *arg);
int32_t Parse_Trace_Number(const char **pos);
void Set_Trace(int32_t kind, int32_t value);
void Set_Trace(int32_t kind, const char *unit_name);  // kind -7: the unit filter
void Clear_Trace(int32_t kind, int32_t value);
int32_t Trace_On(int32_t kind, int32_t value, const BB *bb = nullptr);
int32_t Source_Point_Selected(const char *file, int32_t line, int32_t level);
void Post_Phase_Dumps(const char *phase_name, int32_t n);

// A tuning parameter's value, or dflt when "-tm" did not set it.
inline int32_t TM_Value(int32_t n, int32_t dflt) {
    return (n >= 0 && n < TM_COUNT && TM_TABLE[n].set) ? TM_TABLE[n].value : dflt;
}

void Trace_Reset();
